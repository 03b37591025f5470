/*
 * Exercises the request-authentication helpers: checking header values, choosing between Bearer,
 * IAP and Cloud Run modes, the fixed-token interceptors, and the Cloud Run interceptor that caches
 * an identity token from an IdentityTokenSource under an injected clock. The CloudRun fixture
 * moves time by changing its own time point. A scripted source records each audience it is asked
 * for, so tests can count fetches exactly.
 */
#include "config/auth.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace vhc::config {
namespace {

using namespace std::chrono_literals;

// Expects the result to hold a Status; if it does not, std::get throws and the test fails on that
// exception.
template <class T>
const Status& refusal(const StatusOr<T>& r) {
  EXPECT_TRUE(std::holds_alternative<Status>(r));
  return std::get<Status>(r);
}

// Reports the Status message as a failure before std::get throws, so an unexpected refusal shows
// its text.
template <class T>
const T& ok(const StatusOr<T>& r) {
  if (auto* s = std::get_if<Status>(&r)) ADD_FAILURE() << s->message;
  return std::get<T>(r);
}

TEST(HeaderValue, RefusesControlBytesButTabAndHighBytes) {
  for (int b = 0; b < 256; ++b) {
    const std::string v = std::string("a") + static_cast<char>(b) + "b";
    // Only bytes 0-8, 10-31 and 127 are refused; tab (9) and every byte from 128 up pass, so
    // "a\tb" and "a\xffb" are both valid.
    const bool refused = (b <= 8) || (b >= 10 && b <= 31) || b == 127;
    EXPECT_EQ(is_valid_header_value(v), !refused) << "byte " << b;
  }
  EXPECT_TRUE(is_valid_header_value(""));
}

// Cloud Run detection is a plain substring test for ".run.app" anywhere in the text, so paths,
// queries and "run.appz" hosts match, while "svcrun.app" (no leading dot) and ".run.ap" do not; an
// explicit "iap" wins in every case.
TEST(AuthMode, ChoiceAndCloudRunSubstring) {
  struct Case { const char* endpoint; bool cloud_run; } cases[] = {
      {"https://svc-abc.a.run.app", true},
      {"https://example.com/x.run.app", true},
      {"https://example.com/?h=.run.app", true},
      {"https://svc.run.appz.example", true},
      {"https://svcrun.app", false},
      {".run.ap", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_cloud_run_endpoint(c.endpoint), c.cloud_run) << c.endpoint;
    EXPECT_EQ(choose_auth_mode(c.endpoint, std::nullopt),
              c.cloud_run ? AuthMode::CloudRun : AuthMode::Bearer);
    EXPECT_EQ(choose_auth_mode(c.endpoint, "iap"), AuthMode::Iap);
  }
}

TEST(StaticModes, HeaderChecksAndTexts) {
  // Value checks fail with code 13 and name the value that was bad; a tab inside a token is
  // accepted.
  EXPECT_EQ(refusal(bearer_auth_headers("a\nb")), (Status{13, "Invalid bearer token value"}));
  ok(bearer_auth_headers("a\tb"));
  // With both IAP values bad the IAP token is the one reported, so it is checked before the API
  // key.
  EXPECT_EQ(refusal(iap_auth_headers("p\n", "k\n")), (Status{13, "Invalid IAP token value"}));
  EXPECT_EQ(refusal(iap_auth_headers("p", "k\x7f")), (Status{13, "Invalid API key value"}));
}

// call drops every authorization entry (both duplicates here) and, in IAP mode, every x-api-key;
// it keeps other entries in order, appends the new headers at the end marked true, and returns an
// empty optional on success.
TEST(StaticModes, InterceptorReplacesExistingCredentials) {
  Metadata md = {{"authorization", "old"}, {"x-api-key", "old"}, {"trace", "t"},
                 {"authorization", "old2"}};
  // An empty token still yields the header "Bearer ".
  auto bearer = ok(bearer_auth_headers(""));
  EXPECT_EQ(bearer.mode(), AuthMode::Bearer);
  ASSERT_FALSE(bearer.call(md));
  // Bearer mode sets only authorization; an x-api-key given by the caller stays.
  EXPECT_EQ(md, (Metadata{{"x-api-key", "old"}, {"trace", "t"}, {"authorization", "Bearer ", true}}));

  auto iap = ok(iap_auth_headers("proxy", "key"));
  EXPECT_EQ(iap.mode(), AuthMode::Iap);
  ASSERT_FALSE(iap.call(md));
  EXPECT_EQ(md, (Metadata{{"trace", "t"},
                          {"authorization", "Bearer proxy", true},
                          {"x-api-key", "key", true}}));
}

// Hands out scripted tokens (or failures) and counts fetches.
struct ScriptedSource : IdentityTokenSource {
  // Consumed front first; once the queue is empty, each fetch fails with "no reply scripted".
  std::deque<std::string> replies;  // "!text" fails with text
  // Every requested audience in call order; its size is the number of fetches.
  std::vector<std::string> audiences;
  std::string fetch(const std::string& audience) override {
    audiences.push_back(audience);
    std::string r = replies.empty() ? "!no reply scripted" : replies.front();
    if (!replies.empty()) replies.pop_front();
    if (!r.empty() && r[0] == '!') throw IdentityTokenError(r.substr(1));
    return r;
  }
};

struct CloudRun : ::testing::Test {
  std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
  // Tests advance this time point, and the clock lambda below reads it on each call.
  std::chrono::steady_clock::time_point now{};
  MonotonicClock clock = [this] { return now; };

