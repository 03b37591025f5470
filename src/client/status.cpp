/*
 * Reads a gRPC status from response values into the client's Status and renders it as text for
 * error messages. parse_grpc_status and decode_grpc_message read the grpc-status and grpc-message
 * values. status_from_http stands in when no grpc-status was received. http_status_line formats
 * the HTTP status for the same texts.
 */
#include "client/status.hpp"

#include "config/utf8.hpp"
#include "text/escape.hpp"

namespace vhc::client {

std::string_view code_description(Code code) {
  // Every enumerator has a case. The return after the switch catches a Code cast from an integer
  // outside 0..16.
  switch (code) {
    case Code::Ok: return "The operation completed successfully";
    case Code::Cancelled: return "The operation was cancelled";
    case Code::Unknown: return "Unknown error";
    case Code::InvalidArgument: return "Client specified an invalid argument";
    case Code::DeadlineExceeded: return "Deadline expired before operation could complete";
    case Code::NotFound: return "Some requested entity was not found";
    case Code::AlreadyExists: return "Some entity that we attempted to create already exists";
    case Code::PermissionDenied:
      return "The caller does not have permission to execute the specified operation";
    case Code::ResourceExhausted: return "Some resource has been exhausted";
    case Code::FailedPrecondition:
      return "The system is not in a state required for the operation's execution";
    case Code::Aborted: return "The operation was aborted";
    case Code::OutOfRange: return "Operation was attempted past the valid range";
    case Code::Unimplemented: return "Operation is not implemented or not supported";
    case Code::Internal: return "Internal error";
    case Code::Unavailable: return "The service is currently unavailable";
    case Code::DataLoss: return "Unrecoverable data loss or corruption";
    case Code::Unauthenticated: return "The request does not have valid authentication credentials";
  }
  return "Unknown error";
}

// For {Unavailable, "", no source} the result is only "code: 'The service is currently
// unavailable'". The message and source parts are added when present.
std::string status_text(const Status& status) {
  std::string out = "code: '";
  out += code_description(status.code);
  out += '\'';
  if (!status.message.empty()) {
    out += ", message: ";
    text::append_quoted(out, status.message);
  }
  if (status.source) {
    out += ", source: ";
    out += *status.source;
  }
  return out;
}

Code parse_grpc_status(std::string_view v) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A single digit maps directly. Two characters are accepted only as 10..16, so "16" gives
  // Unauthenticated (10 + 6), while "17", "01", "+1" or an empty value give Unknown.
  if (v.size() == 1 && digit(v[0])) return static_cast<Code>(v[0] - '0');
  if (v.size() == 2 && v[0] == '1' && v[1] >= '0' && v[1] <= '6')
    return static_cast<Code>(10 + (v[1] - '0'));
  return Code::Unknown;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string decode_grpc_message(std::string_view value) {
  std::string raw;
  raw.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    int hi, lo;
    // A percent sign starts an escape only when two hex digits follow, so "%4" at the end or "%zz"
    // is copied as is. "%41" gives 4*16+1 = 65, the byte 'A'.
    if (value[i] == '%' && i + 2 < value.size() && (hi = hex_value(value[i + 1])) >= 0 &&
        (lo = hex_value(value[i + 2])) >= 0) {
      raw.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      raw.push_back(value[i]);
    }
  }
  // Decoded escapes can form arbitrary bytes, so the result is passed through display_utf8 before
  // it is returned.
  return config::display_utf8(raw);
}

Status status_from_http(int http_status) {
  Code code;
  switch (http_status) {
    // Only these codes are mapped: 400 becomes Internal, 404 becomes Unimplemented, and 429 and
    // 502..504 become Unavailable. Any other code, 200 included, becomes Unknown.
    case 400: code = Code::Internal; break;
    case 401: code = Code::Unauthenticated; break;
    case 403: code = Code::PermissionDenied; break;
    case 404: code = Code::Unimplemented; break;
    case 429: case 502: case 503: case 504: code = Code::Unavailable; break;
    default: code = Code::Unknown;
  }
  return {code, "grpc-status header missing, mapped from HTTP status code " + std::to_string(http_status), {}};
}

std::string http_status_line(int http_status) {
  static constexpr struct { int code; const char* reason; } kReasons[] = {
      {200, "OK"}, {201, "Created"}, {204, "No Content"}, {301, "Moved Permanently"},
      {302, "Found"}, {304, "Not Modified"}, {400, "Bad Request"}, {401, "Unauthorized"},
      {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
      {408, "Request Timeout"}, {413, "Payload Too Large"}, {415, "Unsupported Media Type"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
  };
  std::string out = std::to_string(http_status);
  // A code not in the table comes back as the bare number, so 418 gives "418".
  for (const auto& r : kReasons) {
    if (r.code == http_status) {
      out += ' ';
      out += r.reason;
      break;
    }
  }
  return out;
}

}  // namespace vhc::client
