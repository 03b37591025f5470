// Metrics and trace context: the records of each call, with the status code
// the call ends with, and the injector's checks.
#include <gtest/gtest.h>

#include <future>

#include "client/metrics.hpp"
#include "recording_telemetry.hpp"
#include "transport_fixture.hpp"

namespace vhc::client {
namespace {

using testing::recorder;

TEST(Metrics, FirstRecordBootstrapsThenRecordsAttributes) {
  // The instruments may exist already (another test made a call): the
  // creation record is then already there.
  record_rpc("svc", "M", 5, std::chrono::steady_clock::now() + std::chrono::hours(1));
  auto requests = recorder().records("rpc.client.requests");
  // The records include at least the creation record and this call's record; other calls in the
  // binary may add more between them, so the test uses front and back rather than fixed indices.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front().attribute("bootstrap"), "1");
  EXPECT_EQ(requests.front().attributes.size(), 1u);
  const auto& last = requests.back();
  EXPECT_EQ(last.meter, "vantrel-rpc-metrics");
  // Exactly four attributes, with rpc.system first; the status code is stored as an integer, so
  // int_attribute reads it.
  ASSERT_EQ(last.attributes.size(), 4u);
  EXPECT_EQ(last.attributes[0].first, "rpc.system");
  EXPECT_EQ(last.attribute("rpc.system"), "grpc");
  EXPECT_EQ(last.attribute("rpc.service"), "svc");
  EXPECT_EQ(last.attribute("rpc.method"), "M");
  EXPECT_EQ(last.int_attribute("rpc.grpc.status_code"), 5);
  auto durations = recorder().records("rpc.client.duration");
  ASSERT_FALSE(durations.empty());
  EXPECT_EQ(durations.back().value, 0.0);  // a start in the future counts as 0
  ASSERT_FALSE(recorder().specs.empty());
  // specs gets an entry only when a histogram is created, so entry 0 belongs to the first
  // histogram made in this binary.
  EXPECT_EQ(recorder().specs[0].bounds,
            (std::vector<double>{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}));
}

TEST(Metrics, RpcNames) {
  // rpc_names splits a path of the form /service/method; the extra slashes in "//svc/" are
  // skipped, and a missing method, with or without a trailing slash, becomes "UNKNOWN".
  EXPECT_EQ(rpc_names("/vantrel.harness.v1.HarnessService/Adjudicates"),
            (std::pair<std::string_view, std::string_view>{"vantrel.harness.v1.HarnessService", "Adjudicates"}));
  EXPECT_EQ(rpc_names("//svc/"), (std::pair<std::string_view, std::string_view>{"svc", "UNKNOWN"}));
  EXPECT_EQ(rpc_names("svc"), (std::pair<std::string_view, std::string_view>{"svc", "UNKNOWN"}));
}

TEST(Metrics, InjectorChecksAndDrops) {
  Metadata md;
  MetadataInjector injector(md);
  // Keys are stored lower-cased, so "TraceParent" is kept as "traceparent".
  injector.set("TraceParent", "00-abc");
  injector.set("k", "tab\there");
  // The tab value set above was accepted and is replaced here; non-ASCII bytes in a value pass,
  // while the newline and 0x7f values below are refused.
  injector.set("k", "caf\xc3\xa9");  // replaces
  injector.set("bad key", "v");
  injector.set("", "v");
  injector.set("k\xc3\xa9", "v");
  injector.set("v1", "line\nfeed");
  injector.set("v2", "del\x7f");
  EXPECT_EQ(md.entries, (std::vector<std::pair<std::string, std::string>>{{"traceparent", "00-abc"},
                                                                          {"k", "caf\xc3\xa9"}}));
  auto dropped = recorder().records("vantrel.propagation.inject.dropped");
  // One creation record plus one per refused call: three refused keys (a space, empty, non-ASCII)
  // and two refused values, all with a non_ascii reason, even for a space or a control character.
  ASSERT_EQ(dropped.size(), 6u);
  EXPECT_EQ(dropped[0].attribute("bootstrap"), "1");
  EXPECT_EQ(dropped[0].meter, "vantrel-telemetry.meta");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(dropped[i].attribute("reason"), "non_ascii_key");
  for (int i = 4; i <= 5; ++i) EXPECT_EQ(dropped[i].attribute("reason"), "non_ascii_value");
}

// One raw HTTP/2 peer process is shared by all tests in the suite; deleting it in teardown stops
// the process.
struct CallMetrics : ::testing::Test {
  static void SetUpTestSuite() { peer = new testing::Peer("tools/h2_peer/h2_peer.py"); }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  static testing::Peer* peer;
};
testing::Peer* CallMetrics::peer = nullptr;

// The code each call ends with is the one recorded; transport failures
// (deadline, reset, lost connection) count as UNAVAILABLE, and an abandoned
// call is not recorded at all.
TEST_F(CallMetrics, RecordsTheFinalStatusCode) {
  // The interceptor sets each call's x-script header, which tells the peer how to answer.
  auto interceptor = std::make_shared<testing::ScriptInterceptor>();
  auto client = testing::connect_ok(peer->endpoint(), interceptor);
  ASSERT_TRUE(client);
  // Each script is paired with the code its record must carry: a malformed grpc-status (leading
  // zero, letters, negative) counts as 2, "none" as 13, and an HTTP 503, a stream reset or a hang
  // past the 100 ms deadline as 14.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"ok", 0},           {"trailers-only:14", 14}, {"trailers-only:16", 16}, {"trailers-only:017", 2},
      {"trailers-only:abc", 2}, {"trailers-only:-3", 2}, {"head:5:gone", 5}, {"trailer:16:no", 16},
      {"none", 13},        {"http:503", 14},         {"rst:2", 14},          {"hang", 14},
  };
  for (auto [script, code] : cases) {
    // Clearing before each case lets the checks demand exactly one record of each instrument per
    // call.
    recorder().clear();
    interceptor->set_script(script);
    client->call_adjudicates_blocking(testing::request_with("e"), 100);
    auto records = recorder().records("rpc.client.requests");
    ASSERT_EQ(records.size(), 1u) << script;
    EXPECT_EQ(records[0].int_attribute("rpc.grpc.status_code"), code) << script;
    EXPECT_EQ(records[0].attribute("rpc.method"), "Adjudicates");
    EXPECT_EQ(recorder().records("rpc.client.duration").size(), 1u);
  }

