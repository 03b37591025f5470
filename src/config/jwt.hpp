// RS256-signed JSON Web Tokens, for service-account assertions.
#pragma once

#include <string>
#include <string_view>

namespace vhc::config {

std::string base64url(std::string_view bytes);

// "{b64url(header)}.{b64url(claims)}.{b64url(signature)}", signed with the
// PEM private key.  Throws IdentityTokenError when the key is unusable.
std::string sign_rs256_jwt(std::string_view header_json, std::string_view claims_json,
                           std::string_view private_key_pem);

}  // namespace vhc::config
