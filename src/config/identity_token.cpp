/*
 * Fetches an identity token for a target audience, taking every input from an IdentityEnvironment
 * that the source's reader returns at the start of each fetch. The fetch looks for a credentials
 * file, parses it as a JSON object and chooses by its type field. A service account signs a JWT
 * assertion and exchanges it at the token URI. An authorized user exchanges its refresh token.
 * With no file, the metadata server is asked by GET. Every failure is thrown as IdentityTokenError
 * through fail, with paths shown via display_utf8, and nothing is cached between fetches.
 */
#include "config/identity_token.hpp"

#include <ctime>

#include "config/client_config.hpp"
#include "config/env_error.hpp"
#include "config/environment.hpp"
#include "config/file_io.hpp"
#include "config/jwt.hpp"
#include "config/token_http.hpp"
#include "config/utf8.hpp"
#include "json/text.hpp"

namespace vhc::config {

namespace {

constexpr const char* kDefaultTokenUri = "https://oauth2.googleapis.com/token";
constexpr const char* kDefaultMetadataHost = "metadata.google.internal";

[[noreturn]] void fail(std::string text) { throw IdentityTokenError(std::move(text)); }

// An empty value counts as unset, and earlier names win: with https_proxy empty and HTTPS_PROXY
// set, the upper-case one is used.
std::optional<std::string> first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto v = env::get(name); v && !v->empty()) return v;
  }
  return std::nullopt;
}

// A credentials file found by the lookup, or nullopt for the metadata server.
struct CredentialsFile {
  std::string path;
  json::Object fields;
};

// CLOUDSDK_CONFIG replaces HOME/.config/gcloud as the directory. The file must exist to be chosen,
// so if it is absent the fetch goes to the metadata server.
std::optional<std::string> well_known_file(const IdentityEnvironment& env) {
  std::string dir;
  if (env.cloudsdk_config) dir = *env.cloudsdk_config;
  else if (env.home) dir = join_path(*env.home, ".config/gcloud");
  else return std::nullopt;
  std::string path = join_path(dir, "application_default_credentials.json");
  if (!path_exists(path)) return std::nullopt;
  return path;
}

std::optional<CredentialsFile> find_credentials(const IdentityEnvironment& env) {
  // An explicit GOOGLE_APPLICATION_CREDENTIALS path is not checked for existence. A missing file
  // fails on read with the errno text rather than falling through to the next source.
  std::optional<std::string> path = env.google_application_credentials;
  if (!path) path = well_known_file(env);
  if (!path) return std::nullopt;
  const std::string shown = display_utf8(*path);
  std::string content;
  if (const int error = read_whole_file(*path, content)) {
    fail("cannot read credentials file " + shown + ": " + os_error_text(error));
  }
  json::Value value;
  try {
    value = json::parse(content);
  } catch (const json::ParseError& e) {
    fail("credentials file " + shown + " is not valid JSON: " + e.what());
  }
  if (!value.is_object()) fail("credentials file " + shown + " does not hold a JSON object");
  return CredentialsFile{*path, std::move(value.as_object())};
}

// An absent field with a fallback gives the fallback. A field that is present but not a string
// fails even when a fallback is given, and so does an absent field with no fallback.
std::string field(const CredentialsFile& file, std::string_view name,
                  std::optional<std::string_view> fallback = std::nullopt) {
  const json::Value* v = file.fields.find(name);
  if (v && v->is_string()) return v->as_string();
  if (!v && fallback) return std::string(*fallback);
  fail("credentials file " + display_utf8(file.path) + " has no string \"" + std::string(name) + "\"");
}

TokenHttpSettings http_settings(const IdentityEnvironment& env, std::string_view url, bool direct) {
  TokenHttpSettings s;
  if (!direct) {
    const bool https = url.substr(0, 8) == "https://";
    s.proxy = https ? env.https_proxy : env.http_proxy;
    if (!s.proxy) s.proxy = env.all_proxy;
    s.no_proxy = env.no_proxy;
  }
  s.ca_file = env.ssl_cert_file;
  s.ca_dir = env.ssl_cert_dir;
  return s;
}

// Keeps at most 200 bytes of the body for messages, turns control bytes into spaces so the text
// stays on one line, and adds ... when the body was longer.
std::string snippet(std::string_view body) {
  std::string s = display_utf8(body.substr(0, 200));
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return body.size() > 200 ? s + "..." : s;
}

// Only exactly 200 is accepted; any other status, other 2xx codes included, fails with a snippet
// of the body.
std::string checked_body(const std::string& url, const TokenHttpResponse& r) {
  if (r.status != 200) fail(url + " answered HTTP " + std::to_string(r.status) + ": " + snippet(r.body));
  return r.body;
}

std::string id_token_from(const std::string& url, const TokenHttpResponse& response) {
  const std::string body = checked_body(url, response);
  json::Value value;
  try {
    value = json::parse(body);
  } catch (const json::ParseError& e) {
    fail("invalid token response from " + url + ": " + e.what());
  }
  // A reply that is not an object, or whose id_token is missing, not a string or empty, fails with
  // the same message.
  const json::Value* token = value.is_object() ? value.as_object().find("id_token") : nullptr;
  if (!token || !token->is_string() || token->as_string().empty()) {
    fail("token response from " + url + " has no id_token");
  }
  return token->as_string();
}