  recorder().clear();
  // A non-OK status from the interceptor fails the call, yet the call is still recorded, with code
  // 13.
  interceptor->refuse({Code::Internal, "Invalid refreshed identity token value", {}});
  client->call_adjudicates_blocking(testing::request_with("e"), 1000);
  auto refused = recorder().records("rpc.client.requests");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].int_attribute("rpc.grpc.status_code"), 13);
  interceptor->refuse({});

  recorder().clear();
  interceptor->set_script("hang");
  std::promise<CallResult> done;
  auto control = client->call_adjudicates(testing::request_with("e"), 7000,
                                          [&](CallResult r) { done.set_value(std::move(r)); });
  // The call is cancelled while the peer leaves it hanging; the callback still runs, and waiting
  // on its future makes sure the call has ended before the records are checked.
  control->cancel();
  done.get_future().get();
  EXPECT_TRUE(recorder().records("rpc.client.requests").empty());
}

TEST_F(CallMetrics, TraceContextIsSentBeforeCredentials) {
  auto interceptor = std::make_shared<testing::ScriptInterceptor>();
  auto client = testing::connect_ok(peer->endpoint(), interceptor);
  ASSERT_TRUE(client);
  // A forged Authorization entry is supplied through the propagator to show which writer wins.
  testing::set_propagated_entries({{"traceparent", "00-trace"}, {"Authorization", "Bearer forged"}});
  // The "headers" script makes the peer return the request headers it received as the first
  // event's id, which is read back below.
  interceptor->set_script("headers");
  auto r = client->call_adjudicates_blocking(testing::request_with("e"), 1000);
  testing::set_propagated_entries({});
  ASSERT_TRUE(r.response) << r.status.message;
  const std::string& headers = r.response->events[0].event_id;
  EXPECT_NE(headers.find("\"traceparent\": \"00-trace\""), std::string::npos) << headers;
  // The interceptor runs after the propagator and replaces its value.
  EXPECT_NE(headers.find("\"authorization\": \"Bearer test-token\""), std::string::npos) << headers;
}

}  // namespace
}  // namespace vhc::client
