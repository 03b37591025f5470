// The quoted string form shared by reprs, reader error texts and status
// messages: "a\"b", "e\u{301}".
#pragma once

#include <string>
#include <string_view>

namespace vhc::text {

// Appends s in double quotes: '"' and '\\' escaped with a backslash, NUL, tab,
// LF and CR as \0 \t \n \r, non-printable and Grapheme_Extend characters as
// \u{hex}; everything else raw.  s must be valid UTF-8.
void append_quoted(std::string& out, std::string_view s);
std::string quoted(std::string_view s);

}  // namespace vhc::text
