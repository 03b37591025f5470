/*
 * Runs connect attempts and Adjudicates calls on the runtime. A connect attempt moves through
 * prepare (URI, TLS, target) on the blocking lane, dial on its event loop, then authorize back on
 * the blocking lane, and reports through its callback at most once. A call is framed and handed to
 * the channel on the channel's loop, and cancel handles post their work to that same loop. The
 * blocking variants wait on a promise that the asynchronous callback fills.
 */
#include "client/harness_client.hpp"

#include <asio/post.hpp>
#include <future>

#include "client/channel.hpp"
#include "client/endpoint.hpp"
#include "client/framing.hpp"
#include "client/runtime.hpp"

namespace vhc::client {

namespace {

class CallCancel final : public Cancel {
 public:
  // Holds the call weakly, so a cancel handle does not keep a finished call alive, and a cancel
  // after completion does nothing.
  CallCancel(std::weak_ptr<Call> call, asio::io_context& loop) : call_(std::move(call)), loop_(loop) {}
  void cancel() override {
    asio::post(loop_, [weak = call_] {
      if (auto call = weak.lock()) {
        // An abandoned call is not recorded.
        call->recorded = false;
        call->fail({Code::Cancelled, "Call cancelled", {}}, Call::Failure::None);
      }
    });
  }

 private:
  std::weak_ptr<Call> call_;
  asio::io_context& loop_;
};

// One connect attempt, from endpoint text to connected client.
class ConnectAttempt final : public Cancel, public std::enable_shared_from_this<ConnectAttempt> {
 public:
  // The attempt is pinned to one runtime loop from the start; the channel, the dial and
  // cancellation all use it.
  ConnectAttempt(HarnessGrpcClient::ConnectOptions options, std::function<void(HarnessGrpcClient::ConnectResult)> done)
      : options_(std::move(options)), done_(std::move(done)), loop_(Runtime::get().next_loop()) {}

  void start() {
    // Reading the certificate files blocks: off the workers.
    Runtime::get().post_blocking([self = shared_from_this()] { self->prepare(); });
  }

  void cancel() override {
    // The flag is read by dial and authorize on other threads; the posted step stops a dial that
    // is already in progress.
    cancelled_ = true;
    asio::post(loop_, [self = shared_from_this()] {
      if (self->dialer_) self->dialer_->cancel();
    });
  }

 private:
  const std::string& endpoint() const { return options_.endpoint; }

  void fail(ClientError e) {
    // done_ is taken out before it is called, so the attempt reports at most once.
    if (done_) std::exchange(done_, nullptr)(std::move(e));
  }

  void prepare() {
    auto uri = parse_uri(endpoint());
    if (auto* e = std::get_if<std::string>(&uri))
      return fail(ClientError::transport_setup("Invalid endpoint URL '" + endpoint() + "': " + *e));
    std::shared_ptr<asio::ssl::context> tls;
    // TLS is decided from the endpoint text itself, not from the parsed scheme.
    bool want_tls = wants_tls(endpoint());
    if (want_tls) {
      SslCtxPtr ctx = make_tls_context(options_.tls);
      if (!ctx)
        return fail(ClientError::transport_setup("Failed to configure TLS for '" + endpoint() + "': transport error"));
      tls = std::make_shared<asio::ssl::context>(ctx.release());
    }
    auto target = connect_target(std::get<Uri>(uri), want_tls);
    // The channel is built even for a refused target, with an empty Target, because the refusal
    // text is worded by its connect_text.
    channel_ = std::make_shared<Channel>(
        loop_, endpoint(), std::holds_alternative<Target>(target) ? std::get<Target>(target) : Target{}, tls);
    if (auto* cause = std::get_if<std::string>(&target))
      return fail(ClientError::transport_setup(channel_->connect_text(*cause)));
    asio::post(loop_, [self = shared_from_this()] { self->dial(); });
  }