  StatusOr<AuthInterceptor> connect(std::string_view api_key = "key") {
    return cloud_run_auth_headers("https://svc.run.app", api_key, source, clock);
  }
  // Returns "refused" when call reports a Status (stored in *refused if given); otherwise expects
  // exactly the token header followed by x-api-key and returns the token header's value.
  std::string authorization(const AuthInterceptor& a, std::optional<Status>* refused = nullptr) {
    Metadata md;
    auto status = a.call(md);
    if (refused) *refused = status;
    if (status) return "refused";
    EXPECT_EQ(md.size(), 2u);
    EXPECT_EQ(md.back(), (MetadataEntry{"x-api-key", "key", true}));
    return md.front().value;
  }
};

// Each connect fetches a token before the API key is checked: the third call gets a valid "tok"
// yet fails on "k\n", and all three fetches used the endpoint as audience; fetch failures use code
// 14, bad values code 13.
TEST_F(CloudRun, SetupFailures) {
  source->replies = {"!no credentials", "bad\ntoken", "tok"};
  EXPECT_EQ(refusal(connect()),
            (Status{14, "Failed to fetch Cloud Run identity token: no credentials"}));
  EXPECT_EQ(refusal(connect()), (Status{13, "Invalid identity token value"}));
  EXPECT_EQ(refusal(connect("k\n")), (Status{13, "Invalid API key value"}));
  EXPECT_EQ(source->audiences, std::vector<std::string>(3, "https://svc.run.app"));
}

// A token stays fresh for 3000 s: at 2999 s both copies reuse "t1" after one fetch; at 3000 s one
// refresh through the copy serves the original too, for two fetches in total.
TEST_F(CloudRun, CachesForFiftyMinutesThenRefreshes) {
  source->replies = {"t1", "t2"};
  auto a = ok(connect());
  EXPECT_EQ(a.mode(), AuthMode::CloudRun);
  now += 2999s;
  auto copy = a;  // copies share the cache
  EXPECT_FALSE(copy.needs_refresh());
  EXPECT_EQ(authorization(a), "Bearer t1");
  EXPECT_EQ(authorization(copy), "Bearer t1");
  EXPECT_EQ(source->audiences.size(), 1u);
  now += 1s;
  EXPECT_TRUE(copy.needs_refresh());
  EXPECT_EQ(authorization(copy), "Bearer t2");
  EXPECT_EQ(authorization(a), "Bearer t2");
  EXPECT_EQ(source->audiences.size(), 2u);
}

// Once stale, every call fetches again: two failures and one bad value refuse three calls, and the
// fourth fetch succeeds at t=3000, so the token holds until t=6000, for five fetches in all.
TEST_F(CloudRun, RefreshFailuresRefuseEveryCallUntilOneSucceeds) {
  source->replies = {"t1", "!metadata server down", "!metadata server down", "bad\x01", "t2"};
  auto a = ok(connect());
  now += 3000s;
  std::optional<Status> refused;
  for (int i = 0; i < 2; ++i) {
    authorization(a, &refused);
    EXPECT_EQ(refused,
              (Status{14, "Failed to refresh Cloud Run identity token: metadata server down"}));
  }
  authorization(a, &refused);
  EXPECT_EQ(refused, (Status{13, "Invalid refreshed identity token value"}));
  EXPECT_EQ(authorization(a), "Bearer t2");
  // Refreshed at the last fetch: fresh again for the next 3000 s.
  now += 2999s;
  EXPECT_EQ(authorization(a), "Bearer t2");
  EXPECT_EQ(source->audiences.size(), 5u);
}

}  // namespace
}  // namespace vhc::config
