// The HTTP requests of identity-token fetches, over libcurl.  Every setting
// libcurl would otherwise take from the environment (proxies, CA files) is
// given explicitly, so a fetch never reads the environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vhc::config {

struct TokenHttpSettings {
  std::optional<std::string> proxy;     // for this request's scheme; none: direct
  std::optional<std::string> no_proxy;  // hosts that bypass the proxy
  std::optional<std::string> ca_file, ca_dir;  // either set: these instead of the system store
};

struct TokenHttpResponse {
  long status = 0;
  std::string body;
};

// POST when `form` is given (application/x-www-form-urlencoded), else GET.
// Throws IdentityTokenError "request to {url} failed: {reason}".
TokenHttpResponse token_http_request(const std::string& url, const std::optional<std::string>& form,
                                     const std::vector<std::string>& headers,
                                     const TokenHttpSettings& settings);

// Percent-encodes everything but unreserved characters.
std::string url_encode(std::string_view s);

}  // namespace vhc::config
