// A fresh directory under /tmp, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace vhc::testing {

class TempDir {
 public:
  // mkdtemp rewrites the trailing XXXXXX inside the writable array in place, so the template has
  // to be a local char array rather than a literal. On failure the constructor throws, and no
  // directory is owned.
  TempDir() {
    char tmpl[] = "/tmp/vhc-test-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  // The error_code overload keeps remove_all from throwing out of a destructor, so a failed
  // removal goes unreported.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Missing parent directories are created first, so a test can write a nested path inside the
// directory.
inline void write_file(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vhc::testing
