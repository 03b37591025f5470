#include "client/call.hpp"

#include "client/metrics.hpp"

namespace vhc::client {

namespace {

constexpr std::string_view kPath = "/vantrel.harness.v1.HarnessService/Adjudicates";

Status status_from(const std::string& code, const std::optional<std::string>& message) {
  return {parse_grpc_status(code), message ? decode_grpc_message(*message) : std::string(), {}};
}

// The reason a server's RST_STREAM gives, as the status of the call.
Status status_from_reset(std::uint32_t code) {
  static constexpr const char* kNames[] = {
      "not a result of an error", "unspecific protocol error detected", "unexpected internal error encountered",
      "flow-control protocol violated", "settings ACK not received in timely manner",
      "received frame when stream half-closed", "frame with invalid size",
      "refused stream before processing any application logic", "stream no longer needed",
      "unable to maintain the header compression context", "connection established in response to a CONNECT request was reset or abnormally closed",
      "detected excessive load generating behavior", "security properties do not meet minimum requirements",
      "endpoint requires HTTP/1.1",
  };
  Code c;
  switch (code) {
    case 0x7: c = Code::Unavailable; break;       // REFUSED_STREAM
    case 0x8: c = Code::Cancelled; break;         // CANCEL
    case 0xb: c = Code::ResourceExhausted; break; // ENHANCE_YOUR_CALM
    case 0xc: c = Code::PermissionDenied; break;  // INADEQUATE_SECURITY
    default: c = Code::Internal;
  }
  std::string reason = code < std::size(kNames) ? kNames[code] : "unknown error code " + std::to_string(code);
  return {c, "stream error received: " + reason, {}};
}

}  // namespace

Call::Call(asio::io_context& loop, std::string framed_request, std::uint32_t deadline,
           CallCallback callback)
    : request(std::move(framed_request)),
      deadline_ms(deadline),
      deadline_timer(loop),
      callback_(std::move(callback)) {}

void Call::complete(CallResult result, Failure failure) {
  if (done_) return;
  done_ = true;
  deadline_timer.cancel();
  if (on_abandon) std::exchange(on_abandon, nullptr)();
  if (recorded) {
    auto [service, method] = rpc_names(kPath);
    std::int64_t code = failure == Failure::Transport ? static_cast<std::int64_t>(Code::Unavailable)
                        : result.response                 ? 0
                                                          : static_cast<std::int64_t>(result.status.code);
    record_rpc(service, method, code, start);
  }
  auto callback = std::move(callback_);
  callback_ = nullptr;
  if (callback) callback(std::move(result));
  keep_alive.reset();
}

void Call::on_header(std::string_view name, std::string_view value, bool trailers) {
  if (!trailers && name == ":status") {
    int n = 0;
    for (char c : value) n = n * 10 + (c - '0');
    http_status_ = n;
  } else if (name == "grpc-status") {
    (trailers ? trailer_status_ : head_status_) = std::string(value);
  } else if (name == "grpc-message") {
    (trailers ? trailer_message_ : head_message_) = std::string(value);
  }
}

Status Call::on_head() {
  if (done_ || !head_status_) return {};
  return status_from(*head_status_, head_message_);
}

Status Call::on_data(std::string_view data) {
  if (done_) return {};
  // A non-200 head without grpc-status is not a gRPC response (a proxy's
  // error page, say): its body is not framed, and the call ends with the
  // status its HTTP status maps to, unless trailers bring one.
  if (http_status_ != 200 && !head_status_) return {};
  Status s = deframer_.feed(data, http_status_);
  if (!s.ok()) return s;
  // The first message is the result, decoded as soon as it is complete;
  // later ones are only checked as frames.
  auto& messages = deframer_.messages();
  if (!messages.empty() && !response_) {
    auto decoded = wire::decode_response(messages.front());
    if (!decoded.response) {
      messages.clear();
      return decoded.status;
    }
    response_ = std::move(decoded.response);
  }
  messages.clear();
  return {};
}

void Call::on_close(std::uint32_t reset_code, bool connection_lost) {
  if (done_) return;
  // A head with a failing status has ended the call already (on_head).
  if (connection_lost) return fail({Code::Unavailable, "connection lost before the response completed", {}}, Failure::Transport);
  if (reset_code != 0) return fail(status_from_reset(reset_code), Failure::Transport);
  // An OK status in the head still leaves the trailers theirs to give.
  if (trailer_status_) {
    Status s = status_from(*trailer_status_, trailer_message_);
    if (!s.ok()) return fail(std::move(s), Failure::None);
  } else if (!head_status_ && http_status_ != 200) {
    return fail(status_from_http(http_status_), Failure::None);
  }
  if (deframer_.partial()) return fail({Code::Internal, "Unexpected EOF decoding stream.", {}}, Failure::None);
  if (!response_) return fail({Code::Internal, "Missing response message.", {}}, Failure::None);
  complete({std::move(response_), {}}, Failure::None);
}

}  // namespace vhc::client
