/*
 * Tests rewrite_env_file_atomically, which applies key updates to an env file, and the helpers
 * around it: env_line_key picks the key a line assigns, and update_user_env_file checks every pair
 * before rewriting the user env file. Each rewrite must leave mode 0600 and no temporary file
 * behind, follow a relative symlink to its target, and report failures with fixed texts. When
 * killed midway, it must leave either the old or the new content.
 */
#include "config/env_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "config/env_error.hpp"
#include "config/environment.hpp"
#include "temp_dir.hpp"

namespace vhc::config {
namespace {

using vhc::testing::read_file;
using vhc::testing::TempDir;
using vhc::testing::write_file;
namespace fs = std::filesystem;

// Keeps the permission bits plus the setuid, setgid and sticky bits.
unsigned mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::string error_of(const std::string& path, const EnvUpdates& updates) {
  try {
    rewrite_env_file_atomically(path, updates);
  } catch (const EnvError& e) {
    return e.text();
  }
  return "no error";
}

// Keys are trimmed of ASCII and non-ASCII blanks; only a lowercase "export" followed by blanks is
// dropped; the key ends at the first "="; comments, lines with no "=" and empty keys give nullopt.
TEST(EnvLineKey, Keys) {
  struct Case { std::string_view line; std::optional<std::string_view> key; } cases[] = {
      {"A=1", "A"}, {"  A = 1 # c ", "A"}, {"export A=1", "A"}, {"export   A=1", "A"},
      {"exportA=1", "exportA"}, {"EXPORT A=1", "EXPORT A"}, {"\xc2\xa0" "A\xe2\x80\x83=1", "A"},
      {"#A=1", std::nullopt}, {"  # A=1", std::nullopt}, {"", std::nullopt}, {"A", std::nullopt},
      {"=1", std::nullopt}, {"export =1", std::nullopt}, {"A=B=C", "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(env_line_key(c.line), c.key) << c.line;
}

// A missing file is created with its parent directories; lines are written back with LF, and a CR
// is dropped only before an LF, so a final "# note\r" keeps its CR; an updated line loses its
// export, spacing and comment; every duplicate of a key is replaced; new keys are appended in
// update order; removing a key drops its line, and removing an absent key does nothing.
TEST(EnvFileRewrite, Cases) {
  const std::optional<std::string> none;
  struct Case { std::optional<std::string> before; EnvUpdates updates; std::string after; } cases[] = {
      {none, {{"A", "1"}}, "A=1\n"},
      {none, {{"A", none}}, "\n"},
      {"A=1", {}, "A=1\n"},
      {"A=1\r\nB=2\r\n", {{"B", none}}, "A=1\n"},
      {"A=1\n# note\r", {}, "A=1\n# note\r\n"},
      {"A=1\nB=2\r", {{"A", "2"}}, "A=2\nB=2\r\n"},
      {"B=2\r\r\nA=1\r", {{"A", "2"}}, "B=2\r\nA=2\n"},
      {"export A=1", {{"A", "2"}}, "A=2\n"},
      {"  A = 1 # note  ", {{"A", "2"}}, "A=2\n"},
      {"#A=1", {{"A", "2"}}, "#A=1\nA=2\n"},
      {"A=1\nB=x\nA=3\n", {{"A", "9"}}, "A=9\nB=x\nA=9\n"},
      {"X=1\n", {{"C", "3"}, {"B", "2"}, {"Z", none}}, "X=1\nC=3\nB=2\n"},
      {"# top\n\nA=1\n  # indented\nB=2\n", {{"A", none}, {"C", "c"}},
       "# top\n\n  # indented\nB=2\nC=c\n"},
      {"", {{"A", " spaced $x"}, {"B", "it's"}}, "A=\" spaced \\$x\"\nB=\"it's\"\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "a/b/env";
    if (c.before) {
      // Starting at 0644 shows that the rewrite sets 0600 itself.
      write_file(path, *c.before);
      ::chmod(path.c_str(), 0644);
    }
    // The rewrite returns the path it wrote.
    EXPECT_EQ(rewrite_env_file_atomically(path, c.updates), path);
    EXPECT_EQ(read_file(path), c.after) << c.after;
    EXPECT_EQ(mode_of(path), 0600u);
    // Only the env file may remain in its directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a/b"), fs::directory_iterator{}), 1)
        << "temporary file left behind";
  }
}

TEST(EnvFileRewrite, FollowsOneRelativeSymlinkLevel) {
  TempDir dir;
  write_file(dir / "real/env", "A=1\n");
  fs::create_directories(dir / "home");
  fs::create_symlink("../real/env", dir / "home/env");
  // The returned path joins the link's directory with its target without normalizing it, and the
  // link itself stays a link.
  EXPECT_EQ(rewrite_env_file_atomically(dir / "home/env", {{"A", "2"}}), dir / "home/../real/env");
  EXPECT_TRUE(fs::is_symlink(dir / "home/env"));
  EXPECT_EQ(read_file(dir / "real/env"), "A=2\n");
}

TEST(EnvFileRewrite, ErrorTexts) {
  TempDir dir;
  fs::create_directories(dir / "isdir");
  EXPECT_EQ(error_of(dir / "isdir", {}), "Failed to read " + (dir / "isdir") + ": Is a directory (os error 21)");
  write_file(dir / "file", "");
  EXPECT_EQ(error_of(dir / "file/sub/env", {}),
            "Failed to create directory " + (dir / "file/sub") + ": Not a directory (os error 20)");
  // Content that is not UTF-8 is refused on read, and the file is left as it was.
  write_file(dir / "latin1", "A=\xe9\n");
  EXPECT_EQ(error_of(dir / "latin1", {}),
            "Failed to read " + (dir / "latin1") + ": stream did not contain valid UTF-8");
  EXPECT_EQ(read_file(dir / "latin1"), "A=\xe9\n");
  EXPECT_EQ(error_of("/", {}), "Failed to read /: Is a directory (os error 21)");
}

// update_user_env_file writes the "env" file under VANTREL_USER_CONFIG_DIR; one bad pair refuses
// the whole update, even after a valid "B", and the file stays byte for byte.
TEST(EnvFileUpdate, RefusesBadPairsBeforeTouchingTheFile) {
  TempDir dir;
  env::set("VANTREL_USER_CONFIG_DIR", dir.path());
  write_file(dir / "env", "A=1\r\n# keep\n");
  for (const auto& updates : std::vector<EnvUpdates>{
           {{"B", "2"}, {"", "x"}}, {{"A B", "x"}}, {{"A=B", std::nullopt}}, {{"B", "1\n2"}},
           {{"B", std::string("a\0b", 3)}}, {{"#B", "x"}}}) {
    EXPECT_THROW(update_user_env_file(updates), EnvUpdateRefused);
  }
  EXPECT_EQ(read_file(dir / "env"), "A=1\r\n# keep\n");
  // A valid update then rewrites the file with LF line ends.
  EXPECT_EQ(update_user_env_file({{"B", "2"}}), dir / "env");
  EXPECT_EQ(read_file(dir / "env"), "A=1\n# keep\nB=2\n");
  // The variable was set in this process rather than a forked child, so it is unset here.
  env::unset("VANTREL_USER_CONFIG_DIR");
}

// A writer killed at any moment leaves the old or the new file, never a mix.
TEST(EnvFileRewrite, KillDuringRewriteLeavesOldOrNewContent) {
  TempDir dir;
  const std::string path = dir / "env";
  // A 200000-byte value makes the write long enough for a kill to land during it.
  const std::string big(200000, 'x');
  const std::string old_content = "A=old\n", new_content = "A=" + big + "\n";
  // A fixed seed is used; each round kills the child after a random delay of under 3 ms.
  std::mt19937 random(7);
  int saw_new = 0;
  for (int round = 0; round < 20; ++round) {
    write_file(path, old_content);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        rewrite_env_file_atomically(path, {{"A", big}});
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_file(path);
    ASSERT_TRUE(now == old_content || now == new_content) << "partial file of " << now.size() << " bytes";
    // Counts the rounds in which the rewrite finished before the kill.
    saw_new += now == new_content;
  }
  // Some rounds finish before the kill; that is fine either way.
  RecordProperty("rounds_completed", saw_new);
}

}  // namespace
}  // namespace vhc::config
