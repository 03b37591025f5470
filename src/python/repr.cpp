/*
 * Implements the repr helpers that are not inline: optional and string_list append quoted text to
 * one buffer, truncated cuts by grapheme clusters before quoting, two_decimals uses std::to_chars
 * in fixed form, and fill splices values into "{}" slots.
 */
#include "python/repr.hpp"

#include <charconv>
#include <cmath>

namespace vhc::py::repr {

std::string optional(const std::optional<std::string>& s) {
  if (!s) return "None";
  std::string out = "Some(";
  text::append_quoted(out, *s);
  out += ')';
  return out;
}

std::string string_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    text::append_quoted(out, items[i]);
  }
  out += ']';
  return out;
}

std::string truncated(std::string_view s, std::size_t n) { return text::quoted(text::truncate_graphemes(s, n)); }

std::string two_decimals(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // 400 bytes hold the longest fixed form, the 309 integer digits of the largest double plus sign,
  // point and two decimals.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

std::string fill(std::string_view templ, std::initializer_list<std::string> values) {
  std::string out;
  out.reserve(templ.size() + 16 * values.size());
  auto next = values.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    // A "{}" with no value left is copied as text, and surplus values are dropped: fill("a={}
    // b={}", {"1"}) gives "a=1 b={}".
    if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += templ[i];
    }
  }
  return out;
}

}  // namespace vhc::py::repr
