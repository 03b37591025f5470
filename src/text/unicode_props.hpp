// The per-code-point property byte behind unicode.hpp and the grapheme walk.
#pragma once

#include <cstdint>

namespace vhc::text::detail {

#include "text/unicode_tables.inc"

inline std::uint8_t props(char32_t c) {
  if (c >= 0x110000) return 0x80;  // not a code point: escaped, no break properties
  return kStage2[(unsigned{kStage1[c >> kBlockShift]} << kBlockShift) | (c & ((1u << kBlockShift) - 1))];
}

inline Gcb gcb(std::uint8_t p) { return static_cast<Gcb>(p & 0x0f); }
inline InCB incb(std::uint8_t p) { return static_cast<InCB>((p >> 4) & 0x03); }
inline bool extended_pictographic(std::uint8_t p) { return p & 0x40; }
inline bool escaped(std::uint8_t p) { return p & 0x80; }

}  // namespace vhc::text::detail
