#include "text/escape.hpp"

#include "text/unicode.hpp"

namespace vhc::text {
namespace {

// Accepts 0x20 through 0x7e, except the two characters that need a backslash.
bool plain_ascii(unsigned char b) { return b >= 0x20 && b <= 0x7e && b != '"' && b != '\\'; }

void append_unicode_escape(std::string& out, char32_t c) {
  static constexpr char hex[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = hex[c & 15];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (n > 0) out.push_back(digits[--n]);
  out.push_back('}');
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t run = i;
    while (run < s.size() && plain_ascii(static_cast<unsigned char>(s[run]))) ++run;
    out.append(s.data() + i, run - i);
    // Stops at the end of input without trying to decode past it.
    if (run == s.size()) break;
    i = run;
    const std::size_t start = i;
    // Advances i past the character, so i - start is its length in bytes.
    const char32_t c = decode_utf8(s, i);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0: out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (needs_escape(c)) {
      append_unicode_escape(out, c);
    } else if (c == 0xfffd && i - start != 3) {
      out += "\xef\xbf\xbd";  // a stray byte of broken UTF-8 shows as the replacement character
    } else {
      out.append(s.data() + start, i - start);
    }
  }
  out.push_back('"');
}

std::string quoted(std::string_view s) {
  std::string out;
  // The extra two bytes are for the quotes, so text that needs no escapes never reallocates.
  out.reserve(s.size() + 2);
  append_quoted(out, s);
  return out;
}

}  // namespace vhc::text
