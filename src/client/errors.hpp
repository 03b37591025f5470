// The client's error kinds and the one mapping between them: connecting and
// adjudicating fail with a ClientError; `adjudicate` shows it as an RpcError.
#pragma once

#include <string>
#include <variant>

#include "client/status.hpp"

namespace vhc::client {

class ClientError {
 public:
  enum class Kind { Configuration, TransportSetup, AuthenticationSetup, Decode, Rpc };

  static ClientError configuration(std::string m) { return {Kind::Configuration, std::move(m)}; }
  static ClientError transport_setup(std::string m) { return {Kind::TransportSetup, std::move(m)}; }
  static ClientError authentication_setup(std::string m) {
    return {Kind::AuthenticationSetup, std::move(m)};
  }
  static ClientError decode(std::string m) { return {Kind::Decode, std::move(m)}; }
  static ClientError rpc(Status s) { return ClientError(std::move(s)); }

  Kind kind() const { return kind_; }
  // The message of the first four kinds; the status message for Rpc.
  const std::string& message() const { return kind_ == Kind::Rpc ? status_.message : message_; }
  const Status& status() const { return status_; }

  std::string text() const;

 private:
  ClientError(Kind k, std::string m) : kind_(k), message_(std::move(m)) {}
  explicit ClientError(Status s) : kind_(Kind::Rpc), status_(std::move(s)) {}

  Kind kind_;
  std::string message_;
  Status status_;
};

// The caller-facing classification that `adjudicate` reports.
struct RpcError {
  enum class Kind {
    Unavailable,
    DeadlineExceeded,
    Unauthenticated,
    PermissionDenied,
    InvalidRequest,
    NotFound,
    AlreadyExists,
    Decode,
    Server,
  };
  Kind kind;
  std::string message;

  std::string text() const;
};

RpcError to_rpc_error(ClientError error);

// "validation error: {}": the detail inside an undecodable adjudication.
std::string validation_error_text(std::string_view message);

}  // namespace vhc::client
