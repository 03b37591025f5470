/*
 * Builds the connect options for the harness gRPC client and runs a connection attempt that Python
 * signals can interrupt. connect_options picks a Google identity token source only for Cloud Run
 * auth. That source reads the identity environment through a reader that returns a snapshot on its
 * first call and rereads the process environment under the interpreter lock after that.
 * connect_interruptible waits on the attempt's callback in 50 ms slices with the lock released,
 * and checks signals between slices.
 */
#include "python/client_connect.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "client/authorization.hpp"
#include "client/tls.hpp"
#include "config/identity_token.hpp"
#include "python/asyncio_bridge.hpp"
#include "python/errors.hpp"
#include "python/ref.hpp"

namespace vhc::py {
namespace {

// The snapshot is taken when the reader is made, so the first read needs no interpreter lock. Each
// later read takes the lock to reread the environment. If shutdown has begun, with_interpreter
// skips the body and the snapshot copy is returned instead.
std::function<config::IdentityEnvironment()> identity_environment_reader() {
  auto snapshot = std::make_shared<const config::IdentityEnvironment>(config::IdentityEnvironment::from_process());
  auto first = std::make_shared<std::atomic<bool>>(true);
  return [snapshot, first] {
    config::IdentityEnvironment now = *snapshot;
    // exchange lets exactly one call, on any thread, take the snapshot path.
    if (first->exchange(false)) return now;
    bridge::with_interpreter([&] { now = config::IdentityEnvironment::from_process(); });
    return now;
  };
}

}  // namespace

client::HarnessGrpcClient::ConnectOptions connect_options(std::string endpoint, std::string api_token,
                                                          std::optional<std::string> iap_token) {
  std::shared_ptr<config::IdentityTokenSource> identity;
  // Every other auth mode leaves identity null.
  if (config::choose_auth_mode(endpoint, iap_token) == config::AuthMode::CloudRun)
    identity = config::google_identity_token_source(identity_environment_reader());
  client::HarnessGrpcClient::ConnectOptions options;
  // Copied here because endpoint is moved into choose_authorization just below.
  options.endpoint = endpoint;
  options.tls = client::tls_settings_from_environment();
  options.choose_auth =
      client::choose_authorization(std::move(endpoint), std::move(api_token), std::move(iap_token), std::move(identity));
  return options;
}

client::HarnessGrpcClient::ConnectResult connect_interruptible(client::HarnessGrpcClient::ConnectOptions options) {
  using Result = client::HarnessGrpcClient::ConnectResult;
  struct Waiter {
    std::mutex mu;
    std::condition_variable arrived;
    std::optional<Result> result;
  };
  auto waiter = std::make_shared<Waiter>();
  // The waiter is shared with the callback, so it outlives this frame if a signal ends the wait
  // early.
  auto attempt = client::HarnessGrpcClient::connect(std::move(options), [waiter](Result r) {
    std::lock_guard lock(waiter->mu);
    waiter->result = std::move(r);
    waiter->arrived.notify_all();
  });
  for (;;) {
    {
      GilRelease released;
      std::unique_lock lock(waiter->mu);
      if (waiter->arrived.wait_for(lock, std::chrono::milliseconds(50), [&] { return waiter->result.has_value(); }))
        return std::move(*waiter->result);
    }
    // This runs after the scope above has ended, so the lock is held again when signals are
    // checked.
    if (PyErr_CheckSignals() < 0) {
      // The attempt ends on its own; whatever it brings is dropped.
      attempt->cancel();
      throw PythonError{};
    }
  }
}

}  // namespace vhc::py
