// Unicode 17.0 character properties and UTF-8 decoding.
#pragma once

#include <cstddef>
#include <string_view>

namespace vhc::text {

// Decodes the code point starting at s[i] and advances i past it.  The input
// must be valid UTF-8 (every std::string in the model is).
char32_t decode_utf8(std::string_view s, std::size_t& i);

// True for characters shown as \u{hex} in the quoted form: Grapheme_Extend,
// and everything not printable (general categories Cc, Cf, Cs, Co, Cn, Zl, Zp,
// and Zs other than U+0020).
bool needs_escape(char32_t c);

// Unicode White_Space (25 code points).
bool is_white_space(char32_t c);

}  // namespace vhc::text
