// The authorization of a connected client: the mode chosen once the
// connection is up, and the configuration layer's interceptor in front of
// every call.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "client/harness_client.hpp"
#include "config/auth.hpp"

namespace vhc::client {

// IAP token given: IAP mode; else a Cloud Run endpoint: an identity token
// (fetched now, on the blocking lane) plus the API key; else the API token as
// bearer.  Failures are AuthenticationSetup errors with the mode's prefix.
HarnessGrpcClient::AuthChooser choose_authorization(
    std::string endpoint, std::string api_token, std::optional<std::string> iap_token,
    std::shared_ptr<config::IdentityTokenSource> identity_source);

// The interceptor of one mode as the transport runs it.
std::shared_ptr<Interceptor> adapt(config::AuthInterceptor interceptor);

}  // namespace vhc::client
