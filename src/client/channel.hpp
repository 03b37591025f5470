// The channel of one client: its current connection, a new one when that is
// lost or the server sent GOAWAY, and the calls waiting for it.  Each call
// passes the trace layer (trace context, then the interceptor, then the
// start instant) before it becomes a stream.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ssl/context.hpp>
#include <deque>
#include <memory>
#include <string>

#include "client/call.hpp"
#include "client/connection.hpp"
#include "client/endpoint.hpp"
#include "client/interceptor.hpp"

namespace vhc::client {

class Channel : public std::enable_shared_from_this<Channel> {
 public:
  Channel(asio::io_context& loop, std::string endpoint, Target target,
          std::shared_ptr<asio::ssl::context> tls);
  ~Channel();

  asio::io_context& loop() { return loop_; }
  const std::string& endpoint() const { return endpoint_; }

  // On the loop: the connection made by connect.
  void adopt(std::shared_ptr<Connection> connection);
  // On the loop: dials a connection; `done` gets null and the cause text on
  // failure.
  std::shared_ptr<Dialer> dial(Dialer::Done done);
  // On the loop.
  void run(std::shared_ptr<Call> call, std::shared_ptr<Interceptor> interceptor);

  // "Failed to connect to '{}': transport error: {cause}".
  std::string connect_text(const std::string& cause) const;

 private:
  void intercepted(const std::shared_ptr<Call>& call, std::optional<Status> refusal);
  void send(const std::shared_ptr<Call>& call);
  void reconnect();

  asio::io_context& loop_;
  std::string endpoint_;
  Target target_;
  std::shared_ptr<asio::ssl::context> tls_;
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<Dialer> dialing_;
  std::deque<std::shared_ptr<Call>> waiting_;
};

}  // namespace vhc::client
