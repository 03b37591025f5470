/*
 * Walks a byte string one UTF-8 sequence at a time. sequence_at classifies the sequence at an
 * index. is_valid_utf8 stops at the first ill-formed sequence, and display_utf8 copies well-formed
 * sequences and replaces each ill-formed prefix with one U+FFFD.
 */
#include "config/utf8.hpp"

#include <cstddef>

namespace vhc::config {

namespace {

// Length of the well-formed sequence at s[i], or of the maximal ill-formed
// prefix (negated, at least 1) when there is none.
long sequence_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xbf;
  // The lead-byte limits reject overlongs (C0, C1, E0 before A0, F0 before 90), surrogates (ED
  // above 9F) and code points past U+10FFFF (F4 above 8F, and F5 upward).
  if (c >= 0xc2 && c <= 0xdf) need = 1;
  else if (c >= 0xe0 && c <= 0xef) {
    need = 2;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    need = 3;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return -1;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // The bad or missing byte is not counted. For example, E2 82 at the end gives -2, one U+FFFD
    // for both bytes; E0 80 gives -1 twice, so two replacements.
    if (i + k >= s.size()) return -static_cast<long>(k);
    const unsigned char t = b(k);
    const bool in_range = k == 1 ? (t >= lo && t <= hi) : (t >= 0x80 && t <= 0xbf);
    if (!in_range) return -static_cast<long>(k);
  }
  return static_cast<long>(need + 1);
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const long n = sequence_at(s, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string display_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const long n = sequence_at(s, i);
    if (n > 0) {
      out.append(s.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out += "\xef\xbf\xbd";
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

}  // namespace vhc::config
