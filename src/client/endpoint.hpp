// Endpoint texts: URI parsing with the error vocabulary users see ("empty
// string", "invalid format", …), and what the connector makes of the parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vhc::client {

struct Uri {
  std::string scheme;     // as written; empty when the text has none
  std::string authority;  // userinfo@host:port
  std::string path_and_query;
};

// The URI, or the text of its error.
std::variant<Uri, std::string> parse_uri(std::string_view text);

// Where to connect and how, or the connector's refusal (a cause text such as
// "invalid URL, scheme is missing").
struct Target {
  std::string host;  // without brackets for IPv6
  std::uint16_t port = 0;
  bool tls = false;
  std::string scheme;     // "http" or "https", for the :scheme header
  std::string authority;  // host:port as sent in :authority
};
std::variant<Target, std::string> connect_target(const Uri& uri, bool tls_configured);

// TLS is configured only for texts that begin with exactly "https://".
bool wants_tls(std::string_view endpoint);

}  // namespace vhc::client
