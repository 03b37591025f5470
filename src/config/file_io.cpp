/*
 * Thin POSIX wrappers that report failure without throwing. read_whole_file loops read() until end
 * of file, retrying on EINTR, and returns the errno of a failed open or read. path_exists reports
 * whether stat succeeds. user_database_home looks up the real uid's passwd entry.
 */
#include "config/file_io.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vhc::config {

int read_whole_file(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  out.clear();
  char buf[16384];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  ::close(fd);
  return error;
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> user_database_home() {
  // One try with the size the system suggests (512 when it has none).
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size < 0) size = 512;
  std::vector<char> buf(static_cast<std::size_t>(size));
  struct passwd pw;
  struct passwd* found = nullptr;
  // A buffer smaller than the entry makes getpwuid_r fail, which yields nullopt just like a
  // missing entry. An empty home directory also yields nullopt.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) {
    return std::nullopt;
  }
  if (!found->pw_dir || !*found->pw_dir) return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace vhc::config
