// One HTTP/2 connection (clear text or TLS) driven by nghttp2 on one worker
// loop, and the dialer that makes it: resolve, TCP, TLS with ALPN checked,
// preface and SETTINGS sent.  Every member runs on the connection's loop.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nghttp2/nghttp2.h>

#include "client/call.hpp"
#include "client/endpoint.hpp"

namespace vhc::client {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using TlsStream = asio::ssl::stream<asio::ip::tcp::socket>;

  Connection(asio::io_context& loop, asio::ip::tcp::socket socket, std::unique_ptr<TlsStream> tls,
             Target target);
  ~Connection();

  // Sends the preface and SETTINGS; `ready` gets an empty text once written,
  // or the failure's cause text.
  void start(std::function<void(std::string)> ready);
  // False once the connection is lost or the server sent GOAWAY: new calls
  // go to a new connection.
  bool accepting() const { return accepting_; }
  void submit(const std::shared_ptr<Call>& call);
  // Ends every stream and the connection.
  void close();

 private:
  friend struct SessionCallbacks;

  template <class F>
  void with_stream(F&& f) {
    if (tls_) f(*tls_);
    else f(socket_);
  }
  void read();
  void schedule_flush();
  void flush();
  void lost(const std::string& why);
  void reset_stream(Call& call, std::uint32_t code);

  asio::io_context& loop_;
  asio::ip::tcp::socket socket_;
  std::unique_ptr<TlsStream> tls_;
  Target target_;
  nghttp2_session* session_ = nullptr;
  std::unordered_map<std::int32_t, std::shared_ptr<Call>> streams_;
  std::vector<char> read_buffer_;
  std::string write_buffer_;
  bool writing_ = false;
  bool flush_scheduled_ = false;
  bool accepting_ = true;
  bool closed_ = false;
  std::function<void(std::string)> ready_;
};

// Makes a connection to a target; the result arrives on `loop`.
class Dialer : public std::enable_shared_from_this<Dialer> {
 public:
  using Done = std::function<void(std::shared_ptr<Connection>, std::string cause)>;

  Dialer(asio::io_context& loop, Target target, std::shared_ptr<asio::ssl::context> tls, Done done);
  void start();
  // Ends the attempt; `done` then reports a cancelled attempt.
  void cancel();

 private:
  void connect(std::vector<asio::ip::tcp::endpoint> addresses, std::size_t next, std::string last_error);
  void handshake();
  void finish(std::shared_ptr<Connection> c, std::string cause);

  asio::io_context& loop_;
  Target target_;
  std::shared_ptr<asio::ssl::context> tls_context_;
  asio::ip::tcp::socket socket_;
  std::unique_ptr<Connection::TlsStream> tls_;
  Done done_;
  bool cancelled_ = false;
};

}  // namespace vhc::client
