// Request metadata: the headers a call sends after the gRPC ones.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vhc::client {

struct Metadata {
  std::vector<std::pair<std::string, std::string>> entries;

  // Replaces every value held under the key.
  void set(std::string key, std::string value);
  const std::string* find(std::string_view key) const;
};

// Header values may hold a tab and bytes 0x80 and above, but no other control
// byte.
bool valid_header_value(std::string_view value);
// Header names: non-empty RFC 9110 tokens.
bool valid_header_name(std::string_view name);

}  // namespace vhc::client
