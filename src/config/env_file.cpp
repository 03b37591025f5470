/*
 * Rewrites the user env file so that readers see either the old file or the new one. The target is
 * resolved through one symlink and its directory is created. The old text is read and checked as
 * UTF-8, and new_content replaces, removes or appends assignments line by line. The result goes to
 * a TempFile in the same directory, which is synced, set to mode 0600 and renamed over the target;
 * the directory is synced after that. TempFile unlinks itself if anything throws before the
 * rename. env_line_key decides which existing lines count as assignments to a name.
 */
#include "config/env_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <unordered_map>

#include "config/client_config.hpp"
#include "config/dotenv.hpp"
#include "config/env_error.hpp"
#include "config/file_io.hpp"
#include "config/utf8.hpp"
#include "text/escape.hpp"
#include "text/unicode.hpp"

namespace vhc::config {

namespace {

// Trims any Unicode white space, one code point at a time, not just the blanks the reader trims.
std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    if (!text::is_white_space(text::decode_utf8(s, i))) break;
    begin = i;
  }
  s.remove_prefix(begin);
  std::size_t end = s.size();
  while (end > 0) {
    // Moves back to the lead byte of the previous code point.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
    std::size_t i = start;
    if (!text::is_white_space(text::decode_utf8(s, i))) break;
    end = start;
  }
  return s.substr(0, end);
}

// The directory part of a path: "" for a bare name, nullopt for "/" or "".
std::optional<std::string> parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // For example, "a/b/" gives "a", "b" gives "", "/x" gives "/", and "//" reduces to "/" and gives
  // nullopt.
  if (path.empty() || path == "/") return std::nullopt;
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view dir = path.substr(0, slash);
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  return dir.empty() ? std::string("/") : std::string(dir);
}

std::string shown(std::string_view path) { return display_utf8(path); }
std::string at_path(int error, std::string_view path) {
  return os_error_text(error) + " at path " + text::quoted(display_utf8(path));
}

