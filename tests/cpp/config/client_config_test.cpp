// Each case runs in a forked child whose environment holds only the case's
// variables, so cases cannot leak variables into one another.
#include "config/client_config.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "config/env_error.hpp"
#include "config/environment.hpp"
#include "temp_dir.hpp"

namespace vhc::config {
namespace {

using vhc::testing::TempDir;
using vhc::testing::write_file;

using Vars = std::vector<std::pair<std::string, std::string>>;

// Replaces every "$T" with dir, searching again from the start after each replacement.
std::string expand(std::string s, const std::string& dir) {
  for (std::size_t at; (at = s.find("$T")) != std::string::npos;) s.replace(at, 2, dir);
  return s;
}

// Runs body in a child with exactly `vars` as its environment and returns
// what it produced (an EnvError as "error: {text}").
std::string in_child(const Vars& vars, const std::function<std::string()>& body) {
  // A pipe carries the child's result back; the parent keeps only the read end.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  // In the child, clearenv empties the environment so the body sees only vars, and _exit ends it
  // without running the parent's exit handlers or test teardown.
  if (child == 0) {
    ::close(fds[0]);
    ::clearenv();
    for (const auto& [k, v] : vars) env::set(k, v);
    std::string out;
    // Only an EnvError is turned into text, prefixed with "error: ".
    try {
      out = body();
    } catch (const EnvError& e) {
      out = "error: " + e.text();
    }
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads until EOF, which comes once the child exits and its write end closes.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // The exit status is not examined; only the text read back is compared.
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

// Quotes present values so that kept blanks stay visible; an absent value shows as none.
std::string show(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "none"; }

// Formats a loaded config as the endpoint plus both tokens; this is the default body of a Case.
std::string load() {
  const ClientConfig c = load_client_config();
  return c.harness_endpoint + " api=" + show(c.api_token) + " iap=" + show(c.iap_token);
}

struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // relative to $T
  Vars vars;
  std::string expected;  // $T is the temporary directory
  // Defaults to load, so most cases only state files, variables and the expected text.
  std::function<std::string()> body = load;
};

// Each case gets its own temporary directory, and "$T" is expanded in file contents, variable
// values and the expected text before the child runs.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [path, content] : c.files) write_file(dir / path, expand(content, dir.path()));
    Vars vars;
    for (const auto& [k, v] : c.vars) vars.emplace_back(k, expand(v, dir.path()));
    EXPECT_EQ(in_child(vars, c.body), expand(c.expected, dir.path())) << c.name;
  }
}

// Both files set the API token and the endpoint with different values, but only the user file sets
// the IAP token, so the IAP value shows the user file still supplies keys that the other sources
// lack.
const std::map<std::string, std::string> kBothFiles = {
    {"managed/env", "VANTREL_API_TOKEN=managed\nVANTREL_HARNESS_ENDPOINT=managed:1\n"},
    {"home/.vantrel/env",
     "VANTREL_API_TOKEN=user\nVANTREL_HARNESS_ENDPOINT=user:1\nVANTREL_IAP_TOKEN=user-iap\n"},
};

TEST(ClientConfig, Precedence) {
  const std::string managed = "VANTREL_WINDOWS_MANAGED_CONFIG_DIR";
  // A process value made only of blanks, including non-ASCII ones, counts as set and yields no
  // token, while a non-UTF-8 process value counts as unset so the file's value is used; an empty
  // VANTREL_USER_CONFIG_DIR is also treated as unset.
  run({
      {"managed file over user file", kBothFiles, {{"HOME", "$T/home"}, {managed, "$T/managed"}},
       "https://managed:1 api='managed' iap='user-iap'"},
      {"process over files", kBothFiles,
       {{"HOME", "$T/home"}, {managed, "$T/managed"}, {"VANTREL_API_TOKEN", "proc"},
        {"VANTREL_HARNESS_ENDPOINT", "http://proc"}},
       "http://proc api='proc' iap='user-iap'"},
      {"user file alone", kBothFiles, {{"HOME", "$T/home"}},
       "https://user:1 api='user' iap='user-iap'"},
      {"blank process token blocks the file's", kBothFiles,
       {{"HOME", "$T/home"}, {"VANTREL_API_TOKEN", " \t\xe2\x80\x83"}},
       "https://user:1 api=none iap='user-iap'"},
      {"first occurrence in a file wins, blanks kept",
       {{"u/env", "VANTREL_API_TOKEN=\"  t  \"\nVANTREL_API_TOKEN=second\n"}},
       {{"VANTREL_USER_CONFIG_DIR", "$T/u"}},
       "http://127.0.0.1:50051 api='  t  ' iap=none"},
      {"empty VANTREL_USER_CONFIG_DIR falls through to VANTREL_HOME_DIR",
       {{"vh/.vantrel/env", "VANTREL_API_TOKEN=from-home-dir\n"}},
       {{"VANTREL_USER_CONFIG_DIR", ""}, {"VANTREL_HOME_DIR", "$T/vh"}, {"HOME", "$T/none"}},
       "http://127.0.0.1:50051 api='from-home-dir' iap=none"},
      {"non-UTF-8 process value is replaced by the file's",
       {{"u/env", "VANTREL_IAP_TOKEN=file\n"}},
       {{"VANTREL_USER_CONFIG_DIR", "$T/u"}, {"VANTREL_IAP_TOKEN", "\xff"}},
       "http://127.0.0.1:50051 api=none iap='file'"},
  });
}

TEST(ClientConfig, EndpointRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "https://"}, {"  ", "https://  "}, {"host:443", "https://host:443"},
      {"http://h:1", "http://h:1"}, {"a/b://c", "a/b://c"}, {"\xff", "http://127.0.0.1:50051"}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(in_child({{"VANTREL_HARNESS_ENDPOINT", value}},
                       [] { return resolve_endpoint("VANTREL_HARNESS_ENDPOINT", kDefaultHarnessEndpoint); }),
              expected);
  }
  EXPECT_EQ(in_child({}, [] { return resolve_endpoint("VANTREL_HARNESS_ENDPOINT", "h:1"); }), "https://h:1");
}

