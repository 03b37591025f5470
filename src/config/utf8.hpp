// UTF-8 checks for environment values and the display form of paths.
#pragma once

#include <string>
#include <string_view>

namespace vhc::config {

bool is_valid_utf8(std::string_view s);

// Each maximal ill-formed subsequence becomes U+FFFD, as Python's "replace"
// error handler does, so a path reads the same in our messages and in Python.
std::string display_utf8(std::string_view s);

}  // namespace vhc::config
