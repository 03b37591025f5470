// Client configuration: the endpoint and tokens, from the process environment
// and the env files (a managed one, then the user's), and the rules for
// reading variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vhc::config {

inline constexpr std::string_view kDefaultHarnessEndpoint = "http://127.0.0.1:50051";

struct ClientConfig {
  std::string harness_endpoint;
  std::optional<std::string> api_token;  // exactly as read, never trimmed
  std::optional<std::string> iap_token;
  bool operator==(const ClientConfig&) const = default;
};

// Loads the env files into the process environment (never overriding a set
// variable) and assembles the configuration.  Throws EnvError.  Runs with
// the interpreter lock held (it may set variables).
ClientConfig load_client_config();

// The user env file: VANTREL_USER_CONFIG_DIR/env, else .vantrel/env under
// VANTREL_HOME_DIR, HOME or the user database's home directory.  Throws
// EnvError "Could not determine home directory".
std::string user_env_file_path();

// VANTREL_WINDOWS_MANAGED_CONFIG_DIR when non-empty.
std::optional<std::string> managed_config_dir();

// Present, valid UTF-8 and not all Unicode white space; returned untrimmed.
std::optional<std::string> env_nonblank(const char* name);
// Present and non-empty, as raw bytes.
std::optional<std::string> env_nonempty(const char* name);
// The variable as it stands (when valid UTF-8), else the default; "https://"
// put in front of a text without "://".
std::string resolve_endpoint(const char* name, std::string_view fallback);

// Applies every entry of the file to the process environment unless the
// variable is already set.  Throws EnvError (Dotenv) on a malformed line or
// an unreadable file; entries before the failure stay applied.
void load_env_file(const std::string& path);

// "{dir}/{name}", adding no separator when dir already ends in one.
std::string join_path(std::string_view dir, std::string_view name);

}  // namespace vhc::config