// Lookup order is VANTREL_USER_CONFIG_DIR joined with "env" ("rel/" gives "rel/env"), then a
// non-empty VANTREL_HOME_DIR plus "/.vantrel/env" even when it is a blank, then HOME, then the
// user database entry when HOME is empty; relative paths are not resolved.
TEST(ClientConfig, UserEnvFilePath) {
  const auto path = [] { return user_env_file_path(); };
  // The parent reads the same user database entry the child falls back to, giving the last case
  // its expected path.
  struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir);
  const std::string db_home = pw->pw_dir;
  run({
      {"config dir", {}, {{"VANTREL_USER_CONFIG_DIR", "rel/"}, {"HOME", "/h"}}, "rel/env", path},
      {"home dir", {}, {{"VANTREL_HOME_DIR", " "}, {"HOME", "/h"}}, " /.vantrel/env", path},
      {"HOME", {}, {{"VANTREL_HOME_DIR", ""}, {"HOME", "/h"}}, "/h/.vantrel/env", path},
      {"user database", {}, {{"HOME", ""}}, db_home + "/.vantrel/env", path},
  });
}

TEST(ClientConfig, EnvFileFailures) {
  // A directory in place of the env file is an error, a missing file is skipped, and a malformed
  // managed file fails the load even when the user file is valid.
  run({
      {"malformed third line keeps the first two",
       {{"u/env", "A=1\nB=2\nnot an assignment\nC=3\n"}},
       {{"VANTREL_USER_CONFIG_DIR", "$T/u"}},
       "error: Error parsing line: 'not an assignment', error at line index: 4 A=1 B=2 C=none",
       [] {
         std::string out;
         try {
           load_client_config();
         } catch (const EnvError& e) {
           out = "error: " + e.text();
         }
         // A and B are set although the load failed, and C is not: lines before the malformed one
         // are already applied.
         for (const char* v : {"A", "B", "C"}) out += std::string(" ") + v + "=" + env::get(v).value_or("none");
         return out;
       }},
      {"unreadable file", {{"u/env/x", ""}}, {{"VANTREL_USER_CONFIG_DIR", "$T/u"}},
       "error: Is a directory (os error 21)"},
      {"missing file is skipped", {}, {{"VANTREL_USER_CONFIG_DIR", "$T/u"}},
       "http://127.0.0.1:50051 api=none iap=none"},
      {"malformed managed file", {{"m/env", "x"}, {"u/env", "VANTREL_API_TOKEN=t"}},
       {{"VANTREL_USER_CONFIG_DIR", "$T/u"}, {"VANTREL_WINDOWS_MANAGED_CONFIG_DIR", "$T/m"}},
       "error: Error parsing line: 'x', error at line index: 1"},
  });
}

