// The connected harness client: one channel to the service with the
// interceptor of its authorization mode in front of every call.  Fixed for
// its life and shared by reference counting; a call in flight holds it.
//
// Every operation can be started from any thread; results are delivered on
// a worker thread of the runtime (never the caller's), so a caller that
// needs a lock of its own (the interpreter lock) hands them on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "client/call.hpp"
#include "client/errors.hpp"
#include "client/interceptor.hpp"
#include "client/tls.hpp"
#include "client/wire.hpp"

namespace vhc::client {

class Channel;

// Abandons an operation from any thread: a call's stream is reset and its
// callback gets CANCELLED (not recorded in the metrics); a connect attempt
// ends with a transport failure.
class Cancel {
 public:
  virtual ~Cancel() = default;
  virtual void cancel() = 0;
};

class HarnessGrpcClient : public std::enable_shared_from_this<HarnessGrpcClient> {
 public:
  using Ptr = std::shared_ptr<HarnessGrpcClient>;
  using ConnectResult = std::variant<Ptr, ClientError>;
  // Chooses the authorization once the connection is up; runs on the
  // blocking lane (an identity-token fetch may block).
  using AuthChooser = std::function<std::variant<std::shared_ptr<Interceptor>, ClientError>()>;

  struct ConnectOptions {
    std::string endpoint;  // used as given
    TlsSettings tls;       // read by the caller, where reading the environment is allowed
    AuthChooser choose_auth;
  };

  static std::shared_ptr<Cancel> connect(ConnectOptions options, std::function<void(ConnectResult)> done);
  // Waits on the calling thread.
  static ConnectResult connect_blocking(ConnectOptions options);

  HarnessGrpcClient(std::shared_ptr<Channel> channel, std::shared_ptr<Interceptor> interceptor);
  ~HarnessGrpcClient();

  // One Adjudicates call; `deadline_ms` is resolved by the caller.
  std::shared_ptr<Cancel> call_adjudicates(wire::AdjudicatesRequest request, std::uint32_t deadline_ms,
                                           CallCallback done);
  CallResult call_adjudicates_blocking(wire::AdjudicatesRequest request, std::uint32_t deadline_ms);

  // The response as the caller sees it: an Rpc error for a failed call.
  static std::variant<wire::AdjudicatesResponse, ClientError> outcome(CallResult result);

 private:
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<Interceptor> interceptor_;
};

}  // namespace vhc::client
