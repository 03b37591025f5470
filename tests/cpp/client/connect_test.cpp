// Connecting: endpoint texts, TLS, ALPN, and authorization chosen only after
// the connection is up.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "transport_fixture.hpp"

namespace vhc::client {
namespace {

using testing::Peer;

// choose_auth always fails and counts its calls. A transport that comes up therefore still shows
// as the authentication error, while a transport failure leaves the count at zero. The result is
// the error text, or "connected" if the connection somehow succeeds.
std::string connect_error(const std::string& endpoint, TlsSettings tls = {}, std::atomic<int>* chosen = nullptr) {
  HarnessGrpcClient::ConnectOptions o;
  o.endpoint = endpoint;
  o.tls = std::move(tls);
  o.choose_auth = [chosen]() -> std::variant<std::shared_ptr<Interceptor>, ClientError> {
    if (chosen) ++*chosen;
    return ClientError::authentication_setup("Auth interceptor setup failed: refused");
  };
  auto r = HarnessGrpcClient::connect_blocking(std::move(o));
  if (auto* e = std::get_if<ClientError>(&r)) return e->text();
  return "connected";
}

TEST(Connect, EndpointTextsAndCauses) {
  int closed = testing::unused_port();
  // The port from unused_port is expected to have no listener, so connecting to it gives the
  // refused error below.
  std::string refused = "http://127.0.0.1:" + std::to_string(closed);
  // The first six texts are URL parse failures, named "Invalid endpoint URL". The rest parse but
  // fail while connecting, and those texts add the transport cause. A 65-character scheme and a
  // 65530-character path each cross a length limit.
  const std::pair<std::string, std::string> cases[] = {
      {"", "transport setup failed: Invalid endpoint URL '': empty string"},
      {"http://a b", "transport setup failed: Invalid endpoint URL 'http://a b': invalid uri character"},
      {"http://", "transport setup failed: Invalid endpoint URL 'http://': invalid format"},
      {"http://h:1:2", "transport setup failed: Invalid endpoint URL 'http://h:1:2': invalid authority"},
      {std::string(65, 's') + "://h", "transport setup failed: Invalid endpoint URL '" + std::string(65, 's') +
                                          "://h': scheme too long"},
      {"http://h/" + std::string(65530, 'p'),
       "transport setup failed: Invalid endpoint URL 'http://h/" + std::string(65530, 'p') + "': uri too long"},
      {"127.0.0.1:" + std::to_string(closed),
       "transport setup failed: Failed to connect to '127.0.0.1:" + std::to_string(closed) +
           "': transport error: invalid URL, scheme is missing"},
      {"HTTPS://127.0.0.1:" + std::to_string(closed),
       "transport setup failed: Failed to connect to 'HTTPS://127.0.0.1:" + std::to_string(closed) +
           "': transport error: Connecting to HTTPS without TLS enabled"},
      {refused, "transport setup failed: Failed to connect to '" + refused +
                    "': transport error: tcp connect error: Connection refused (os error 111)"},
      {"http://127.0.0.1:99999", "transport setup failed: Failed to connect to 'http://127.0.0.1:99999': "
                                  "transport error: invalid port"},
  };
  for (const auto& [endpoint, text] : cases) {
    std::atomic<int> chosen{0};
    EXPECT_EQ(connect_error(endpoint, {}, &chosen), text) << endpoint;
    // Authorization must never be chosen when the transport fails, whatever the cause.
    EXPECT_EQ(chosen.load(), 0) << "authorization chosen for " << endpoint;
  }
}

TEST(Connect, UnknownHostIsADnsError) {
  // The .invalid top-level domain is reserved and never resolves. Only the prefix up to "dns
  // error: " is compared.
  std::string text = connect_error("http://no-such-host.invalid:1");
  EXPECT_EQ(text.rfind("transport setup failed: Failed to connect to 'http://no-such-host.invalid:1': "
                       "transport error: dns error: ", 0),
            0u)
      << text;
}

TEST(Connect, AuthorizationFailsOnlyOnceConnected) {
  Peer peer("tools/h2_peer/h2_peer.py");
  std::atomic<int> chosen{0};
  // With a live peer the transport succeeds, so choose_auth runs exactly once and its own error
  // text is returned unchanged.
  EXPECT_EQ(connect_error(peer.endpoint(), {}, &chosen),
            "authentication setup failed: Auth interceptor setup failed: refused");
  EXPECT_EQ(chosen.load(), 1);
}

TEST(Connect, Tls) {
  std::string dir = testing::temp_dir();
  Peer trusted("tools/h2_peer/h2_peer.py", {"--tls", dir + "/a"});
  Peer http1("tools/h2_peer/h2_peer.py", {"--tls", dir + "/b", "--alpn", "http/1.1"});
  Peer no_alpn("tools/h2_peer/h2_peer.py", {"--tls", dir + "/c", "--alpn", "none"});
  Peer refusing("tools/h2_peer/h2_peer.py", {"--tls", dir + "/d", "--alpn", "refuse"});
  // Only the CA of the trusted peer is given as roots, so the other three peers' certificates
  // verify only against their own CA files.
  TlsSettings roots{trusted.ca_file(), std::nullopt};

  auto interceptor = std::make_shared<testing::ScriptInterceptor>();
  auto client = testing::connect_ok(trusted.endpoint("https"), interceptor, roots);
  ASSERT_TRUE(client);
  // A full call through the TLS client succeeds, which shows HTTP/2 over TLS works end to end with
  // these roots.
  auto result = client->call_adjudicates_blocking(testing::request_with("e"), 5000);
  EXPECT_TRUE(result.response) << result.status.message;

  // Another CA than the one that signed the server's certificate.
  std::string untrusted = connect_error(trusted.endpoint("https"), TlsSettings{http1.ca_file(), std::nullopt});
  EXPECT_EQ(untrusted, "transport setup failed: Failed to connect to '" + trusted.endpoint("https") +
                           "': transport error: tls handshake error: certificate verify failed: unable to "
                           "get local issuer certificate");

  // Whether the server goes on without ALPN or refuses the handshake for it.
  for (Peer* p : {&http1, &no_alpn, &refusing}) {
    EXPECT_EQ(connect_error(p->endpoint("https"), TlsSettings{p->ca_file(), std::nullopt}),
              "transport setup failed: Failed to connect to '" + p->endpoint("https") +
                  "': transport error: HTTP/2 was not negotiated.");
  }

  // A certificate file with no certificate: the built-in roots alone do not
  // make a configuration.
  std::string empty = dir + "/empty.pem";
  // The file holds only a newline, so it parses to no certificate and configuring TLS fails before
  // any connect.
  std::ofstream(empty).put('\n');
  EXPECT_EQ(connect_error(trusted.endpoint("https"), TlsSettings{empty, std::nullopt}),
            "transport setup failed: Failed to configure TLS for '" + trusted.endpoint("https") +
                "': transport error");
  // A directory list works like the file.
  std::string cert_dir = dir + "/a";
  // The first directory does not exist and the second is the trusted peer's, whose CA is found
  // there. Reaching the authentication error shows TLS configuration and the connection both
  // succeeded.
  EXPECT_EQ(connect_error(trusted.endpoint("https"), TlsSettings{std::nullopt, "/nonexistent:" + cert_dir}),
            "authentication setup failed: Auth interceptor setup failed: refused");
}

}  // namespace
}  // namespace vhc::client
