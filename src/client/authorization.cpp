/*
 * Connects the configuration layer's authorization to the transport. choose_authorization returns
 * a chooser that, when run, picks a mode from the endpoint and IAP token, builds that mode's
 * interceptor, and wraps it in an AuthAdapter. For each call the adapter copies the interceptor's
 * header entries into the metadata, or turns its refusal into the call's status.
 */
#include "client/authorization.hpp"

namespace vhc::client {

namespace {

// Casts the code value for value, so configuration status codes must share Code's numbering.
Status status_of(const config::Status& s) { return {static_cast<Code>(s.code), s.message, {}}; }

class AuthAdapter final : public Interceptor {
 public:
  explicit AuthAdapter(config::AuthInterceptor auth) : auth_(std::move(auth)) {}

  std::optional<Status> intercept(Metadata& metadata) override {
    config::Metadata entries;
    // A refusal ends the interception before any header reaches the call's metadata.
    if (auto refusal = auth_.call(entries)) return status_of(*refusal);
    for (auto& e : entries) metadata.set(std::move(e.name), std::move(e.value));
    return std::nullopt;
  }
  bool may_block() const override { return auth_.needs_refresh(); }

 private:
  config::AuthInterceptor auth_;
};

}  // namespace

std::shared_ptr<Interceptor> adapt(config::AuthInterceptor interceptor) {
  return std::make_shared<AuthAdapter>(std::move(interceptor));
}

HarnessGrpcClient::AuthChooser choose_authorization(
    std::string endpoint, std::string api_token, std::optional<std::string> iap_token,
    std::shared_ptr<config::IdentityTokenSource> identity_source) {
  return [endpoint = std::move(endpoint), api_token = std::move(api_token), iap_token = std::move(iap_token),
          source = std::move(identity_source)]() -> std::variant<std::shared_ptr<Interceptor>, ClientError> {
    // Starts as an empty Status that every branch overwrites. The default branch covers every mode
    // except Iap and CloudRun.
    config::StatusOr<config::AuthInterceptor> built = config::Status{};
    const char* prefix;
    switch (config::choose_auth_mode(endpoint, iap_token)) {
      case config::AuthMode::Iap:
        prefix = "IAP auth setup failed: ";
        built = config::iap_auth_headers(*iap_token, api_token);
        break;
      case config::AuthMode::CloudRun:
        prefix = "Cloud Run auth setup failed: ";
        built = config::cloud_run_auth_headers(endpoint, api_token, source);
        break;
      default:
        prefix = "Auth interceptor setup failed: ";
        built = config::bearer_auth_headers(api_token);
    }
    // A failure text is the mode's prefix followed by the status text, for example "IAP auth setup
    // failed: " and then the reason.
    if (auto* s = std::get_if<config::Status>(&built))
      return ClientError::authentication_setup(prefix + status_text(status_of(*s)));
    return adapt(std::get<config::AuthInterceptor>(std::move(built)));
  };
}

}  // namespace vhc::client
