// The forms in which field values appear inside a __repr__, and the template
// filler:  fill("Actor(id={}, actor_type={})", {quoted(a.id), member(a.actor_type)}).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/enums.hpp"
#include "text/escape.hpp"
#include "text/graphemes.hpp"

namespace vhc::py::repr {

// "a\"b", with the escapes of the quoted string form.
inline std::string quoted(std::string_view s) { return text::quoted(s); }

// None, or Some("x").
std::string optional(const std::optional<std::string>& s);

// ["a", "b"]; [] when empty.
std::string string_list(const std::vector<std::string>& items);

// The first n grapheme clusters, "..." when something was cut, quoted.
std::string truncated(std::string_view s, std::size_t n);

// The number of items, in decimal: "tools=3".
inline std::string count(const auto& list) { return std::to_string(list.size()); }

// true / false.
inline std::string boolean(bool b) { return b ? "true" : "false"; }

// Fixed point with two decimals, exact ties to even; -0.00 keeps its sign;
// NaN, inf, -inf.
std::string two_decimals(double x);

// An enumeration member's repr text, unquoted: "Mode.STEER".
template <model::ModelEnum E>
std::string member(E e) {
  std::string out(model::EnumInfo<E>::type_name);
  out += '.';
  out += model::member_of(e).name;
  return out;
}

// An enumeration member's lower-case text, quoted: "\"tool_call\"".
template <model::ModelEnum E>
std::string member_text(E e) {
  return quoted(model::text_of(e));
}

// Each "{}" of the template replaced by the next value, in order.
std::string fill(std::string_view templ, std::initializer_list<std::string> values);

}  // namespace vhc::py::repr
