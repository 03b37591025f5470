/*
 * Renders the client's two error kinds as user-facing text and maps a ClientError onto the
 * caller-facing RpcError classification. Local failures map by their kind; an Rpc failure is
 * classified by its status code through kind_for and keeps the status message.
 */
#include "client/errors.hpp"

namespace vhc::client {

std::string ClientError::text() const {
  switch (kind_) {
    case Kind::Configuration: return "configuration error: " + message_;
    case Kind::TransportSetup: return "transport setup failed: " + message_;
    case Kind::AuthenticationSetup: return "authentication setup failed: " + message_;
    case Kind::Decode: return "decode error: " + message_;
    case Kind::Rpc: return status_text(status_);
  }
  // Reached only for a kind value outside the listed enumerators.
  return message_;
}

std::string RpcError::text() const {
  // One prefix per RpcError::Kind in declaration order, because the kind's integer value is the
  // index: NotFound is 5, which gives "not found: ".
  static constexpr const char* kPrefix[] = {
      "harness unavailable: ", "harness deadline exceeded: ", "unauthenticated: ",
      "permission denied: ",   "invalid request: ",           "not found: ",
      "already exists: ",      "decode error: ",              "server error: ",
  };
  return kPrefix[static_cast<int>(kind)] + message;
}

namespace {

RpcError::Kind kind_for(Code code) {
  using K = RpcError::Kind;
  switch (code) {
    case Code::Cancelled:
    // A cancelled call is reported the same way as a missed deadline.
    case Code::DeadlineExceeded: return K::DeadlineExceeded;
    case Code::InvalidArgument: return K::InvalidRequest;
    case Code::NotFound: return K::NotFound;
    case Code::AlreadyExists: return K::AlreadyExists;
    case Code::PermissionDenied: return K::PermissionDenied;
    case Code::Unavailable: return K::Unavailable;
    case Code::Unauthenticated: return K::Unauthenticated;
    // Any code not listed above, OK included, is classified as a server error.
    default: return K::Server;
  }
}

}  // namespace

RpcError to_rpc_error(ClientError error) {
  using K = ClientError::Kind;
  switch (error.kind()) {
    case K::Configuration: return {RpcError::Kind::Server, error.message()};
    case K::TransportSetup: return {RpcError::Kind::Unavailable, error.message()};
    case K::AuthenticationSetup: return {RpcError::Kind::Unauthenticated, error.message()};
    case K::Decode: return {RpcError::Kind::Decode, error.message()};
    case K::Rpc: return {kind_for(error.status().code), error.status().message};
  }
  return {RpcError::Kind::Server, error.message()};
}

std::string validation_error_text(std::string_view message) {
  std::string out = "validation error: ";
  out += message;
  return out;
}

}  // namespace vhc::client
