/*
 * Builds every decoding error message and throws it as DecodeError. describe names the offending
 * value by kind, and the fail_ helpers wrap that name in fixed phrasings: invalid type, invalid
 * value, invalid length, missing or duplicate field, and unknown variant. Every helper ends in
 * fail, so none returns.
 */
#include "json/errors.hpp"

#include "json/number.hpp"
#include "text/escape.hpp"

namespace vhc::json {

std::string describe(const Value& v) {
  std::string out;
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::U64:
      out = "integer `";
      append_u64(out, v.as_u64());
      out += '`';
      return out;
    case Kind::I64:
      out = "integer `";
      append_i64(out, v.as_i64());
      out += '`';
      return out;
    // Doubles use the message format, whose exponent always has a sign; for example, 1e20 gives
    // floating point `1e+20`.
    case Kind::F64: return "floating point `" + format_double_message(v.as_double()) + "`";
    case Kind::String:
      out = "string ";
      text::append_quoted(out, v.as_string());
      return out;
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return out;
}

void fail(std::string text) { throw DecodeError(text); }

void fail_type(const Value& got, std::string_view expecting) { fail_type_named(describe(got), expecting); }

void fail_type_named(std::string_view unexpected, std::string_view expecting) {
  std::string t = "invalid type: ";
  t += unexpected;
  t += ", expected ";
  t += expecting;
  fail(std::move(t));
}

void fail_value(const Value& got, std::string_view expecting) {
  std::string t = "invalid value: ";
  t += describe(got);
  t += ", expected ";
  t += expecting;
  fail(std::move(t));
}

void fail_single_key() { fail("invalid value: map, expected map with a single key"); }

void fail_length(std::size_t n, std::string_view expecting) {
  std::string t = "invalid length " + std::to_string(n) + ", expected ";
  t += expecting;
  fail(std::move(t));
}

void fail_length_struct(std::size_t n, std::string_view expecting, std::size_t m) {
  std::string e(expecting);
  e += " with " + std::to_string(m) + (m == 1 ? " element" : " elements");
  fail_length(n, e);
}

// On the value path fail_length throws first, so m is used only on the buffered path, where m = 1
// gives "1 element in sequence".
void fail_too_long(std::size_t n, std::size_t m, bool buffered) {
  if (!buffered) fail_length(n, "fewer elements in array");
  fail_length(n, std::to_string(m) + (m == 1 ? " element in sequence" : " elements in sequence"));
}

void fail_missing(std::string_view key) {
  std::string t = "missing field `";
  t += key;
  t += '`';
  fail(std::move(t));
}

void fail_duplicate(std::string_view key) {
  std::string t = "duplicate field `";
  t += key;
  t += '`';
  fail(std::move(t));
}

// Names are joined by count: one alone, two with "or", and three or more listed after "one of",
// separated by commas.
void fail_unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string t = "unknown variant `";
  t += name;
  t += "`, expected ";
  auto tick = [&t](std::string_view n) {
    t += '`';
    t += n;
    t += '`';
  };
  if (names.size() == 1) {
    tick(names[0]);
  } else if (names.size() == 2) {
    tick(names[0]);
    t += " or ";
    tick(names[1]);
  } else {
    t += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) t += ", ";
      tick(names[i]);
    }
  }
  fail(std::move(t));
}

// For example, n = 5 and count = 3 give "invalid value: integer `5`, expected variant index 0 <= i
// < 3".
void fail_variant_index(std::uint64_t n, std::size_t count) {
  fail("invalid value: integer `" + std::to_string(n) + "`, expected variant index 0 <= i < " +
       std::to_string(count));
}

}  // namespace vhc::json
