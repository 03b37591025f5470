// Identity tokens end to end against the local fakes of tools/fakes/.
#include "config/identity_token.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "fake_process.hpp"
#include "temp_dir.hpp"

namespace vhc::config {
namespace {

using namespace std::chrono_literals;
using vhc::testing::FakeProcess;
using vhc::testing::read_file;
using vhc::testing::TempDir;
using vhc::testing::write_file;
namespace fs = std::filesystem;

// Audience for most fetches; the fakes echo it back inside the token.
const std::string kAudience = "https://svc-123.a.run.app";

// Each fake writes its requests to a log in one shared directory.
struct Fakes {
  // dir is declared first, so it exists when the members below call mkdir and build paths under
  // it; members are built in declaration order.
  TempDir dir;
  // This fake writes its credentials into "tls", and tests later read tls/service_account.json and
  // tls/ca.pem from there.
  FakeProcess tls_endpoint{"token_endpoint.py", {"--credentials-dir", mkdir("tls"), "--tls",
                                                 dir.path() + "/tls", "--log", dir / "tls.log"}};
  FakeProcess plain_endpoint{"token_endpoint.py",
                             {"--credentials-dir", mkdir("plain"), "--log", dir / "plain.log"}};
  FakeProcess metadata{"metadata_server.py", {"--log", dir / "metadata.log"}};
  FakeProcess proxy{"connect_proxy.py", {"--log", dir / "proxy.log"}};

  // Counts bare() calls so that each one gets a new, empty home.
  int homes = 0;
  std::string mkdir(const std::string& name) {
    fs::create_directories(dir / name);
    return dir / name;
  }
  std::string log(const std::string& name) { return read_file(dir / (name + ".log")); }
  // No credentials anywhere but what a test adds; the metadata server is ours.
  IdentityEnvironment bare() {
    IdentityEnvironment env;
    env.home = mkdir("home-" + std::to_string(++homes));
    env.metadata_host = metadata.address();
    return env;
  }
};

class IdentityTokens : public ::testing::Test {
 protected:
  // One set of fakes serves every test, so logs and token counters carry over between tests; where
  // that matters, tests compare against earlier log content.
  static void SetUpTestSuite() { fakes_ = new Fakes; }
  static void TearDownTestSuite() {
    delete fakes_;
    fakes_ = nullptr;
  }
  static Fakes& fakes() { return *fakes_; }

  // The source gets a lambda that returns a copy of env on each call.
  static std::string fetch(const IdentityEnvironment& env, const std::string& audience = kAudience) {
    return google_identity_token_source([env] { return env; })->fetch(audience);
  }
  // Success comes back as "token ..." so it cannot match an error text.
  static std::string error_of(const IdentityEnvironment& env, const std::string& audience = kAudience) {
    try {
      return "token " + fetch(env, audience);
    } catch (const IdentityTokenError& e) {
      return e.what();
    }
  }

