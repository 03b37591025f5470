// The user env file rewrite behind update_env_file: set, replace or remove
// variables while comments, blank lines and the order of lines stay; the new
// content replaces the file atomically and durably.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vhc::config {

// Name → new value, or nullopt to remove.  New names are appended in this
// order.
using EnvUpdates = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A name or value that could not be written so that it reads back unchanged;
// raised as ValueError before the file is touched.
class EnvUpdateRefused : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The variable a line assigns, or nullopt for blank lines, comments and lines
// without "=".  An "export " prefix is skipped.
std::optional<std::string_view> env_line_key(std::string_view line);

// Rewrites `path` (one level of symbolic link followed) and returns the path
// written.  Throws EnvError.
std::string rewrite_env_file_atomically(const std::string& path, const EnvUpdates& updates);

// Checks every pair (EnvUpdateRefused), locates the user env file and
// rewrites it (EnvError).  Returns the path written.
std::string update_user_env_file(const EnvUpdates& updates);

}  // namespace vhc::config
