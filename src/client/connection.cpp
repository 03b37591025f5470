/*
 * Drives one HTTP/2 connection through nghttp2 in memory mode and dials it. Bytes read from the
 * socket go to nghttp2_session_mem_recv, whose callbacks route headers, data and stream closes to
 * the Call stored as each stream's user data. Output is pulled from nghttp2_session_mem_send into
 * one write at a time, and a posted flush batches streams started in the same loop turn. streams_
 * owns each live Call until nghttp2 reports its stream closed or the connection is lost. The
 * Dialer tries each resolved address in order, checks TLS and ALPN, then starts the Connection and
 * reports once the preface and SETTINGS have been written.
 */
#include "client/connection.hpp"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>

#include "client/deadline.hpp"
#include "client/runtime.hpp"
#include "client/tls.hpp"

namespace vhc::client {

namespace {

constexpr std::string_view kPath = "/vantrel.harness.v1.HarnessService/Adjudicates";
// 4 MiB per stream, advertised in SETTINGS.
constexpr std::uint32_t kStreamWindow = 4 << 20;
// 64 MiB for the whole connection, set on stream 0 after SETTINGS.
constexpr std::int32_t kConnectionWindow = 64 << 20;

// "Connection refused (os error 111)" for errors from the system.
std::string os_text(const asio::error_code& ec) {
  if (ec.category() == asio::system_category())
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
  return ec.message();
}

// nghttp2_nv takes non-const pointers; the views only need to last until nghttp2_submit_request,
// which copies names and values when no NO_COPY flag is set.
nghttp2_nv header(std::string_view name, std::string_view value, std::uint8_t flags = NGHTTP2_NV_FLAG_NONE) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
          flags};
}

}  // namespace

// nghttp2 calls these with the Connection as user data.
struct SessionCallbacks {
  static Connection& conn(void* user) { return *static_cast<Connection*>(user); }
  static Call* call_of(nghttp2_session* s, std::int32_t id) {
    // Null once reset_stream has cleared the stream's user data, so events for an abandoned call
    // are dropped.
    return static_cast<Call*>(nghttp2_session_get_stream_user_data(s, id));
  }

  static int on_header(nghttp2_session* s, const nghttp2_frame* frame, const std::uint8_t* name,
                       std::size_t namelen, const std::uint8_t* value, std::size_t valuelen,
                       std::uint8_t, void*) {
    // Only HEADERS frames carry response heads and trailers; header fields of other frames are
    // ignored.
    if (frame->hd.type != NGHTTP2_HEADERS) return 0;
    if (Call* call = call_of(s, frame->hd.stream_id))
      call->on_header({reinterpret_cast<const char*>(name), namelen},
                      {reinterpret_cast<const char*>(value), valuelen},
                      frame->headers.cat == NGHTTP2_HCAT_HEADERS);
    return 0;
  }

  static int on_data(nghttp2_session* s, std::uint8_t, std::int32_t id, const std::uint8_t* data,
                     std::size_t len, void*) {
    Call* call = call_of(s, id);
    if (!call || call->done()) return 0;
    Status st = call->on_data({reinterpret_cast<const char*>(data), len});
    // Failing the call runs its on_abandon, which resets the stream; returning 0 keeps the rest of
    // the session going.
    if (!st.ok()) call->fail(std::move(st), Call::Failure::None);
    return 0;
  }

  static int on_frame(nghttp2_session* s, const nghttp2_frame* frame, void* user) {
    // After GOAWAY, streams already open still finish, but Channel::send dials a fresh connection
    // for new calls.
    if (frame->hd.type == NGHTTP2_GOAWAY) conn(user).accepting_ = false;
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_RESPONSE) {
      std::int32_t id = frame->hd.stream_id;
      Call* call = call_of(s, id);
      if (!call) return 0;
      Status st = call->on_head();
      if (st.ok()) return 0;
      // A head that ends the stream after the whole request went out closes
      // it right after this callback: there is nothing left to reset.
      if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) && nghttp2_session_get_stream_local_close(s, id) == 1)
        call->on_abandon = nullptr;
      call->fail(std::move(st), Call::Failure::None);
    }
    return 0;
  }

  static int on_close(nghttp2_session*, std::int32_t id, std::uint32_t code, void* user) {
    Connection& c = conn(user);
    auto it = c.streams_.find(id);
    if (it == c.streams_.end()) return 0;
    // The call is moved out and erased before it is notified, so whatever completing it does
    // cannot see a closed stream in streams_.
    std::shared_ptr<Call> call = std::move(it->second);
    c.streams_.erase(it);
    // The stream is already closed, so completing the call must not send RST_STREAM for it.
    call->on_abandon = nullptr;
    call->on_close(code, false);
    // After GOAWAY the connection only finishes its streams.
    if (!c.accepting_ && c.streams_.empty()) c.close();
    return 0;
  }

  static ssize_t read_request(nghttp2_session*, std::int32_t, std::uint8_t* buf, std::size_t length,
                              std::uint32_t* flags, nghttp2_data_source* source, void*) {
    auto* call = static_cast<Call*>(source->ptr);
    // Example: a 10-byte request with length 16384 copies 10 bytes and sets EOF in one call; a
    // longer body is sent over several calls, with sent marking the progress.
    std::size_t n = std::min(length, call->request.size() - call->sent);
    std::memcpy(buf, call->request.data() + call->sent, n);
    call->sent += n;
    if (call->sent == call->request.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }
};

