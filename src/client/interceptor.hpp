// The request interceptor: what adds a call's credentials (or refuses the
// call, so that nothing is sent).  The authorization mode is chosen after the
// connection is up and its interceptor put in front of every call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/metadata.hpp"
#include "client/status.hpp"

namespace vhc::client {

class Interceptor {
 public:
  virtual ~Interceptor() = default;
  // Sets the call's metadata, or refuses the call with a status.
  virtual std::optional<Status> intercept(Metadata& metadata) = 0;
  // True when `intercept` may block (a credential refresh is due); the call
  // then runs it on the blocking lane instead of its worker.
  virtual bool may_block() const { return false; }
};

// Fixed header values, checked once when the client connects.
class StaticMetadataInterceptor final : public Interceptor {
 public:
  explicit StaticMetadataInterceptor(std::vector<std::pair<std::string, std::string>> headers)
      : headers_(std::move(headers)) {}
  std::optional<Status> intercept(Metadata& metadata) override {
    for (const auto& [k, v] : headers_) metadata.set(k, v);
    return std::nullopt;
  }

 private:
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace vhc::client
