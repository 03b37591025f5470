// JSON text: the parser behind from_json and the compact writer behind to_json.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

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

}  // namespace vhc::json