Connection::Connection(asio::io_context& loop, asio::ip::tcp::socket socket,
                       std::unique_ptr<TlsStream> tls, Target target)
    : loop_(loop), socket_(std::move(socket)), tls_(std::move(tls)), target_(std::move(target)),
      read_buffer_(64 * 1024) {}

Connection::~Connection() {
  if (session_) nghttp2_session_del(session_);
}

void Connection::start(std::function<void(std::string)> ready) {
  ready_ = std::move(ready);
  nghttp2_session_callbacks* cb;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_on_header_callback(cb, &SessionCallbacks::on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, &SessionCallbacks::on_data);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, &SessionCallbacks::on_frame);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, &SessionCallbacks::on_close);
  // nghttp2_session_client_new copies the callback table, so the table is freed right after.
  int rv = nghttp2_session_client_new(&session_, cb, this);
  nghttp2_session_callbacks_del(cb);
  if (rv != 0) {
    // ready_ is exchanged to null so that it runs exactly once, here or later in flush or lost.
    std::exchange(ready_, nullptr)(std::string("http2 error: ") + nghttp2_strerror(rv));
    return;
  }
  nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kStreamWindow},
  };
  // Server push is disabled; the SETTINGS are queued behind the client preface and go out on the
  // first flush.
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, kConnectionWindow);
  // flush reports ready once both have been written in full.
  flush();
  read();
}

void Connection::submit(const std::shared_ptr<Call>& call) {
  std::string timeout = grpc_timeout_text(call->deadline_ms);
  std::vector<nghttp2_nv> nva;
  // Eight fixed headers plus the metadata; the room for one extra is simply unused.
  nva.reserve(9 + call->metadata.entries.size());
  nva.push_back(header(":method", "POST"));
  nva.push_back(header(":scheme", target_.scheme));
  nva.push_back(header(":path", kPath));
  nva.push_back(header(":authority", target_.authority));
  nva.push_back(header("te", "trailers"));
  nva.push_back(header("content-type", "application/grpc"));
  nva.push_back(header("user-agent", "vantrel-harness-client/0.1"));
  nva.push_back(header("grpc-timeout", timeout));
  for (const auto& [k, v] : call->metadata.entries) {
    // NO_INDEX keeps credentials out of the HPACK dynamic tables on both ends.
    bool secret = k == "authorization" || k == "x-api-key";
    nva.push_back(header(k, v, secret ? NGHTTP2_NV_FLAG_NO_INDEX : NGHTTP2_NV_FLAG_NONE));
  }
  nghttp2_data_provider body;
  body.source.ptr = call.get();
  body.read_callback = &SessionCallbacks::read_request;
  // The raw Call pointer serves as both the body source and the stream user data; streams_ keeps
  // it alive for as long as nghttp2 may use it.
  std::int32_t id = nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), &body, call.get());
  if (id < 0) {
    // With stream ids used up the connection can take no more calls, so the channel dials a new
    // one for later calls.
    if (id == NGHTTP2_ERR_STREAM_ID_NOT_AVAILABLE) accepting_ = false;
    call->fail({Code::Unavailable, std::string("http2 error: ") + nghttp2_strerror(id), {}},
               Call::Failure::Transport);
    return;
  }
  call->stream_id = id;
  streams_.emplace(id, call);
  // A weak pointer lets the call outlive the connection without keeping it open; the raw pointer
  // is valid because on_abandon belongs to that same call.
  call->on_abandon = [self = weak_from_this(), raw = call.get()] {
    if (auto c = self.lock()) c->reset_stream(*raw, NGHTTP2_CANCEL);
  };
  schedule_flush();
}

void Connection::reset_stream(Call& call, std::uint32_t code) {
  // stream_id stays at -1 for a call that never got a stream.
  if (closed_ || call.stream_id < 0) return;
  // The stream stays in `streams_` until nghttp2 reports it closed, so the
  // request body it may still read stays valid.
  nghttp2_session_set_stream_user_data(session_, call.stream_id, nullptr);
  nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, call.stream_id, code);
  schedule_flush();
}

