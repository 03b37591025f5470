// Status texts, the error kinds and their mapping, the deadline variable.
#include <gtest/gtest.h>

#include "client/deadline.hpp"
#include "client/errors.hpp"

namespace vhc::client {
namespace {

TEST(Status, Text) {
  // An empty message drops the message part entirely.
  EXPECT_EQ(status_text({Code::Unauthenticated, "no", {}}),
            "code: 'The request does not have valid authentication credentials', message: \"no\"");
  EXPECT_EQ(status_text({Code::Unauthenticated, "", {}}),
            "code: 'The request does not have valid authentication credentials'");
  // Quotes and newlines are escaped inside the quoted message, and the source follows it unquoted.
  EXPECT_EQ(status_text({Code::Unavailable, "a\"b\n", std::string("tcp connect error")}),
            "code: 'The service is currently unavailable', message: \"a\\\"b\\n\", source: tcp connect error");
}

TEST(Status, GrpcStatusAndMessageHeaders) {
  EXPECT_EQ(parse_grpc_status("0"), Code::Ok);
  EXPECT_EQ(parse_grpc_status("16"), Code::Unauthenticated);
  // Only canonical decimals from 0 to 16 are accepted; a leading zero, 17, a sign, letters, an
  // empty string or a leading space all give Unknown.
  for (const char* bad : {"017", "17", "-3", "abc", "", " 1"})
    EXPECT_EQ(parse_grpc_status(bad), Code::Unknown) << bad;
  // Percent escapes are decoded, while an invalid escape ("%zz") or a trailing "%" is kept as
  // written.
  EXPECT_EQ(decode_grpc_message("a%20b%25%zz%"), "a b%%zz%");
  // Decoded bytes that do not form valid UTF-8 become the UTF-8 replacement character, and a valid
  // sequence passes through unchanged.
  EXPECT_EQ(decode_grpc_message("%C3%A9%FF"), "\xC3\xA9\xEF\xBF\xBD");
}

TEST(Status, HttpMapping) {
  // 500 and 302 have no mapping and fall back to Unknown; 429 and 502 to 504 all count as
  // Unavailable.
  const std::pair<int, Code> cases[] = {{400, Code::Internal},      {401, Code::Unauthenticated},
                                        {403, Code::PermissionDenied}, {404, Code::Unimplemented},
                                        {429, Code::Unavailable},   {502, Code::Unavailable},
                                        {503, Code::Unavailable},   {504, Code::Unavailable},
                                        {500, Code::Unknown},       {302, Code::Unknown}};
  for (auto [http, code] : cases) {
    Status s = status_from_http(http);
    EXPECT_EQ(s.code, code) << http;
    // Only the number changes in the message, whatever the mapped code.
    EXPECT_EQ(s.message, "grpc-status header missing, mapped from HTTP status code " + std::to_string(http));
  }
}

TEST(Errors, TextsAndMapping) {
  // Each error is paired with its own text and with the text of its to_rpc_error form: Cancelled
  // reads as a deadline error, Ok and configuration errors as server errors, and an empty
  // Unavailable message leaves a trailing space.
  struct Case {
    ClientError error;
    const char* client_text;
    const char* rpc_text;
  } cases[] = {
      {ClientError::configuration("c"), "configuration error: c", "server error: c"},
      {ClientError::transport_setup("t"), "transport setup failed: t", "harness unavailable: t"},
      {ClientError::authentication_setup("a"), "authentication setup failed: a", "unauthenticated: a"},
      {ClientError::decode("Empty adjudicates response"), "decode error: Empty adjudicates response",
       "decode error: Empty adjudicates response"},
      {ClientError::rpc({Code::Unavailable, "", {}}), "code: 'The service is currently unavailable'",
       "harness unavailable: "},
      {ClientError::rpc({Code::Cancelled, "Timeout expired", {}}),
       "code: 'The operation was cancelled', message: \"Timeout expired\"",
       "harness deadline exceeded: Timeout expired"},
      {ClientError::rpc({Code::Ok, "x", {}}), "code: 'The operation completed successfully', message: \"x\"",
       "server error: x"},
      {ClientError::rpc({Code::Unauthenticated, "expired", std::string("src")}),
       "code: 'The request does not have valid authentication credentials', message: \"expired\", source: src",
       "unauthenticated: expired"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.client_text);
    EXPECT_EQ(to_rpc_error(c.error).text(), c.rpc_text);
  }
  const std::pair<Code, RpcError::Kind> codes[] = {
      {Code::DeadlineExceeded, RpcError::Kind::DeadlineExceeded},
      {Code::InvalidArgument, RpcError::Kind::InvalidRequest},
      {Code::NotFound, RpcError::Kind::NotFound},
      {Code::AlreadyExists, RpcError::Kind::AlreadyExists},
      {Code::PermissionDenied, RpcError::Kind::PermissionDenied},
      {Code::ResourceExhausted, RpcError::Kind::Server},
      {Code::Internal, RpcError::Kind::Server},
      {Code::DataLoss, RpcError::Kind::Server},
      {Code::Unknown, RpcError::Kind::Server},
  };
  // Several server-side codes fall together into Server.
  for (auto [code, kind] : codes) EXPECT_EQ(to_rpc_error(ClientError::rpc({code, "", {}})).kind, kind);
}

TEST(Deadline, VariableValues) {
  // Whole milliseconds from 1 to 7000 are accepted, with one optional '+' and surrounding
  // whitespace, including the multi-byte space and the tab around 42; 0, values above 7000,
  // decimals, inner spaces, a doubled sign, overflow and invalid UTF-8 give 7000.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {" +250 ", 250}, {"99", 99},   {"100", 100}, {"7000", 7000}, {"1", 1},
      {"0", 7000},     {"7001", 7000}, {"-5", 7000}, {"5.0", 7000}, {"1 0", 7000},
      {"+", 7000},     {"abc", 7000}, {"", 7000},   {"++5", 7000},
      {"1234567890123456789012345", 7000}, {"\xe2\x80\x83" "42\t", 42}, {"\xff", 7000},
  };
  for (auto [text, ms] : cases) EXPECT_EQ(resolve_deadline_ms(std::string_view(text)), ms) << text;
  EXPECT_EQ(resolve_deadline_ms(std::nullopt), 7000u);
}

TEST(Deadline, GrpcTimeoutText) {
  // The unit keeps the number within eight digits: 99 ms is 99000000 ns, but 100 ms would need
  // nine digits in nanoseconds, so it is written in microseconds, and 200000 ms would need nine in
  // microseconds, so it is written in milliseconds.
  EXPECT_EQ(grpc_timeout_text(1), "1000000n");
  EXPECT_EQ(grpc_timeout_text(99), "99000000n");
  EXPECT_EQ(grpc_timeout_text(100), "100000u");
  EXPECT_EQ(grpc_timeout_text(250), "250000u");
  EXPECT_EQ(grpc_timeout_text(7000), "7000000u");
  EXPECT_EQ(grpc_timeout_text(200000), "200000m");
}

}  // namespace
}  // namespace vhc::client
