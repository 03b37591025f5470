/*
 * Runs each call on this channel. It arms the call's deadline timer, adds trace context, and
 * passes the call through the interceptor, which runs on the blocking lane when it may block. It
 * then hands the call to the current connection, or queues it and dials a new one. Only one dial
 * is in flight at a time: its result either takes every queued call or fails each one as
 * UNAVAILABLE with the connect text. Everything except the destructor runs on the channel's loop.
 */
#include "client/channel.hpp"

#include <asio/post.hpp>
#include <chrono>

#include "client/metrics.hpp"
#include "client/runtime.hpp"

namespace vhc::client {

Channel::Channel(asio::io_context& loop, std::string endpoint, Target target,
                 std::shared_ptr<asio::ssl::context> tls)
    : loop_(loop), endpoint_(std::move(endpoint)), target_(std::move(target)), tls_(std::move(tls)) {}

Channel::~Channel() {
  // The last holder may be on any thread; the connection is closed on its own.
  if (connection_) asio::post(loop_, [c = std::move(connection_)] { c->close(); });
  if (dialing_) asio::post(loop_, [d = std::move(dialing_)] { d->cancel(); });
}

std::string Channel::connect_text(const std::string& cause) const {
  return "Failed to connect to '" + endpoint_ + "': transport error: " + cause;
}

void Channel::adopt(std::shared_ptr<Connection> connection) { connection_ = std::move(connection); }

std::shared_ptr<Dialer> Channel::dial(Dialer::Done done) {
  auto dialer = std::make_shared<Dialer>(loop_, target_, tls_, std::move(done));
  dialer->start();
  return dialer;
}

void Channel::run(std::shared_ptr<Call> call, std::shared_ptr<Interceptor> interceptor) {
  // A call that already completed, for example through a cancel, is not started and its timer is
  // never armed.
  if (call->done()) return;
  call->deadline_timer.expires_after(std::chrono::milliseconds(call->deadline_ms));
  // The deadline counts from here, so interception and waiting for a connection count against it;
  // when the timer is cancelled the handler gets an error and does nothing.
  call->deadline_timer.async_wait([call](const asio::error_code& ec) {
    if (!ec) call->fail({Code::Cancelled, "Timeout expired", {}}, Call::Failure::Transport);
  });
  inject_trace_context(call->metadata);
  // With no interceptor the call goes straight on, with no refusal.
  if (!interceptor) return intercepted(call, std::nullopt);
  if (interceptor->may_block()) {
    // A credential refresh must not stall the other calls of this worker.
    Runtime::get().post_blocking([self = shared_from_this(), call, interceptor] {
      auto refusal = interceptor->intercept(call->metadata);
      asio::post(self->loop_, [self, call, refusal = std::move(refusal)] { self->intercepted(call, refusal); });
    });
    return;
  }
  intercepted(call, interceptor->intercept(call->metadata));
}

void Channel::intercepted(const std::shared_ptr<Call>& call, std::optional<Status> refusal) {
  // The deadline may have fired while the interceptor ran on the blocking lane.
  if (call->done()) return;
  call->recorded = true;
  // The start instant comes after interception, so a slow credential refresh is not part of the
  // recorded time.
  call->start = std::chrono::steady_clock::now();
  // A refusal is not a transport failure, so it is recorded as Failure::None.
  if (refusal) return call->fail(std::move(*refusal), Call::Failure::None);
  send(call);
}

void Channel::send(const std::shared_ptr<Call>& call) {
  if (connection_ && connection_->accepting()) return connection_->submit(call);
  waiting_.push_back(call);
  reconnect();
}

void Channel::reconnect() {
  if (dialing_) return;
  dialing_ = dial([self = shared_from_this()](std::shared_ptr<Connection> c, std::string cause) {
    // dialing_ is cleared first: if failing a call runs a callback that starts another call, that
    // call queues anew and starts a fresh dial instead of being lost.
    self->dialing_.reset();
    auto waiting = std::move(self->waiting_);
    self->waiting_.clear();
    if (c) self->connection_ = c;
    for (auto& call : waiting) {
      // Calls whose deadline fired while they waited are already complete and are skipped.
      if (call->done()) continue;
      if (c) c->submit(call);
      else call->fail({Code::Unavailable, self->connect_text(cause), {}}, Call::Failure::Transport);
    }
  });
}

}  // namespace vhc::client