void Connection::schedule_flush() {
  // While a write is in flight, its completion handler calls flush itself, so there is no need to
  // post one.
  if (flush_scheduled_ || writing_ || closed_) return;
  flush_scheduled_ = true;
  // Calls started in the same loop turn go out in one write.
  asio::post(loop_, [self = shared_from_this()] {
    self->flush_scheduled_ = false;
    self->flush();
  });
}

void Connection::flush() {
  if (writing_ || closed_) return;
  // Only safe once the previous async_write has finished, which writing_ guarantees.
  write_buffer_.clear();
  for (;;) {
    const std::uint8_t* data;
    ssize_t n = nghttp2_session_mem_send(session_, &data);
    if (n < 0) return lost(std::string("http2 error: ") + nghttp2_strerror(static_cast<int>(n)));
    if (n == 0) break;
    // The pointer from mem_send is only valid until the next call, so the bytes are copied at
    // once.
    write_buffer_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
    // One write carries at most about 1 MiB; the completion handler's flush sends the rest.
    if (write_buffer_.size() >= (1u << 20)) break;
  }
  if (write_buffer_.empty()) {
    // Nothing left to send means the preface and SETTINGS are out, so start's callback learns the
    // connection is ready.
    if (ready_) std::exchange(ready_, nullptr)(std::string());
    // nghttp2 wants neither direction once the session is over, for example after GOAWAY with
    // every stream finished.
    if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_))
      lost("connection closed");
    return;
  }
  writing_ = true;
  with_stream([&](auto& stream) {
    asio::async_write(stream, asio::buffer(write_buffer_),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                        self->writing_ = false;
                        if (ec) return self->lost(os_text(ec));
                        self->flush();
                      });
  });
}

void Connection::read() {
  with_stream([&](auto& stream) {
    stream.async_read_some(asio::buffer(read_buffer_), [self = shared_from_this()](
                                                           const asio::error_code& ec, std::size_t n) {
      // A close() cancels the pending read; its handler ends here without reporting a loss.
      if (self->closed_) return;
      if (ec) return self->lost(ec == asio::error::eof ? "connection closed by peer" : os_text(ec));
      ssize_t rv = nghttp2_session_mem_recv(
          self->session_, reinterpret_cast<const std::uint8_t*>(self->read_buffer_.data()), n);
      if (rv < 0) return self->lost(std::string("http2 error: ") + nghttp2_strerror(static_cast<int>(rv)));
      // mem_recv may have queued SETTINGS acks, WINDOW_UPDATEs or resets, so they are flushed
      // before the next read.
      self->flush();
      if (!self->closed_) self->read();
    });
  });
}

void Connection::lost(const std::string& why) {
  if (closed_) return;
  accepting_ = false;
  // A failure before the handshake finished reaches the dialer's callback as well.
  if (ready_) std::exchange(ready_, nullptr)("http2 handshake error: " + why);
  // streams_ is taken before any call is told, so changes to it while calls complete do not
  // disturb this loop.
  auto streams = std::move(streams_);
  streams_.clear();
  close();
  for (auto& [id, call] : streams) {
    call->on_abandon = nullptr;
    // Code 0 with connection_lost set tells each call its stream ended because the transport went
    // away.
    call->on_close(0, true);
  }
}

void Connection::close() {
  if (closed_) return;
  closed_ = true;
  accepting_ = false;
  asio::error_code ignored;
  // Closing the socket ends any pending read or write with an error; the nghttp2 session stays
  // until the destructor.
  if (tls_) tls_->lowest_layer().close(ignored);
  else socket_.close(ignored);
}

// ---- dialing ---------------------------------------------------------------------

Dialer::Dialer(asio::io_context& loop, Target target, std::shared_ptr<asio::ssl::context> tls, Done done)
    : loop_(loop), target_(std::move(target)), tls_context_(std::move(tls)), socket_(loop), done_(std::move(done)) {}

void Dialer::start() {
  asio::error_code ec;
  auto address = asio::ip::make_address(target_.host, ec);
  // A literal IP address skips the lookup and is dialed as the only candidate.
  if (!ec) return connect({{address, target_.port}}, 0, {});
  // getaddrinfo blocks: it runs on the blocking lane, never on a worker.
  Runtime::get().post_blocking([self = shared_from_this()] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(self->target_.host.c_str(), std::to_string(self->target_.port).c_str(), &hints, &res);
    std::vector<asio::ip::tcp::endpoint> addresses;
    std::string error;
    if (rc != 0) {
      error = std::string("dns error: failed to lookup address information: ") +
              (rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
    } else {
      for (addrinfo* a = res; a; a = a->ai_next) {
        asio::ip::tcp::endpoint ep;
        // ai_addrlen matches the address family, so the endpoint receives a complete sockaddr.
        std::memcpy(ep.data(), a->ai_addr, a->ai_addrlen);
        addresses.push_back(ep);
      }
      freeaddrinfo(res);
    }
    // The result goes back to the loop, because the dialer's state is only touched there.
    asio::post(self->loop_, [self, addresses = std::move(addresses), error = std::move(error)] {
      if (!error.empty()) return self->finish(nullptr, error);
      // If the lookup returned no addresses, connect reports this text right away.
      self->connect(addresses, 0, "dns error: no address found");
    });
  });
}

