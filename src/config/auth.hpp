// Request authorization: the credential metadata every Adjudicates call
// carries, in one of three modes, and the Cloud Run identity-token cache.
//
// The transport builds one AuthInterceptor per connected client, after the
// connection is up (mode from choose_auth_mode), and runs it for every call:
//   - interceptor.call(metadata) sets `authorization` (and `x-api-key`),
//     replacing any entries of those names, or returns the refusal Status, in
//     which case nothing may be sent and the call completes with that status;
//   - entries it adds have `credential` set: send them never-indexed (HPACK)
//     so that no secret enters a compression table;
//   - call() blocks only in Cloud Run mode, and only while it refreshes the
//     identity token; needs_refresh() tells beforehand, so a transport can run
//     the call on a thread that may block.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vhc::config {

// gRPC status codes this layer produces.
inline constexpr int kStatusInternal = 13;
inline constexpr int kStatusUnavailable = 14;

struct Status {
  int code;
  std::string message;
  bool operator==(const Status&) const = default;
};

template <class T>
using StatusOr = std::variant<T, Status>;

struct MetadataEntry {
  std::string name;
  std::string value;
  bool credential = false;  // send never-indexed
  bool operator==(const MetadataEntry&) const = default;
};
using Metadata = std::vector<MetadataEntry>;

// A header value may hold any byte but 0-8, 10-31 and 127 (tab and bytes
// >= 0x80 are fine; so is an empty value).
bool is_valid_header_value(std::string_view value);

// A source of Google identity tokens.  fetch() blocks until the token arrives
// and throws IdentityTokenError, whose what() is the text put into the
// "Failed to ... Cloud Run identity token: {}" statuses.
class IdentityTokenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IdentityTokenSource {
 public:
  virtual ~IdentityTokenSource() = default;
  virtual std::string fetch(const std::string& audience) = 0;
};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// The `authorization` value built from the last identity token and the
// instant it arrived.  A value 3000 s old or older is stale.  Shared by all
// copies of one interceptor; the lock is never held during a fetch.
class IdentityTokenCache {
 public:
  static constexpr std::chrono::seconds kMaxAge{3000};

  IdentityTokenCache(std::string authorization, MonotonicClock clock);
  ~IdentityTokenCache();

  std::optional<std::string> fresh_value() const;
  void store(std::string authorization);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

enum class AuthMode { Bearer, Iap, CloudRun };

// IAP token present: Iap; else an endpoint containing ".run.app": CloudRun;
// else Bearer.
AuthMode choose_auth_mode(std::string_view endpoint, const std::optional<std::string>& iap_token);
bool is_cloud_run_endpoint(std::string_view endpoint);

class AuthInterceptor {
 public:
  // Cheap to copy: copies share the identity-token cache and source.
  std::optional<Status> call(Metadata& metadata) const;
  bool needs_refresh() const;

  AuthMode mode() const;

 private:
  friend StatusOr<AuthInterceptor> bearer_auth_headers(std::string_view);
  friend StatusOr<AuthInterceptor> iap_auth_headers(std::string_view, std::string_view);
  friend StatusOr<AuthInterceptor> cloud_run_auth_headers(std::string, std::string_view,
                                                          std::shared_ptr<IdentityTokenSource>,
                                                          MonotonicClock);
  AuthInterceptor() = default;
  std::optional<std::string> authorization_or_refresh(std::optional<Status>& refusal) const;

  std::optional<std::string> audience_;
  std::optional<std::string> static_authorization_;
  std::optional<std::string> api_key_;
  std::shared_ptr<IdentityTokenCache> identity_cache_;
  std::shared_ptr<IdentityTokenSource> identity_source_;
};

// Internal "Invalid bearer token value".
StatusOr<AuthInterceptor> bearer_auth_headers(std::string_view api_token);
// Internal "Invalid IAP token value", then "Invalid API key value".
StatusOr<AuthInterceptor> iap_auth_headers(std::string_view iap_token, std::string_view api_token);
// Blocks while it fetches the first token (endpoint as the audience):
// Unavailable "Failed to fetch Cloud Run identity token: {}", then Internal
// "Invalid identity token value" or "Invalid API key value".
StatusOr<AuthInterceptor> cloud_run_auth_headers(
    std::string endpoint, std::string_view api_token, std::shared_ptr<IdentityTokenSource> source,
    MonotonicClock clock = std::chrono::steady_clock::now);

}  // namespace vhc::config