// The source value matches "windows_dpapi" regardless of case but without trimming; the credential
// path is the managed directory plus "credentials/runtime-api-token.dpapi"; off Windows a present
// file fails at decryption; a process token skips the branch, but a token from the env file does
// not.
TEST(ClientConfig, WindowsCredentialBranch) {
  const Vars dpapi = {{"VANTREL_USER_CONFIG_DIR", "$T/u"},
                      {"VANTREL_WINDOWS_MANAGED_CONFIG_DIR", "$T/m"},
                      {"VANTREL_CREDENTIAL_SOURCE", "WINDOWS_dpapi"}};
  const std::map<std::string, std::string> token_file = {{"u/env", "VANTREL_API_TOKEN=file"}};
  // Returns a copy of v with one more variable appended.
  auto with = [](Vars v, std::pair<std::string, std::string> extra) {
    v.push_back(std::move(extra));
    return v;
  };
  // Adds the user token file to extra; map insert keeps extra's entry on a clash.
  auto files = [&](std::map<std::string, std::string> extra) {
    extra.insert(token_file.begin(), token_file.end());
    return extra;
  };
  const std::string cred = "$T/m/credentials/runtime-api-token.dpapi";
  // The "leading blank" case drops dpapi's last entry, the source variable, before adding the
  // blank-prefixed one; the last case takes the managed directory from the user env file.
  run({
      {"missing credential", token_file, dpapi,
       "error: VANTREL_CREDENTIAL_SOURCE=windows_dpapi is configured but " + cred + " is missing"},
      {"credential present", files({{"m/credentials/runtime-api-token.dpapi", "blob"}}), dpapi,
       "error: failed to decrypt Windows DPAPI credential " + cred +
           ": Windows DPAPI credential loading is only supported on Windows"},
      {"credential unreadable", files({{"m/credentials/runtime-api-token.dpapi/x", ""}}), dpapi,
       "error: failed to read Windows DPAPI credential " + cred + ": Is a directory (os error 21)"},
      {"process token skips the branch", token_file, with(dpapi, {"VANTREL_API_TOKEN", "proc"}),
       "http://127.0.0.1:50051 api='proc' iap=none"},
      {"leading blank does not match", token_file,
       with(Vars(dpapi.begin(), dpapi.end() - 1), {"VANTREL_CREDENTIAL_SOURCE", " windows_dpapi"}),
       "http://127.0.0.1:50051 api='file' iap=none"},
      {"managed directory from the user env file",
       {{"u/env", "VANTREL_WINDOWS_MANAGED_CONFIG_DIR=$T/m\nVANTREL_API_TOKEN=file\n"}},
       {{"VANTREL_USER_CONFIG_DIR", "$T/u"}, {"VANTREL_CREDENTIAL_SOURCE", "windows_DPAPI"}},
       "error: VANTREL_CREDENTIAL_SOURCE=windows_dpapi is configured but " + cred + " is missing"},
  });
}

}  // namespace
}  // namespace vhc::config