const std::vector<std::string> kFormHeaders = {"Content-Type: application/x-www-form-urlencoded",
                                               "Accept: application/json"};

std::string service_account_token(const CredentialsFile& file, const std::string& audience,
                                  const IdentityEnvironment& env) {
  const std::string email = field(file, "client_email");
  const std::string key = field(file, "private_key");
  const std::string token_uri = field(file, "token_uri", kDefaultTokenUri);
  json::Object header;
  header.push_unique("alg", "RS256");
  header.push_unique("typ", "JWT");
  if (const json::Value* kid = file.fields.find("private_key_id"); kid && kid->is_string()) {
    header.push_unique("kid", kid->as_string());
  }
  // The claims carry issue time now and expiry one hour later (exp = iat + 3600). They are
  // addressed to the token URI and ask for a token for the audience through target_audience.
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  json::Object claims;
  claims.push_unique("iss", email);
  claims.push_unique("sub", email);
  claims.push_unique("aud", token_uri);
  claims.push_unique("iat", now);
  claims.push_unique("exp", now + 3600);
  claims.push_unique("target_audience", audience);
  std::string assertion;
  try {
    assertion = sign_rs256_jwt(json::write_compact(header), json::write_compact(claims), key);
  } catch (const IdentityTokenError& e) {
    // Signing errors are rethrown with the credentials file's path in front.
    fail("credentials file " + display_utf8(file.path) + ": " + e.what());
  }
  // The assertion consists only of base64url text and dots, so it needs no percent-encoding.
  const std::string form =
      "grant_type=" + url_encode("urn:ietf:params:oauth:grant-type:jwt-bearer") + "&assertion=" + assertion;
  return id_token_from(token_uri, token_http_request(token_uri, form, kFormHeaders,
                                                     http_settings(env, token_uri, false)));
}

std::string authorized_user_token(const CredentialsFile& file, const IdentityEnvironment& env) {
  const std::string token_uri = field(file, "token_uri", kDefaultTokenUri);
  const std::string form = "grant_type=refresh_token&client_id=" + url_encode(field(file, "client_id")) +
                           "&client_secret=" + url_encode(field(file, "client_secret")) +
                           "&refresh_token=" + url_encode(field(file, "refresh_token"));
  return id_token_from(token_uri, token_http_request(token_uri, form, kFormHeaders,
                                                     http_settings(env, token_uri, false)));
}

// The metadata server is link-local: asked directly, never through a proxy.
std::string metadata_server_token(const std::string& audience, const IdentityEnvironment& env) {
  // The audience is percent-encoded into the query, and GCE_METADATA_HOST replaces only the host
  // part.
  const std::string url = "http://" + env.metadata_host.value_or(kDefaultMetadataHost) +
                          "/computeMetadata/v1/instance/service-accounts/default/identity?audience=" +
                          url_encode(audience) + "&format=full";
  // The body is the token itself: trailing CR and LF are stripped, and a result that is empty
  // after that fails.
  std::string token = checked_body(
      url, token_http_request(url, std::nullopt, {"Metadata-Flavor: Google"}, http_settings(env, url, true)));
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  if (token.empty()) fail(url + " answered with an empty identity token");
  return token;
}

class GoogleIdentityTokenSource final : public IdentityTokenSource {
 public:
  explicit GoogleIdentityTokenSource(std::function<IdentityEnvironment()> read)
      : read_environment_(std::move(read)) {}

  // Credentials are looked up anew on every call, so a changed file or variable takes effect on
  // the next fetch.
  std::string fetch(const std::string& audience) override {
    const IdentityEnvironment env = read_environment_();
    const auto file = find_credentials(env);
    if (!file) return metadata_server_token(audience, env);
    const std::string type = field(*file, "type");
    if (type == "service_account") return service_account_token(*file, audience, env);
    if (type == "authorized_user") return authorized_user_token(*file, env);
    fail("credentials file " + display_utf8(file->path) + " has type \"" + type +
         "\"; identity tokens need service_account or authorized_user credentials");
  }

 private:
  std::function<IdentityEnvironment()> read_environment_;
};

}  // namespace

IdentityEnvironment IdentityEnvironment::from_process() {
  IdentityEnvironment e;
  e.google_application_credentials = first_set({"GOOGLE_APPLICATION_CREDENTIALS"});
  e.cloudsdk_config = first_set({"CLOUDSDK_CONFIG"});
  e.home = first_set({"HOME"});
  // An unset or empty HOME falls back to the user database entry.
  if (!e.home) e.home = user_database_home();
  e.metadata_host = first_set({"GCE_METADATA_HOST"});
  e.https_proxy = first_set({"https_proxy", "HTTPS_PROXY"});
  e.http_proxy = first_set({"http_proxy", "HTTP_PROXY"});
  e.all_proxy = first_set({"all_proxy", "ALL_PROXY"});
  e.no_proxy = first_set({"no_proxy", "NO_PROXY"});
  e.ssl_cert_file = first_set({"SSL_CERT_FILE"});
  e.ssl_cert_dir = first_set({"SSL_CERT_DIR"});
  return e;
}

std::shared_ptr<IdentityTokenSource> google_identity_token_source(
    std::function<IdentityEnvironment()> read_environment) {
  return std::make_shared<GoogleIdentityTokenSource>(std::move(read_environment));
}

}  // namespace vhc::config