  static Fakes* fakes_;
};
Fakes* IdentityTokens::fakes_ = nullptr;

// The HTTPS endpoint is reached through https_proxy with one CONNECT while http_proxy is ignored;
// "sa:1:" is this endpoint's first token.
TEST_F(IdentityTokens, ServiceAccountOverHttpsThroughTheProxy) {
  auto env = fakes().bare();
  env.google_application_credentials = fakes().dir / "tls/service_account.json";
  env.ssl_cert_file = fakes().dir / "tls/ca.pem";
  env.https_proxy = "http://" + fakes().proxy.address();
  env.http_proxy = "http://127.0.0.1:9";  // the wrong scheme's proxy is not used
  EXPECT_EQ(fetch(env), "sa:1:" + kAudience);
  EXPECT_EQ(fakes().log("proxy"), "CONNECT " + fakes().tls_endpoint.address() + "\n");
  EXPECT_EQ(fakes().log("tls"), "service_account " + kAudience + "\n");

  // A no_proxy entry covering the host skips the proxy, so the proxy log stays unchanged.
  env.no_proxy = "127.0.0.1";
  EXPECT_EQ(fetch(env, "https://other.run.app"), "sa:2:https://other.run.app");
  EXPECT_EQ(fakes().log("proxy"), "CONNECT " + fakes().tls_endpoint.address() + "\n");

  env.ssl_cert_file.reset();  // the test CA is in no system store
  const std::string error = error_of(env);
  // Only the prefix is fixed, since the TLS failure text follows it.
  EXPECT_EQ(error.rfind("request to https://" + fakes().tls_endpoint.address() + "/token failed: ", 0), 0u)
      << error;
}

// A well-known file under home gives a "user:" token; an empty CLOUDSDK_CONFIG directory replaces
// that lookup, and with nothing in it the token carries an "md:" prefix instead;
// GOOGLE_APPLICATION_CREDENTIALS beats both.
TEST_F(IdentityTokens, AuthorizedUserFromTheWellKnownFile) {
  auto env = fakes().bare();
  const std::string user = read_file(fakes().dir / "plain/authorized_user.json");
  write_file(*env.home + "/.config/gcloud/application_default_credentials.json", user);
  EXPECT_EQ(fetch(env).rfind("user:", 0), 0u);
  // CLOUDSDK_CONFIG names the directory instead; GOOGLE_APPLICATION_CREDENTIALS wins over both.
  env.cloudsdk_config = fakes().mkdir("sdk");
  EXPECT_EQ(fetch(env).rfind("md:", 0), 0u);
  env.google_application_credentials = fakes().dir / "plain/service_account.json";
  EXPECT_EQ(fetch(env).rfind("sa:", 0), 0u);
}

// Proxies are set for http and for all schemes, yet the metadata request goes direct, so the proxy
// log stays as it was.
TEST_F(IdentityTokens, MetadataServerDirectlyEvenWithAProxy) {
  auto env = fakes().bare();
  env.http_proxy = env.all_proxy = "http://" + fakes().proxy.address();
  const std::string before = fakes().log("proxy");
  const std::string token = fetch(env);
  // The search starts at index 3, past the prefix's colon, so for "xx:3:aud" it finds the colon
  // after the counter and yields ":aud".
  EXPECT_EQ(token.substr(token.find(':', 3)), ":" + kAudience);
  EXPECT_NE(fakes().log("metadata").find("identity " + kAudience + " format=full\n"), std::string::npos);
  EXPECT_EQ(fakes().log("proxy"), before);
}

// Bad credential files fail with texts naming the file; a valid service account refused by the
// plain endpoint reports the HTTP 400 body; the metadata fake answers 404 for the deny audience,
// which appears percent-encoded in the URL.
TEST_F(IdentityTokens, Failures) {
  const std::string dir = fakes().mkdir("bad");
  const auto sa = [&](const std::string& name, const std::string& content) {
    write_file(dir + "/" + name, content);
    auto env = fakes().bare();
    env.google_application_credentials = dir + "/" + name;
    return env;
  };
  const std::string endpoint = "http://" + fakes().plain_endpoint.address() + "/token";
  auto denied = fakes().bare();
  denied.google_application_credentials = fakes().dir / "plain/service_account.json";
  auto down = fakes().bare();
  // Points the metadata host at loopback port 9, where the test expects no server.
  down.metadata_host = "127.0.0.1:9";

  struct Case { IdentityEnvironment env; std::string audience, error; } cases[] = {
      {sa("ext.json", R"({"type": "external_account"})"), kAudience,
       "credentials file " + dir + "/ext.json has type \"external_account\"; identity tokens need "
       "service_account or authorized_user credentials"},
      {sa("notjson.json", "{"), kAudience,
       "credentials file " + dir + "/notjson.json is not valid JSON: EOF while parsing an object at line 1 column 1"},
      {sa("nokey.json", R"({"type": "service_account", "client_email": "a@b"})"), kAudience,
       "credentials file " + dir + "/nokey.json has no string \"private_key\""},
      {sa("badkey.json", R"({"type": "service_account", "client_email": "a@b", "private_key": "x"})"),
       kAudience, "credentials file " + dir + "/badkey.json: the private key is not a PEM RSA private key"},
      {[&] { auto e = fakes().bare(); e.google_application_credentials = dir + "/missing.json"; return e; }(),
       kAudience, "cannot read credentials file " + dir + "/missing.json: No such file or directory (os error 2)"},
      {denied, "https://deny.run.app", endpoint + " answered HTTP 400: {\"error\": \"invalid_grant\"}"},
      {fakes().bare(), "https://deny.run.app",
       "http://" + fakes().metadata.address() +
           "/computeMetadata/v1/instance/service-accounts/default/identity?audience=https%3A%2F%2Fdeny.run.app"
           "&format=full answered HTTP 404: not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.env, c.audience), c.error);
  // Only the prefix of a connection failure is fixed.
  EXPECT_EQ(error_of(down).rfind("request to http://127.0.0.1:9/computeMetadata/", 0), 0u) << error_of(down);
}

// The interceptor over the real source: a token cached for 3000 s, then a
// refresh; with the endpoint gone every call is refused until one succeeds.
TEST_F(IdentityTokens, CloudRunInterceptorRefreshesAndReportsFailures) {
  // A private endpoint, so its token counter starts at 1 whatever other tests have fetched.
  TempDir own;
  FakeProcess endpoint{"token_endpoint.py", {"--credentials-dir", own.path()}};
  auto env = fakes().bare();
  env.google_application_credentials = own / "service_account.json";
  std::chrono::steady_clock::time_point now{};
  auto made = cloud_run_auth_headers(kAudience, "key", google_identity_token_source([env] { return env; }),
                                     [&] { return now; });
  ASSERT_TRUE(std::holds_alternative<AuthInterceptor>(made));
  // auth refers into made, which stays in scope for the whole test.
  const auto& auth = std::get<AuthInterceptor>(made);
  // Returns the refusal message, or the first header's value on success.
  const auto authorization = [&]() -> std::string {
    Metadata md;
    if (auto refused = auth.call(md)) return refused->message;
    return md.front().value;
  };
  EXPECT_EQ(authorization(), "Bearer sa:1:" + kAudience);
  // At 3000 s the cached token is stale, so the second token is fetched.
  now += 3000s;
  EXPECT_EQ(authorization(), "Bearer sa:2:" + kAudience);
  // With the endpoint gone and the token stale again, each call is refused with the refresh
  // failure.
  endpoint.stop();
  now += 3000s;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(authorization().rfind("Failed to refresh Cloud Run identity token: request to http://127.0.0.1:", 0), 0u);
  }
}

}  // namespace
}  // namespace vhc::config
