/*
 * Builds the credential metadata for each call in bearer, IAP or Cloud Run mode and keeps the
 * Cloud Run identity token fresh. The three factory functions validate their tokens once and fill
 * in the fields of an AuthInterceptor, and the fields that are set decide its mode. In Cloud Run
 * mode, call() reads the shared IdentityTokenCache; when the value is stale it fetches a new token
 * outside the cache's lock and stores it, so concurrent calls may fetch at the same time.
 */
#include "config/auth.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace vhc::config {

namespace {

constexpr std::string_view kAuthorization = "authorization";
constexpr std::string_view kApiKey = "x-api-key";

std::string bearer(std::string_view token) {
  std::string v = "Bearer ";
  v += token;
  return v;
}

Status internal(const char* message) { return {kStatusInternal, message}; }

// Replaces every entry named `name` by one credential entry.
void set_credential(Metadata& md, std::string_view name, const std::string& value) {
  // Removing the old entries first leaves one entry per credential name, whatever the caller had
  // set; the new entry goes at the end, marked as a credential.
  std::erase_if(md, [&](const MetadataEntry& e) { return e.name == name; });
  md.push_back({std::string(name), value, true});
}

}  // namespace

bool is_valid_header_value(std::string_view value) {
  // Control bytes other than tab, and DEL, are rejected. Every other byte passes, including those
  // from 0x80 up, and an empty value is valid.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

bool is_cloud_run_endpoint(std::string_view endpoint) {
  // A plain substring test anywhere in the endpoint, so a path or query containing ".run.app" also
  // matches.
  return endpoint.find(".run.app") != std::string_view::npos;
}

AuthMode choose_auth_mode(std::string_view endpoint, const std::optional<std::string>& iap_token) {
  if (iap_token) return AuthMode::Iap;
  return is_cloud_run_endpoint(endpoint) ? AuthMode::CloudRun : AuthMode::Bearer;
}

struct IdentityTokenCache::State {
  MonotonicClock clock;
  mutable std::shared_mutex lock;
  std::string value;
  std::chrono::steady_clock::time_point obtained;
};

IdentityTokenCache::IdentityTokenCache(std::string authorization, MonotonicClock clock)
    : state_(std::make_unique<State>()) {
  state_->clock = std::move(clock);
  state_->value = std::move(authorization);
  // The first value counts as obtained when the cache is built, so it stays fresh for kMaxAge from
  // construction.
  state_->obtained = state_->clock();
}

IdentityTokenCache::~IdentityTokenCache() = default;

std::optional<std::string> IdentityTokenCache::fresh_value() const {
  // The clock is read before the lock is taken. A value is fresh only while strictly younger than
  // kMaxAge, so at exactly 3000 s it is stale.
  const auto now = state_->clock();
  std::shared_lock guard(state_->lock);
  if (now - state_->obtained < kMaxAge) return state_->value;
  return std::nullopt;
}

void IdentityTokenCache::store(std::string authorization) {
  // The instant is taken after the fetch and outside the lock; no re-check
  // here: concurrent refreshers each store, the last one wins.
  const auto now = state_->clock();
  std::unique_lock guard(state_->lock);
  state_->value = std::move(authorization);
  state_->obtained = now;
}

AuthMode AuthInterceptor::mode() const {
  // The mode follows from the fields the factory set: only the Cloud Run factory sets an audience,
  // and only the IAP factory sets an API key without one.
  if (audience_) return AuthMode::CloudRun;
  return api_key_ ? AuthMode::Iap : AuthMode::Bearer;
}

bool AuthInterceptor::needs_refresh() const {
  // A stale cache means the next call() will fetch and block.
  return audience_ && !identity_cache_->fresh_value();
}

std::optional<std::string> AuthInterceptor::authorization_or_refresh(
    std::optional<Status>& refusal) const {
  // Without an audience the value is the static one built by the factory.
  if (!audience_) return static_authorization_;
  if (auto cached = identity_cache_->fresh_value()) return cached;
  std::string token;
  try {
    // The fetch runs without the lock, so several callers with a stale cache may each fetch. The
    // audience is the endpoint given at construction. Any std::exception becomes an Unavailable
    // refusal.
    token = identity_source_->fetch(*audience_);
  } catch (const std::exception& e) {
    refusal = Status{kStatusUnavailable,
                     std::string("Failed to refresh Cloud Run identity token: ") + e.what()};
    return std::nullopt;
  }
  std::string value = bearer(token);
  // A refreshed value with a control byte is refused and not cached, so the next call fetches
  // again.
  if (!is_valid_header_value(value)) {
    refusal = internal("Invalid refreshed identity token value");
    return std::nullopt;
  }
  identity_cache_->store(value);
  return value;
}

std::optional<Status> AuthInterceptor::call(Metadata& metadata) const {
  std::optional<Status> refusal;
  auto authorization = authorization_or_refresh(refusal);
  // The refusal is checked first, because authorization is empty only when a refusal was set.
  if (refusal) return refusal;
  set_credential(metadata, kAuthorization, *authorization);
  if (api_key_) set_credential(metadata, kApiKey, *api_key_);
  return std::nullopt;
}

StatusOr<AuthInterceptor> bearer_auth_headers(std::string_view api_token) {
  std::string value = bearer(api_token);
  if (!is_valid_header_value(value)) return internal("Invalid bearer token value");
  AuthInterceptor a;
  a.static_authorization_ = std::move(value);
  return a;
}

StatusOr<AuthInterceptor> iap_auth_headers(std::string_view iap_token, std::string_view api_token) {
  std::string value = bearer(iap_token);
  if (!is_valid_header_value(value)) return internal("Invalid IAP token value");
  if (!is_valid_header_value(api_token)) return internal("Invalid API key value");
  AuthInterceptor a;
  a.static_authorization_ = std::move(value);
  a.api_key_ = std::string(api_token);
  return a;
}

StatusOr<AuthInterceptor> cloud_run_auth_headers(std::string endpoint, std::string_view api_token,
                                                 std::shared_ptr<IdentityTokenSource> source,
                                                 MonotonicClock clock) {
  std::string token;
  try {
    // The first token is fetched before the API key is checked, so a bad key still costs one
    // fetch, and a failed fetch is reported even when the key is also bad.
    token = source->fetch(endpoint);
  } catch (const std::exception& e) {
    return Status{kStatusUnavailable,
                  std::string("Failed to fetch Cloud Run identity token: ") + e.what()};
  }
  std::string value = bearer(token);
  if (!is_valid_header_value(value)) return internal("Invalid identity token value");
  if (!is_valid_header_value(api_token)) return internal("Invalid API key value");
  AuthInterceptor a;
  a.audience_ = std::move(endpoint);
  a.api_key_ = std::string(api_token);
  a.identity_cache_ = std::make_shared<IdentityTokenCache>(std::move(value), std::move(clock));
  a.identity_source_ = std::move(source);
  return a;
}

}  // namespace vhc::config
