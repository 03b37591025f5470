// Small POSIX file helpers shared by the env-file and credential readers.
#pragma once

#include <optional>
#include <string>

namespace vhc::config {

// Reads the whole file into out.  Returns 0, or the errno of the failed
// open or read (EISDIR for a directory).
int read_whole_file(const std::string& path, std::string& out);

// A status query that follows links succeeds.
bool path_exists(const std::string& path);

// The home directory of the real user's entry in the user database, when
// the entry is found and names one.
std::optional<std::string> user_database_home();

}  // namespace vhc::config
