// gRPC statuses: the codes, their descriptions, the text a failed call shows,
// and the readings of the status that a response carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vhc::client {

enum class Code : std::int32_t {
  Ok = 0,
  Cancelled = 1,
  Unknown = 2,
  InvalidArgument = 3,
  DeadlineExceeded = 4,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  ResourceExhausted = 8,
  FailedPrecondition = 9,
  Aborted = 10,
  OutOfRange = 11,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
  DataLoss = 15,
  Unauthenticated = 16,
};

struct Status {
  Code code = Code::Ok;
  std::string message;
  // The transport failure behind the status, when there is one.
  std::optional<std::string> source;

  bool ok() const { return code == Code::Ok; }
  friend bool operator==(const Status&, const Status&) = default;
};

std::string_view code_description(Code code);

// "code: '<description>'" + ", message: \"…\"" when the message is not empty
// + ", source: …" when a source is held.
std::string status_text(const Status& status);

// The call's status from a "grpc-status" value: exactly "0".."16", anything
// else is Unknown.
Code parse_grpc_status(std::string_view value);

// "grpc-message" is percent-encoded; bytes that do not form UTF-8 afterwards
// become U+FFFD.
std::string decode_grpc_message(std::string_view value);

// The status of a response whose head and trailers carry no "grpc-status".
Status status_from_http(int http_status);

// "200 OK": the HTTP status with its reason phrase, for error texts.
std::string http_status_line(int http_status);

}  // namespace vhc::client
