// gRPC length-prefixed messages: a flag byte (the client never compresses),
// a 4-byte big-endian length, the message.  Both directions are limited to
// 16 MiB, checked before anything is sent or buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/status.hpp"
#include "client/wire.hpp"

namespace vhc::client {

// The framed request in `out` (replacing its contents), or OUT_OF_RANGE when
// the message exceeds the limit; `out` is then left empty.
Status frame_request(const wire::AdjudicatesRequest& request, std::string& out,
                     std::size_t limit = wire::kMaxMessageSize);

// Collects the DATA of a response into messages.  A bad prefix fails at once,
// before the message body is waited for.
class Deframer {
 public:
  explicit Deframer(std::size_t limit = wire::kMaxMessageSize) : limit_(limit) {}

  // `http_status` names the response in the invalid-flag text.  On failure
  // the deframer keeps failing with the same status.
  Status feed(std::string_view data, int http_status);

  // Complete messages, oldest first.
  std::vector<std::string>& messages() { return messages_; }
  // True while part of a message is still awaited.
  bool partial() const { return have_prefix_ || !buffer_.empty(); }

 private:
  std::size_t limit_;
  std::string buffer_;
  std::size_t expected_ = 0;  // body length once the prefix is read
  bool have_prefix_ = false;
  std::vector<std::string> messages_;
  Status failed_;
};

}  // namespace vhc::client
