// Connecting test clients to the peers, with a script header per call.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "client/harness_client.hpp"
#include "peer.hpp"

namespace vhc::testing {

// Adds a bearer token and the peer's "x-script" header to every call.
class ScriptInterceptor final : public client::Interceptor {
 public:
  void set_script(std::string s) {
    std::lock_guard g(mutex_);
    script_ = std::move(s);
  }
  // A stored refusal that is not OK is returned, which fails the call without adding metadata;
  // otherwise nullopt lets the call go on with the bearer token and, when one is set, the script
  // header.
  std::optional<client::Status> intercept(client::Metadata& md) override {
    std::lock_guard g(mutex_);
    if (refusal_ && !refusal_->ok()) return refusal_;
    md.set("authorization", "Bearer test-token");
    if (!script_.empty()) md.set("x-script", script_);
    return std::nullopt;
  }
  // An OK status lifts the refusal.
  void refuse(client::Status s) {
    std::lock_guard g(mutex_);
    refusal_ = std::move(s);
  }

 private:
  // Guards script_ and refusal_, which tests change between calls while intercept reads them.
  std::mutex mutex_;
  std::string script_;
  std::optional<client::Status> refusal_;
};

inline client::HarnessGrpcClient::ConnectResult connect(const std::string& endpoint,
                                                        std::shared_ptr<client::Interceptor> interceptor = nullptr,
                                                        client::TlsSettings tls = {}) {
  client::HarnessGrpcClient::ConnectOptions o;
  o.endpoint = endpoint;
  o.tls = std::move(tls);
  // The lambda holds its own copy of the shared pointer, so the interceptor outlives this
  // function; a null interceptor is handed over unchanged.
  o.choose_auth = [interceptor]() -> std::variant<std::shared_ptr<client::Interceptor>, client::ClientError> {
    return interceptor;
  };
  return client::HarnessGrpcClient::connect_blocking(std::move(o));
}

inline client::HarnessGrpcClient::Ptr connect_ok(const std::string& endpoint,
                                                 std::shared_ptr<client::Interceptor> interceptor,
                                                 client::TlsSettings tls = {}) {
  auto r = connect(endpoint, std::move(interceptor), std::move(tls));
  // A failed connection adds a non-fatal test failure and returns null, so callers still check the
  // result with ASSERT_TRUE.
  if (auto* e = std::get_if<client::ClientError>(&r)) {
    ADD_FAILURE() << e->text();
    return nullptr;
  }
  return std::get<client::HarnessGrpcClient::Ptr>(r);
}

inline client::wire::AdjudicatesRequest request_with(std::string event_id) {
  client::wire::AdjudicatesRequest r;
  // One event with the given id, an epoch timestamp and an empty payload.
  r.events.push_back(client::wire::Event{.event_id = std::move(event_id),
                                         .timestamp = client::wire::Timestamp{},
                                         .payload = client::wire::Struct{}});
  return r;
}

inline const std::string& string_of(const client::wire::Value* v) {
  static const std::string empty;
  // A null pointer or a non-string value gives a reference to a static empty string, so the result
  // never dangles.
  return v && std::holds_alternative<std::string>(v->kind) ? std::get<std::string>(v->kind) : empty;
}

}  // namespace vhc::testing