void Dialer::connect(std::vector<asio::ip::tcp::endpoint> addresses, std::size_t next, std::string last_error) {
  // Checked before each attempt, including the first one after the lookup returns.
  if (cancelled_) return finish(nullptr, "connect cancelled");
  if (next >= addresses.size()) return finish(nullptr, last_error);
  asio::ip::tcp::endpoint ep = addresses[next];
  // Each attempt gets a fresh socket, since a socket whose connect failed is not reused.
  socket_ = asio::ip::tcp::socket(loop_);
  socket_.async_connect(ep, [self = shared_from_this(), addresses = std::move(addresses), next](
                                const asio::error_code& ec) mutable {
    if (self->cancelled_) return self->finish(nullptr, "connect cancelled");
    // A failure moves on to the next address; only the text of the last failure is reported when
    // every address fails.
    if (ec) return self->connect(std::move(addresses), next + 1, "tcp connect error: " + os_text(ec));
    asio::error_code ignored;
    self->socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (self->target_.tls) return self->handshake();
    self->finish(std::make_shared<Connection>(self->loop_, std::move(self->socket_), nullptr, self->target_), {});
  });
}

void Dialer::handshake() {
  // From here on the TLS stream owns the socket, so cancel and finish reach it through tls_.
  tls_ = std::make_unique<Connection::TlsStream>(std::move(socket_), *tls_context_);
  if (!configure_tls_peer(tls_->native_handle(), target_.host))
    return finish(nullptr, "tls error: invalid server name");
  tls_->async_handshake(asio::ssl::stream_base::client, [self = shared_from_this()](const asio::error_code& ec) {
    if (self->cancelled_) return self->finish(nullptr, "connect cancelled");
    SSL* ssl = self->tls_->native_handle();
    if (ec) {
      // A failed certificate check takes priority, so its reason is reported rather than the
      // generic alert.
      long verify = SSL_get_verify_result(ssl);
      if (verify != X509_V_OK)
        return self->finish(nullptr, std::string("tls handshake error: certificate verify failed: ") +
                                         X509_verify_cert_error_string(verify));
      // A server that refuses every protocol offered has not negotiated
      // HTTP/2 either; say so rather than name the alert.
      if (ec.category() == asio::error::get_ssl_category() &&
          ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_TLSV1_ALERT_NO_APPLICATION_PROTOCOL)
        return self->finish(nullptr, "HTTP/2 was not negotiated.");
      return self->finish(nullptr, "tls handshake error: " + ec.message());
    }
    const unsigned char* alpn = nullptr;
    unsigned int alpn_len = 0;
    SSL_get0_alpn_selected(ssl, &alpn, &alpn_len);
    // The handshake can succeed with no ALPN or another protocol; only "h2" is accepted.
    if (alpn_len != 2 || std::memcmp(alpn, "h2", 2) != 0)
      return self->finish(nullptr, "HTTP/2 was not negotiated.");
    // Connection's constructor always takes a plain socket; with TLS set, with_stream only uses
    // tls_, so this socket stays unopened.
    asio::ip::tcp::socket placeholder(self->loop_);
    self->finish(std::make_shared<Connection>(self->loop_, std::move(placeholder), std::move(self->tls_), self->target_), {});
  });
}

void Dialer::finish(std::shared_ptr<Connection> c, std::string cause) {
  // done_ is cleared on the first result, so a late handler after cancel or success reports
  // nothing more.
  if (!done_) return;
  auto done = std::exchange(done_, nullptr);
  if (!c) {
    asio::error_code ignored;
    socket_.close(ignored);
    if (tls_) tls_->lowest_layer().close(ignored);
    return done(nullptr, std::move(cause));
  }
  // The connection counts as dialed only after its preface and SETTINGS are written; a failure
  // there is reported as a dial failure.
  c->start([c, done = std::move(done)](std::string error) {
    if (!error.empty()) return done(nullptr, std::move(error));
    done(c, {});
  });
}

void Dialer::cancel() {
  cancelled_ = true;
  asio::error_code ignored;
  // Cancelling pending operations makes their handlers run soon, see cancelled_ and report
  // "connect cancelled".
  socket_.cancel(ignored);
  if (tls_) tls_->lowest_layer().cancel(ignored);
}

}  // namespace vhc::client