  void dial() {
    // A cancel that arrives before the dial starts is reported as a transport failure.
    if (cancelled_) return fail(ClientError::transport_setup(channel_->connect_text("connect cancelled")));
    dialer_ = channel_->dial([self = shared_from_this()](std::shared_ptr<Connection> c, std::string cause) {
      // Once the dialer has reported, it is released, so a later cancel no longer reaches it.
      self->dialer_.reset();
      if (!c) return self->fail(ClientError::transport_setup(self->channel_->connect_text(cause)));
      self->channel_->adopt(std::move(c));
      // Authorization only now, so a connection failure is always reported first.
      Runtime::get().post_blocking([self] { self->authorize(); });
    });
  }

  void authorize() {
    // A cancel that arrives while the connection was being dialed or adopted is honoured here,
    // before any credentials are chosen.
    if (cancelled_) return fail(ClientError::transport_setup(channel_->connect_text("connect cancelled")));
    std::shared_ptr<Interceptor> interceptor;
    if (options_.choose_auth) {
      auto chosen = options_.choose_auth();
      if (auto* e = std::get_if<ClientError>(&chosen)) return fail(std::move(*e));
      interceptor = std::get<std::shared_ptr<Interceptor>>(std::move(chosen));
    }
    // Without choose_auth the interceptor stays null; the channel is moved into the client, which
    // ends the attempt's hold on it.
    auto client = std::make_shared<HarnessGrpcClient>(std::move(channel_), std::move(interceptor));
    if (done_) std::exchange(done_, nullptr)(std::move(client));
  }

  HarnessGrpcClient::ConnectOptions options_;
  std::function<void(HarnessGrpcClient::ConnectResult)> done_;
  asio::io_context& loop_;
  std::shared_ptr<Channel> channel_;
  std::shared_ptr<Dialer> dialer_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

std::shared_ptr<Cancel> HarnessGrpcClient::connect(ConnectOptions options, std::function<void(ConnectResult)> done) {
  auto attempt = std::make_shared<ConnectAttempt>(std::move(options), std::move(done));
  attempt->start();
  return attempt;
}

HarnessGrpcClient::ConnectResult HarnessGrpcClient::connect_blocking(ConnectOptions options) {
  std::promise<ConnectResult> promise;
  auto future = promise.get_future();
  // The promise lives on this stack frame and is captured by reference; future.get blocks until
  // the attempt reports through it.
  connect(std::move(options), [&promise](ConnectResult r) { promise.set_value(std::move(r)); });
  return future.get();
}

HarnessGrpcClient::HarnessGrpcClient(std::shared_ptr<Channel> channel, std::shared_ptr<Interceptor> interceptor)
    : channel_(std::move(channel)), interceptor_(std::move(interceptor)) {}

HarnessGrpcClient::~HarnessGrpcClient() = default;

std::shared_ptr<Cancel> HarnessGrpcClient::call_adjudicates(wire::AdjudicatesRequest request,
                                                            std::uint32_t deadline_ms, CallCallback done) {
  auto& loop = channel_->loop();
  // The cancel handle exists before the call is started, so it can be returned at once.
  auto call = std::make_shared<Call>(loop, std::string(), deadline_ms, std::move(done));
  auto control = std::make_shared<CallCancel>(call, loop);
  asio::post(loop, [self = shared_from_this(), call, request = std::move(request)] {
    // The call holds the client until it completes, so dropping the last
    // other reference never cuts a call short.
    call->keep_alive = self;
    Status framed = frame_request(request, call->request);
    if (!framed.ok()) {
      // A call refused by framing is still recorded, timed from this moment.
      call->recorded = true;
      call->start = std::chrono::steady_clock::now();
      return call->fail(std::move(framed), Call::Failure::None);
    }
    self->channel_->run(call, self->interceptor_);
  });
  return control;
}

CallResult HarnessGrpcClient::call_adjudicates_blocking(wire::AdjudicatesRequest request, std::uint32_t deadline_ms) {
  std::promise<CallResult> promise;
  auto future = promise.get_future();
  call_adjudicates(std::move(request), deadline_ms, [&promise](CallResult r) { promise.set_value(std::move(r)); });
  return future.get();
}

std::variant<wire::AdjudicatesResponse, ClientError> HarnessGrpcClient::outcome(CallResult result) {
  // A present response wins; otherwise the call's status becomes an Rpc ClientError.
  if (result.response) return std::move(*result.response);
  return ClientError::rpc(std::move(result.status));
}

}  // namespace vhc::client
