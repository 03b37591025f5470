// Extended grapheme clusters (UAX #29, including GB9c), for truncating reprs
// without splitting what a reader sees as one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vhc::text {

// Byte length of the first n extended grapheme clusters of s (all of s when it
// has n clusters or fewer).
std::size_t grapheme_prefix_bytes(std::string_view s, std::size_t n);

// The first n clusters of s, followed by "..." only when something was cut.
std::string truncate_graphemes(std::string_view s, std::size_t n);

}  // namespace vhc::text
