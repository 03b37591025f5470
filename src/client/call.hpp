// One unary call from start to completion: its request, its deadline, what
// the response brings, and the one completion.  Lives on its connection's
// worker thread; only `cancel` comes from other threads, through a post.
#pragma once

#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/framing.hpp"
#include "client/metadata.hpp"
#include "client/status.hpp"
#include "client/wire.hpp"

namespace vhc::client {

struct CallResult {
  std::optional<wire::AdjudicatesResponse> response;  // set on success
  Status status;                                      // the failure otherwise
};
using CallCallback = std::function<void(CallResult)>;

class Channel;

class Call {
 public:
  Call(asio::io_context& loop, std::string framed_request, std::uint32_t deadline_ms,
       CallCallback callback);

  // How the call ended, for the metrics record: transport failures (no
  // connection, a broken stream, the deadline) count as UNAVAILABLE.
  enum class Failure { None, Transport };

  bool done() const { return done_; }
  void complete(CallResult result, Failure failure);
  void fail(Status status, Failure failure) { complete({std::nullopt, std::move(status)}, failure); }

  // Response events, in arrival order.
  void on_header(std::string_view name, std::string_view value, bool trailers);
  // The response head is complete.  Returns the failure its "grpc-status"
  // carries; the caller then fails the call, which resets the stream, so
  // nothing after such a head is read.
  Status on_head();
  // Returns a failure status when the body cannot be used; the caller then
  // resets the stream.
  Status on_data(std::string_view data);
  // The stream ended; `reset_code` is the HTTP/2 error code when it was reset.
  void on_close(std::uint32_t reset_code, bool connection_lost);

  // Set by the trace layer: recorded at completion unless the caller cancels.
  bool recorded = false;
  std::chrono::steady_clock::time_point start;

  std::string request;  // the framed message
  Metadata metadata;
  std::uint32_t deadline_ms;
  std::int32_t stream_id = -1;
  std::size_t sent = 0;  // bytes of `request` handed to the stream
  asio::steady_timer deadline_timer;
  // Run once when the call completes, before the callback (resets the stream).
  std::function<void()> on_abandon;
  // Holds the client while the call runs.
  std::shared_ptr<void> keep_alive;

 private:
  CallCallback callback_;
  bool done_ = false;
  int http_status_ = 0;
  std::optional<std::string> head_status_, head_message_, trailer_status_, trailer_message_;
  Deframer deframer_;
  std::optional<wire::AdjudicatesResponse> response_;
};

}  // namespace vhc::client
