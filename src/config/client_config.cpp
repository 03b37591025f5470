/*
 * Builds the client configuration by merging env files into the process environment and then
 * reading variables from it. The managed env file under VANTREL_WINDOWS_MANAGED_CONFIG_DIR is
 * loaded first, then the user's env file, and each fills only variables not already set, so
 * earlier sources win. The filters env_nonblank, env_nonempty and resolve_endpoint decide what
 * counts as a usable value. The API token comes from the environment as it stood before any file
 * was loaded; otherwise a configured Windows DPAPI source ends in an error, and then the files and
 * the credential store are tried.
 */
#include "config/client_config.hpp"

#include <mutex>

#include "config/dotenv.hpp"
#include "config/env_error.hpp"
#include "config/environment.hpp"
#include "config/file_io.hpp"
#include "config/utf8.hpp"
#include "text/unicode.hpp"

namespace vhc::config {

namespace {

// Selects where the token comes from; compared case-insensitively against "windows_dpapi".
constexpr const char* kCredentialSource = "VANTREL_CREDENTIAL_SOURCE";

// decode_utf8 advances i past one code point per call. An empty string returns true because the
// loop never runs, so env_nonblank rejects empty values too.
bool all_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!text::is_white_space(text::decode_utf8(s, i))) return false;
  }
  return true;
}

// Folds only A–Z, so "WINDOWS_DPAPI" matches "windows_dpapi" but other bytes must be equal as they
// stand.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The managed credential is encrypted for Windows only: every path ends in
// an error here, the one that says what is wrong with the setup.
[[noreturn]] void load_windows_managed_credential(const std::string& dir) {
  // For example, dir "/opt/vh" gives "/opt/vh/credentials/runtime-api-token.dpapi".
  const std::string path = join_path(join_path(dir, "credentials"), "runtime-api-token.dpapi");
  const std::string shown = display_utf8(path);
  if (!path_exists(path)) {
    throw EnvError::message(std::string(kCredentialSource) + "=windows_dpapi is configured but " +
                            shown + " is missing");
  }
  std::string content;
  // A read failure is reported with its OS text, so an unreadable file is told apart from one that
  // was read but cannot be decrypted.
  if (const int error = read_whole_file(path, content)) {
    throw EnvError::from_io_with_context(error, "failed to read Windows DPAPI credential " + shown);
  }
  throw EnvError::context("failed to decrypt Windows DPAPI credential " + shown,
                          "Windows DPAPI credential loading is only supported on Windows");
}

// The store behind the last step of the token lookup; created once.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::optional<std::string> load() const = 0;
};

class ConfigFileCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> load() const override { return env_nonblank("VANTREL_API_TOKEN"); }
};

// Created on first call and never deleted; the function-local static is initialised once even
// under concurrent first calls.
const CredentialStore& credential_store() {
  static const CredentialStore* store = new ConfigFileCredentialStore;
  return *store;
}

}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // For example, ("a", "b") and ("a/", "b") both give "a/b", and ("", "b") gives "b" with no
  // leading slash.
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

std::optional<std::string> env_nonblank(const char* name) {
  auto v = env::get(name);
  // Invalid UTF-8 counts as absent rather than as an error; a value such as "  tok " is returned
  // with its blanks.
  if (!v || !is_valid_utf8(*v) || all_white_space(*v)) return std::nullopt;
  return v;
}

std::optional<std::string> env_nonempty(const char* name) {
  auto v = env::get(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::string resolve_endpoint(const char* name, std::string_view fallback) {
  auto v = env::get(name);
  std::string endpoint = v && is_valid_utf8(*v) ? std::move(*v) : std::string(fallback);
  if (endpoint.find("://") == std::string::npos) endpoint = "https://" + endpoint;
  return endpoint;
}

std::optional<std::string> managed_config_dir() {
  return env_nonempty("VANTREL_WINDOWS_MANAGED_CONFIG_DIR");
}

std::string user_env_file_path() {
  // Empty values are skipped, so HOME="" falls through to the user database lookup.
  if (auto dir = env_nonempty("VANTREL_USER_CONFIG_DIR")) return join_path(*dir, "env");
  for (const char* name : {"VANTREL_HOME_DIR", "HOME"}) {
    if (auto dir = env_nonempty(name)) return join_path(*dir, ".vantrel/env");
  }
  if (auto home = user_database_home()) return join_path(*home, ".vantrel/env");
  throw EnvError::message("Could not determine home directory");
}

void load_env_file(const std::string& path) {
  std::string content;
  // Both failures are Dotenv-kind errors, and their text does not name the file.
  if (const int error = read_whole_file(path, content)) throw EnvError::dotenv(os_error_text(error));
  if (!is_valid_utf8(content)) throw EnvError::dotenv("stream did not contain valid UTF-8");
  // Each entry fills only a variable that is unset or holds invalid UTF-8. The lookup reads the
  // live environment, so ${NAME} sees entries applied earlier in this file and in files loaded
  // before it.
  parse_dotenv(
      content,
      [](std::string name, std::string value) { env::set_unless_present_utf8(name, value); },
      [](const std::string& name) { return env::get(name.c_str()); });
}

ClientConfig load_client_config() {
  // Read before any file is loaded; its presence alone decides whether the DPAPI branch below is
  // consulted.
  const auto first_token = env_nonblank("VANTREL_API_TOKEN");

  bool managed_loaded = false;
  if (auto dir = managed_config_dir()) {
    const std::string managed_env = join_path(*dir, "env");
    // A managed directory without an env file is not an error.
    if (path_exists(managed_env)) {
      load_env_file(managed_env);
      managed_loaded = true;
    }
  }

  std::optional<std::string> user_env;
  try {
    user_env = user_env_file_path();
  } catch (const EnvError&) {
    // A missing home directory is tolerated only when the managed file supplied the configuration.
    if (!managed_loaded) throw;
  }
  if (user_env && path_exists(*user_env)) load_env_file(*user_env);

  ClientConfig config;
  config.harness_endpoint = resolve_endpoint("VANTREL_HARNESS_ENDPOINT", kDefaultHarnessEndpoint);

  if (first_token) {
    config.api_token = first_token;
  } else {
    const auto source = env_nonblank(kCredentialSource);
    const auto dir = managed_config_dir();
    // The source variable and the directory may come from the env files just loaded. This call
    // never returns.
    if (source && ascii_iequals(*source, "windows_dpapi") && dir) {
      load_windows_managed_credential(*dir);
    }
    // Picks up a token supplied by the env files.
    config.api_token = env_nonblank("VANTREL_API_TOKEN");
    // The store reads the same variable, so this succeeds only if it changed in between.
    if (!config.api_token) config.api_token = credential_store().load();
  }

  config.iap_token = env_nonblank("VANTREL_IAP_TOKEN");
  return config;
}

}  // namespace vhc::config
