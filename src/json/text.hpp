// JSON text: the parser behind from_json and the compact writer behind to_json.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/text_buffer.hpp"
#include "json/value.hpp"

namespace vhc::json {

// Deeper arrays/objects than this are refused, so that no recursive walk over
// a Value (copy, equality, conversion, destruction) can exhaust the stack.
inline constexpr int kMaxDepth = 128;

class ParseError : public std::runtime_error {
 public:
  ParseError(std::string message, std::size_t line, std::size_t column);
  const std::string& message() const { return message_; }
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }

 private:
  std::string message_;
  std::size_t line_, column_;
};

// Parses one JSON text (surrounding whitespace allowed).  A repeated key keeps
// the last value at the first key's place.  Throws ParseError, whose what() is
// "{message} at line {l} column {c}".
Value parse(std::string_view text);

// Compact text: no whitespace, members in stored order.
std::string write_compact(const Value& v);
void write_compact(const Value& v, std::string& out);

// Members left out of objects of one shape: an object that holds every key
// of `identity` loses the keys of `dropped`, each removal moving the last
// member into its place (the order Object::swap_remove leaves).
struct MemberFilter {
  std::span<const std::string_view> identity;
  std::span<const std::string_view> dropped;

  bool matches(const Object& o) const;
  // Applies the filter to every object in v, at any depth.
  void apply(Value& v) const;
};

// Compact text written straight from typed values (Codec<T>::write_text),
// without a Value in between.  With a filter, the text is that of the
// filtered value: records mark the fields it drops (Field::filtered), and
// every untyped object and map is checked against it.
struct TextWriter {
  TextBuffer out;
  const MemberFilter* filter = nullptr;
};

// A string in double quotes with the compact writer's escapes.
void write_quoted(std::string_view s, TextBuffer& out);
// `sep` (an opening brace or a comma), then "key":
void write_key(char sep, std::string_view key, TextBuffer& out);
// A value, filtered when the writer has a filter.
void write_compact(const Value& v, TextWriter& w);

}  // namespace vhc::json
