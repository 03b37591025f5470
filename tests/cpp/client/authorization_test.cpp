// The authorization modes as the server sees them, and their setup texts.
#include <gtest/gtest.h>

#include "client/authorization.hpp"
#include "json/text.hpp"
#include "transport_fixture.hpp"

namespace vhc::client {
namespace {

// An identity token source that counts its fetches and records the audience it was asked for. It
// then either returns its fixed token or throws IdentityTokenError("offline").
class FakeIdentity final : public config::IdentityTokenSource {
 public:
  explicit FakeIdentity(std::string token, bool fail = false) : token_(std::move(token)), fail_(fail) {}
  std::string fetch(const std::string& audience) override {
    ++fetches;
    audience_seen = audience;
    if (fail_) throw config::IdentityTokenError("offline");
    return token_;
  }
  int fetches = 0;
  std::string audience_seen;

 private:
  std::string token_;
  bool fail_;
};

// Connects with the authorization mode that choose_authorization picks from the endpoint, API
// token, optional IAP token and identity source. The result is a client or the ClientError of a
// failed setup.
std::variant<HarnessGrpcClient::Ptr, ClientError> connect_with(const std::string& endpoint, std::string token,
                                                               std::optional<std::string> iap,
                                                               std::shared_ptr<FakeIdentity> source) {
  HarnessGrpcClient::ConnectOptions o;
  o.endpoint = endpoint;
  o.choose_auth = choose_authorization(endpoint, std::move(token), std::move(iap), std::move(source));
  return HarnessGrpcClient::connect_blocking(std::move(o));
}

TEST(Authorization, SetupFailuresNameTheirMode) {
  testing::Peer peer("tools/h2_peer/h2_peer.py");
  // One failing source is shared by every case, so the fetch count checked afterwards covers them
  // all.
  auto source = std::make_shared<FakeIdentity>("id-token", /*fail=*/true);
  // A bearer token with a line feed fails bearer setup. An IAP token with a line feed fails IAP
  // setup. A ".run.app" endpoint with no IAP token fetches an identity token, which fails here.
  // Each text names its mode.
  const struct {
    std::string endpoint, token;
    std::optional<std::string> iap;
    std::string text;
  } cases[] = {
      {peer.endpoint(), "line\nfeed", std::nullopt,
       "authentication setup failed: Auth interceptor setup failed: code: 'Internal error', message: \"Invalid "
       "bearer token value\""},
      {peer.endpoint(), "bad\x01", std::string("iap\n"),
       "authentication setup failed: IAP auth setup failed: code: 'Internal error', message: \"Invalid IAP "
       "token value\""},
      {peer.endpoint() + "/x.run.app", "tok", std::nullopt,
       "authentication setup failed: Cloud Run auth setup failed: code: 'The service is currently "
       "unavailable', message: \"Failed to fetch Cloud Run identity token: offline\""},
  };
  for (const auto& c : cases) {
    auto r = connect_with(c.endpoint, c.token, c.iap, source);
    ASSERT_TRUE(std::holds_alternative<ClientError>(r)) << c.endpoint;
    EXPECT_EQ(std::get<ClientError>(r).text(), c.text);
  }
  // Only the Cloud Run case fetched, and it asked for the whole endpoint as its audience.
  EXPECT_EQ(source->fetches, 1);
  EXPECT_EQ(source->audience_seen, peer.endpoint() + "/x.run.app");

  // A Cloud Run endpoint with an IAP token uses the IAP mode: no fetch.
  auto r = connect_with(peer.endpoint() + "/x.run.app", "tok", std::string("iap"), source);
  EXPECT_TRUE(std::holds_alternative<HarnessGrpcClient::Ptr>(r));
  EXPECT_EQ(source->fetches, 1);
}

TEST(Authorization, CredentialsReachTheServer) {
  testing::Peer server("tools/harness_server/harness_server.py", {"--echo"});
  auto source = std::make_shared<FakeIdentity>("id-token");
  // Expected headers per mode, as the echo server saw them. Plain mode sends the API token as the
  // bearer and an empty x-api-key. IAP and Cloud Run modes put their own token in authorization
  // and the API token in x-api-key.
  const struct {
    std::string endpoint;
    std::optional<std::string> iap;
    const char* authorization;
    const char* api_key;
  } cases[] = {
      {server.endpoint(), std::nullopt, "Bearer api-token", ""},
      {server.endpoint(), std::string("iap-token"), "Bearer iap-token", "api-token"},
      {server.endpoint() + "/.run.app", std::nullopt, "Bearer id-token", "api-token"},
  };
  for (const auto& c : cases) {
    auto r = connect_with(c.endpoint, "api-token", c.iap, source);
    ASSERT_TRUE(std::holds_alternative<HarnessGrpcClient::Ptr>(r)) << std::get<ClientError>(r).text();
    auto client = std::get<HarnessGrpcClient::Ptr>(r);
    auto result = client->call_adjudicates_blocking(testing::request_with("e"), 5000);
    ASSERT_TRUE(result.response) << result.status.message;
    // The echo server reports what it received under "seen" in the first event's payload;
    // "metadata" holds the request headers.
    const auto& seen = std::get<wire::Struct>(result.response->events.at(0).payload->find("seen")->kind);
    const auto& md = std::get<wire::Struct>(seen.find("metadata")->kind);
    EXPECT_EQ(testing::string_of(md.find("authorization")), c.authorization) << c.endpoint;
    EXPECT_EQ(testing::string_of(md.find("x-api-key")), c.api_key) << c.endpoint;
  }
}

// Credentials go out as never-indexed literals, so they never enter either
// side's HPACK table: not on the first call, nor on a later one that could
// otherwise refer to the table.
TEST(Authorization, CredentialsAreNeverIndexed) {
  // With the "sensitive" script the peer returns JSON in the event id. It lists the headers it
  // received as never-indexed and the contents of its HPACK table.
  testing::Peer peer("tools/h2_peer/h2_peer.py", {"--script", "sensitive"});
  // IAP mode sends both authorization and x-api-key, and needs no identity source.
  auto r = connect_with(peer.endpoint(), "api-token", std::string("iap-token"), nullptr);
  ASSERT_TRUE(std::holds_alternative<HarnessGrpcClient::Ptr>(r)) << std::get<ClientError>(r).text();
  auto client = std::get<HarnessGrpcClient::Ptr>(r);
  // The second call is the one that could reuse table entries from the first, so both are checked.
  for (int call = 0; call < 2; ++call) {
    auto result = client->call_adjudicates_blocking(testing::request_with("e"), 5000);
    ASSERT_TRUE(result.response) << result.status.message;
    json::Value seen = json::parse(result.response->events.at(0).event_id);
    EXPECT_EQ(json::write_compact(*seen.as_object().find("never_indexed")), R"(["authorization","x-api-key"])");
    std::string table = json::write_compact(*seen.as_object().find("table"));
    // grpc-timeout is in the table, which shows the table is reported and that ordinary headers do
    // get indexed. Without this, the two absence checks below would prove nothing.
    EXPECT_NE(table.find("\"grpc-timeout\""), std::string::npos) << "the peer's table is not visible: " << table;
    EXPECT_EQ(table.find("authorization"), std::string::npos) << table;
    EXPECT_EQ(table.find("x-api-key"), std::string::npos) << table;
  }
}

}  // namespace
}  // namespace vhc::client
