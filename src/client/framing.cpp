/*
 * Builds and parses gRPC length-prefixed frames. frame_request encodes after a five-byte
 * placeholder and then fills in the length. Deframer is an incremental state machine: it collects
 * the five prefix bytes, possibly across several feeds, then the body, and moves each completed
 * body into messages(). Its first error is kept and returned for every later feed.
 */
#include "client/framing.hpp"

#include <algorithm>

namespace vhc::client {

namespace {

std::string too_large(const char* direction, std::size_t found, std::size_t limit) {
  return std::string("Error, ") + direction + " message length too large: found " +
         std::to_string(found) + " bytes, the limit is: " + std::to_string(limit) + " bytes";
}

}  // namespace

Status frame_request(const wire::AdjudicatesRequest& request, std::string& out, std::size_t limit) {
  // The zero flag byte stays as written; the encoded message is appended after the five prefix
  // bytes.
  out.assign(5, '\0');
  wire::encode(request, out);
  std::size_t n = out.size() - 5;
  // A message of exactly the limit is accepted.
  if (n > limit) {
    out.clear();
    // Releases the buffer, so a rejected oversized encoding holds no memory.
    out.shrink_to_fit();
    return {Code::OutOfRange, too_large("encoded", n, limit), {}};
  }
  // Big-endian length: 300 bytes is 0x0000012C, written as 00 00 01 2C.
  out[1] = static_cast<char>(n >> 24);
  out[2] = static_cast<char>(n >> 16);
  out[3] = static_cast<char>(n >> 8);
  out[4] = static_cast<char>(n);
  return {};
}

Status Deframer::feed(std::string_view data, int http_status) {
  if (!failed_.ok()) return failed_;
  while (!data.empty()) {
    if (!have_prefix_) {
      std::size_t take = std::min<std::size_t>(5 - buffer_.size(), data.size());
      buffer_.append(data.substr(0, take));
      data.remove_prefix(take);
      if (buffer_.size() < 5) break;
      auto flag = static_cast<std::uint8_t>(buffer_[0]);
      std::uint32_t len = 0;
      for (int i = 1; i < 5; ++i) len = (len << 8) | static_cast<std::uint8_t>(buffer_[i]);
      if (flag == 1) {
        failed_ = {Code::Internal,
                   "protocol error: received message with compressed-flag but no grpc-encoding "
                   "was specified",
                   {}};
      } else if (flag != 0) {
        failed_ = {Code::Internal,
                   "protocol error: received message with invalid compression flag: " +
                       std::to_string(flag) +
                       " (valid flags are 0 and 1) while receiving response with status: " +
                       http_status_line(http_status),
                   {}};
      } else if (len > limit_) {
        // The limit is checked from the prefix alone, before any body byte is buffered.
        failed_ = {Code::OutOfRange, too_large("decoded", len, limit_), {}};
      }
      if (!failed_.ok()) {
        buffer_.clear();
        return failed_;
      }
      buffer_.clear();
      buffer_.reserve(len);
      expected_ = len;
      have_prefix_ = true;
    }
    std::size_t take = std::min(expected_ - buffer_.size(), data.size());
    buffer_.append(data.substr(0, take));
    data.remove_prefix(take);
    // A zero-length message completes here right after its prefix, even when no data is left.
    if (buffer_.size() == expected_) {
      messages_.push_back(std::move(buffer_));
      buffer_.clear();
      have_prefix_ = false;
    }
  }
  return {};
}

}  // namespace vhc::client
