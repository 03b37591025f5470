// Every reading error text of the record engine is built here, so the wording
// lives in one place.  Readers throw DecodeError; its what() is the complete
// message, which reaches Python unchanged as a ValueError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace vhc::json {

class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& text) : std::runtime_error(text) {}
};

// How an unexpected value is named: null, boolean `true`, integer `-3`,
// floating point `1e+20`, string "a\"b", sequence, map.
std::string describe(const Value& v);

[[noreturn]] void fail(std::string text);
// "invalid type: {describe(got)}, expected {expecting}"
[[noreturn]] void fail_type(const Value& got, std::string_view expecting);
// "invalid type: {unexpected}, expected {expecting}" with a ready-made name
[[noreturn]] void fail_type_named(std::string_view unexpected, std::string_view expecting);
// "invalid value: {describe(got)}, expected {expecting}"
[[noreturn]] void fail_value(const Value& got, std::string_view expecting);
// "invalid value: map, expected map with a single key"
[[noreturn]] void fail_single_key();
// "invalid length {n}, expected {expecting}"
[[noreturn]] void fail_length(std::size_t n, std::string_view expecting);
// "invalid length {n}, expected struct {name} with {m} elements" ("1 element")
[[noreturn]] void fail_length_struct(std::size_t n, std::string_view expecting, std::size_t m);
// Too many positional elements: "fewer elements in array" on the value path,
// "{m} elements in sequence" on the buffered path.
[[noreturn]] void fail_too_long(std::size_t n, std::size_t m, bool buffered);
[[noreturn]] void fail_missing(std::string_view key);
[[noreturn]] void fail_duplicate(std::string_view key);
// "unknown variant `{name}`, expected `A`" / "`A` or `B`" / "one of `A`, `B`, `C`"
[[noreturn]] void fail_unknown_variant(std::string_view name, std::span<const std::string_view> names);
// "invalid value: integer `{n}`, expected variant index 0 <= i < {count}"
[[noreturn]] void fail_variant_index(std::uint64_t n, std::size_t count);

}  // namespace vhc::json