std::string resolve_target(const std::string& path) {
  struct stat st;
  // A missing path or a non-link is used as it stands.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // readlink does not NUL-terminate its output; n is the length written.
  std::string link(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
  if (n < 0) throw EnvError::from_io_with_context(errno, "Failed to read symlink " + shown(path));
  link.resize(static_cast<std::size_t>(n));
  if (!link.empty() && link.front() == '/') return link;
  const auto dir = parent_of(path);
  if (!dir) throw EnvError::message("env path has no parent directory");
  // A relative link is resolved against the link's own directory: for "conf/env" pointing to
  // "../shared/env", the result is "conf/../shared/env". Only this one level is followed.
  return dir->empty() ? link : join_path(*dir, link);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p: the deepest directory first, ancestors only when it says they
// are missing, so the error reported is the one about `dir` itself.
int create_directories(const std::string& dir) {
  if (dir.empty()) return 0;
  if (::mkdir(dir.c_str(), 0777) == 0) return 0;
  // EEXIST on an existing directory counts as success, while an existing non-directory returns the
  // error.
  if (errno != ENOENT) return is_directory(dir) ? 0 : errno;
  const auto parent = parent_of(dir);
  if (!parent) return ENOENT;
  if (const int error = create_directories(*parent)) return error;
  // Another process may have created the directory in the meantime, hence the is_directory check.
  if (::mkdir(dir.c_str(), 0777) == 0 || is_directory(dir)) return 0;
  return errno;
}

std::string read_current(const std::string& target) {
  // A missing target reads as empty, so the update creates the file.
  if (!path_exists(target)) return {};
  std::string content;
  const std::string message = "Failed to read " + shown(target);
  if (const int error = read_whole_file(target, content)) {
    throw EnvError::from_io_with_context(error, message);
  }
  if (!is_valid_utf8(content)) throw EnvError::context(message, "stream did not contain valid UTF-8");
  return content;
}

std::string new_content(std::string_view old, const EnvUpdates& updates) {
  std::unordered_map<std::string_view, std::size_t> index;  // name → its last update
  // A name given twice maps to its later position, so the later value wins.
  for (std::size_t i = 0; i < updates.size(); ++i) index[updates[i].first] = i;
  std::vector<bool> handled(updates.size());

  std::string out;
  const auto emit = [&](std::string_view line) {
    out += line;
    out.push_back('\n');
  };
  const auto emit_assignment = [&](const std::string& name, const std::string& value) {
    out += name;
    out.push_back('=');
    out += dotenv_value_text(value);
    out.push_back('\n');
  };
  while (!old.empty()) {
    const auto nl = old.find('\n');
    std::string_view line = old.substr(0, nl);
    old.remove_prefix(nl == std::string_view::npos ? old.size() : nl + 1);
    // A carriage return belongs to the line ending only before a line feed;
    // at the very end of the file it is the line's own text.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Lines that are not assignments, and assignments to names not being updated, are copied
    // unchanged except for a stripped CR.
    const auto key = env_line_key(line);
    const auto hit = key ? index.find(*key) : index.end();
    if (hit == index.end()) {
      emit(line);
      continue;
    }
    // Every line for the name is rewritten with the same value, or dropped when the value is
    // nullopt.
    handled[hit->second] = true;
    const auto& [name, value] = updates[hit->second];
    if (value) emit_assignment(name, *value);
  }
  for (std::size_t i = 0; i < updates.size(); ++i) {
    const auto& [name, value] = updates[i];
    // Appends a name only at the position of its last update, only when no line held it, and never
    // for a removal. For example, updates (A,1),(B,2),(A,3) on an empty file give "B=2\nA=3\n".
    if (index[name] != i || handled[i] || !value) continue;
    emit_assignment(name, *value);
  }
  // An otherwise empty result becomes a single newline.
  return out.empty() ? "\n" : out;
}

// A same-directory temporary file, removed unless it was renamed.
class TempFile {
 public:
  explicit TempFile(const std::string& dir) {
    std::string absolute = dir;
    // An empty or relative dir is made absolute against the current directory.
    if (absolute.empty() || absolute.front() != '/') {
      char cwd[PATH_MAX];
      if (!::getcwd(cwd, sizeof cwd)) {
        throw EnvError::from_io_with_context(errno, "Failed to create temp file in " + shown(dir));
      }
      absolute = dir.empty() ? std::string(cwd) : join_path(cwd, dir);
    }
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Each thread seeds its generator once from random_device.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 61);
    // O_EXCL makes each attempt either create a fresh file or fail. Names are ".tmp" plus 6
    // characters from 62 possibilities, tried up to 65536 times.
    for (int attempt = 0; attempt < 65536; ++attempt) {
      std::string name = ".tmp";
      for (int k = 0; k < 6; ++k) name.push_back(kAlphabet[pick(random)]);
      path_ = join_path(absolute, name);
      fd_ = ::open(path_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
      if (fd_ >= 0) return;
      if (errno == EEXIST || errno == EADDRINUSE) continue;
      throw EnvError::context("Failed to create temp file in " + shown(dir), at_path(errno, path_));
    }
    throw EnvError::context("Failed to create temp file in " + shown(dir),
                            "too many temporary files exist at path " +
                                text::quoted(display_utf8(absolute)));
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    // After a successful rename the path names the target, so it must not be unlinked.
    if (!persisted_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void write_all(std::string_view data) {
    const std::string message = "Failed to write to temp file";
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      // Interrupted writes are retried; a partial write loops on the remainder.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EnvError::context(message, at_path(errno, path_));
      if (n == 0) {
        throw EnvError::context(message, "failed to write whole buffer at path " +
                                             text::quoted(display_utf8(path_)));
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    // On disk before the rename, so a crash never leaves the target empty.
    if (::fsync(fd_) != 0) throw EnvError::context(message, at_path(errno, path_));
  }

  void restrict_permissions() {
    // The 0600 passed to open is filtered by the umask, while fchmod sets the mode exactly.
    int r;
    do r = ::fchmod(fd_, 0600);
    while (r != 0 && errno == EINTR);
    if (r != 0) throw EnvError::from_io_with_context(errno, "Failed to set permissions on temp file");
  }

  void persist(const std::string& target) {
    // A rename within one directory replaces the target in a single step. On failure the
    // destructor removes the temporary file.
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      throw EnvError::from_persist_with_context(errno, target);
    }
    persisted_ = true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool persisted_ = false;
};

// Makes the rename itself durable.  Filesystems that cannot sync a
// directory say EINVAL; that is not a failure of ours.
void sync_directory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that cannot be opened is skipped without error.
  if (fd < 0) return;
  const int r = ::fsync(fd);
  // errno is saved before close can overwrite it.
  const int error = errno;
  ::close(fd);
  if (r != 0 && error != EINVAL) {
    throw EnvError::from_io_with_context(error, "Failed to sync directory " + shown(dir));
  }
}

}  // namespace

std::optional<std::string_view> env_line_key(std::string_view line) {
  std::string_view s = trim_white_space(line);
  if (s.empty() || s.front() == '#') return std::nullopt;
  // Only the literal "export " with one space is stripped before the rest is trimmed again.
  if (s.size() >= 7 && s.substr(0, 7) == "export ") s = trim_white_space(s.substr(7));
  const auto eq = s.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // For example, "  export FOO = 1" gives "FOO", while "=1" and "FOO" without "=" give nullopt.
  std::string_view key = trim_white_space(s.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return key;
}

std::string rewrite_env_file_atomically(const std::string& path, const EnvUpdates& updates) {
  // Later steps work on the resolved target, and it is also what gets returned.
  const std::string target = resolve_target(path);
  const auto dir = parent_of(target);
  if (dir && !dir->empty()) {
    if (const int error = create_directories(*dir)) {
      throw EnvError::from_io_with_context(error, "Failed to create directory " + shown(*dir));
    }
  }
  // Reading and validation happen before the temporary file exists, so these failures leave
  // nothing behind.
  const std::string content = new_content(read_current(target), updates);
  // nullopt here means the target was "/" or empty.
  if (!dir) throw EnvError::message("env path has no parent directory");
  {
    // The scope closes and cleans up the TempFile before the directory sync.
    TempFile temp(*dir);
    temp.write_all(content);
    temp.restrict_permissions();
    temp.persist(target);
  }
  sync_directory(*dir);
  return target;
}

std::string update_user_env_file(const EnvUpdates& updates) {
  for (const auto& [name, value] : updates) {
    // Removals check only the name. Every pair is checked before any path is looked up or any file
    // is touched.
    auto refusal = value ? env_update_refusal(name, *value) : env_name_refusal(name);
    if (refusal) throw EnvUpdateRefused(*refusal);
  }
  return rewrite_env_file_atomically(user_env_file_path(), updates);
}

}  // namespace vhc::config
