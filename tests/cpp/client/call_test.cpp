// The Adjudicates call against real peers: what the server sees, statuses,
// framing and decode failures, deadline, cancellation, limits, concurrency
// and reconnection.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "client/deadline.hpp"
#include "config/environment.hpp"
#include "transport_fixture.hpp"

namespace vhc::client {
namespace {

using testing::Peer;
using testing::ScriptInterceptor;

// One h2 peer process serves the whole suite, with a fresh client and ScriptInterceptor for each
// test. The script set on the interceptor chooses what the peer does on the next call.
struct H2Peer : ::testing::Test {
  // The peer is shared, so its connection and stream counters carry over between tests. Tests
  // compare before/after readings rather than absolute values.
  static void SetUpTestSuite() { peer = new Peer("tools/h2_peer/h2_peer.py"); }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  void SetUp() override {
    interceptor = std::make_shared<ScriptInterceptor>();
    client = testing::connect_ok(peer->endpoint(), interceptor);
    ASSERT_TRUE(client);
  }
  // Sets the script, then makes a blocking call with one event "e" and a 5000 ms deadline by
  // default.
  CallResult call(const std::string& script, std::uint32_t deadline_ms = 5000) {
    interceptor->set_script(script);
    return client->call_adjudicates_blocking(testing::request_with("e"), deadline_ms);
  }
  // The peer puts its report in the first event's id. A failed call returns the status message in
  // angle brackets, so the failure shows up in the assertion text.
  std::string first_event_id(const std::string& script) {
    auto r = call(script);
    if (!r.response || r.response->events.empty()) return "<" + r.status.message + ">";
    return r.response->events[0].event_id;
  }

  static Peer* peer;
  std::shared_ptr<ScriptInterceptor> interceptor;
  HarnessGrpcClient::Ptr client;
};
Peer* H2Peer::peer = nullptr;

TEST_F(H2Peer, RequestHeaders) {
  // The "headers" script makes the peer write the request headers it received into the event id.
  std::string headers = first_event_id("headers");
  for (const char* expected :
       {"\":method\": \"POST\"", "\":path\": \"/vantrel.harness.v1.HarnessService/Adjudicates\"",
        "\":scheme\": \"http\"", "\"te\": \"trailers\"", "\"content-type\": \"application/grpc\"",
        "\"grpc-timeout\": \"5000000u\"", "\"authorization\": \"Bearer test-token\""})
    EXPECT_NE(headers.find(expected), std::string::npos) << expected << " in " << headers;
  // No compression headers are sent in either direction.
  EXPECT_EQ(headers.find("grpc-encoding"), std::string::npos);
  EXPECT_EQ(headers.find("grpc-accept-encoding"), std::string::npos);
}

TEST_F(H2Peer, GrpcTimeoutFollowsTheVariable) {
  // Pairs of the deadline variable's value and the grpc-timeout it gives. Unset, "0", "7001" and
  // "abc" all give 7000 ms. " +250 " is accepted as 250 ms. 99 ms is written in nanoseconds ("n")
  // while 100 ms is in microseconds ("u").
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      // No 1 ms row here: such a call may really time out on a loaded machine
      // (the text for 1 ms is checked without a call).
      {std::nullopt, "7000000u"}, {" +250 ", "250000u"}, {"99", "99000000n"}, {"100", "100000u"},
      {"0", "7000000u"},          {"7001", "7000000u"},  {"abc", "7000000u"},
  };
  for (const auto& [value, header] : cases) {
    // The variable is process-wide, so every case sets or clears it explicitly.
    if (value) config::env::set(kDeadlineVariable, *value);
    else config::env::unset(kDeadlineVariable);
    interceptor->set_script("headers");
    // Read when the call starts, as the module does for each call.
    auto r = client->call_adjudicates_blocking(testing::request_with("e"), deadline_ms_from_environment());
    ASSERT_TRUE(r.response) << r.status.message;
    EXPECT_NE(r.response->events[0].event_id.find(std::string("\"grpc-timeout\": \"") + header + "\""),
              std::string::npos)
        << value.value_or("<unset>");
  }
  // Cleared so that later tests see the default deadline.
  config::env::unset(kDeadlineVariable);
}

TEST_F(H2Peer, FailureStatuses) {
  // Each script makes the peer send a malformed or failing response. Codes and messages are
  // compared exactly.
  const struct {
    const char* script;
    Code code;
    std::string message;
  } cases[] = {
      {"flag:1", Code::Internal,
       "protocol error: received message with compressed-flag but no grpc-encoding was specified"},
      {"flag:2", Code::Internal,
       "protocol error: received message with invalid compression flag: 2 (valid flags are 0 and 1) while "
       "receiving response with status: 200 OK"},
      {"length:16777217", Code::OutOfRange,
       "Error, decoded message length too large: found 16777217 bytes, the limit is: 16777216 bytes"},
      {"bytes:0a0148", Code::Internal,
       "failed to decode Protobuf message: AdjudicatesResponse.events: invalid varint"},
      {"none", Code::Internal, "Missing response message."},
      {"http:503", Code::Unavailable, "grpc-status header missing, mapped from HTTP status code 503"},
      {"http:404", Code::Unimplemented, "grpc-status header missing, mapped from HTTP status code 404"},
      {"trailers-only:14", Code::Unavailable, "only head"},
      {"trailers-only:017", Code::Unknown, "only head"},
      {"trailer:16:expired", Code::Unauthenticated, "expired"},
      {"trailer:3:bad%20input", Code::InvalidArgument, "bad input"},
      // An OK head does not make a failing trailer status a success.
      {"ok-head-trailer:13:broke", Code::Internal, "broke"},
      {"rst:7", Code::Unavailable, "stream error received: refused stream before processing any application logic"},
      {"rst:2", Code::Internal, "stream error received: unexpected internal error encountered"},
  };
  // All cases run on one client in sequence, so a case that left the connection broken would also
  // fail the ones after it.
  for (const auto& c : cases) {
    auto r = call(c.script);
    EXPECT_FALSE(r.response) << c.script;
    EXPECT_EQ(r.status.code, c.code) << c.script;
    EXPECT_EQ(r.status.message, c.message) << c.script;
  }
  // The client stays usable after each of them.
  EXPECT_TRUE(call("ok").response);
}

TEST_F(H2Peer, ConnectionLostAndGoawayThenReconnect) {
  // "close" drops the connection and "goaway" sends GOAWAY. Both fail the call as Unavailable, and
  // the next call has to reconnect.
  for (const char* script : {"close", "goaway"}) {
    auto r = call(script);
    EXPECT_FALSE(r.response) << script;
    EXPECT_EQ(r.status.code, Code::Unavailable) << script << ": " << r.status.message;
    EXPECT_TRUE(call("ok").response) << "after " << script;
  }
}

// Splits the "stats" report at its colons. As the tests use it, field 0 counts connections, field
// 1 counts streams and field 2 counts RST_STREAM frames the peer received.
std::vector<std::string> stats(H2Peer& t) {
  std::string s = t.first_event_id("stats");
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    auto colon = s.find(':', at);
    parts.push_back(s.substr(at, colon - at));
    // The part is pushed before the check, so the field after the last colon is kept.
    if (colon == std::string::npos) return parts;
    at = colon + 1;
  }
}

TEST_F(H2Peer, GracefulGoawayFinishesTheCallThenReconnects) {
  int connections = std::stoi(stats(*this)[0]);
  auto r = call("goaway-after");
  EXPECT_TRUE(r.response) << r.status.message;
  // "goaway-after" answers and then sends GOAWAY. The call succeeds, and the next stats call has
  // to open one new connection.
  EXPECT_EQ(std::stoi(stats(*this)[0]), connections + 1) << "the next call did not open a new connection";
}

TEST_F(H2Peer, DeadlineResetsTheStream) {
  auto before = stats(*this);
  // "hang" never answers. With a 50 ms deadline the call ends as Cancelled, and the client must
  // reset the stream.
  auto r = call("hang", 50);
  EXPECT_EQ(r.status.code, Code::Cancelled);
  EXPECT_EQ(r.status.message, "Timeout expired");
  auto after = stats(*this);
  // Exactly one more RST_STREAM: the one for the hung call.
  EXPECT_EQ(std::stoi(after[2]), std::stoi(before[2]) + 1) << "RST_STREAM not seen by the peer";
}

// A failing status in the head ends the call when the head arrives: the
// stream is reset, what follows the head (here a message with a bad flag
// byte) is not read, and the connection serves the next call.
TEST_F(H2Peer, FailingStatusInTheHeadEndsTheCall) {
  auto before = stats(*this);
  for (const char* script : {"head:5:gone", "head-flag:5:gone"}) {
    auto r = call(script);
    EXPECT_FALSE(r.response) << script;
    EXPECT_EQ(r.status.code, Code::NotFound) << script;
    EXPECT_EQ(r.status.message, "gone") << script;
  }
  auto after = stats(*this);
  // One reset per script, and the connection count is unchanged.
  EXPECT_EQ(std::stoi(after[2]), std::stoi(before[2]) + 2) << "RST_STREAM not seen by the peer";
  EXPECT_EQ(after[0], before[0]) << "the connection was replaced";
  EXPECT_TRUE(call("ok").response);
}

TEST_F(H2Peer, CancelFromAnotherThreadResetsTheStream) {
  auto before = stats(*this);
  interceptor->set_script("hang");
  std::promise<CallResult> done;
  // An asynchronous call; its callback fulfils the promise from whatever thread it runs on.
  auto control = client->call_adjudicates(testing::request_with("e"), 7000,
                                          [&](CallResult r) { done.set_value(std::move(r)); });
  // Cancel once the peer has the request: a call cancelled before its
  // HEADERS went out is never sent at all.
  // Polled from another client, so the hanging call keeps its own script.
  auto probe_interceptor = std::make_shared<ScriptInterceptor>();
  probe_interceptor->set_script("stats");
  auto probe = testing::connect_ok(peer->endpoint(), probe_interceptor);
  // Each probe call is itself a stream and reads field 1 of its own stats report.
  auto streams = [&] {
    auto r = probe->call_adjudicates_blocking(testing::request_with("e"), 5000);
    const std::string& id = r.response->events.at(0).event_id;
    return std::stoi(id.substr(id.find(':') + 1));
  };
  // Each probe adds one stream, so the count reaches base + 1 + polls only once the hanging call's
  // stream has arrived too. The loop gives up after 199 polls.
  int base = std::stoi(before[1]);
  for (int polls = 1; polls < 200 && streams() < base + 1 + polls; ++polls) {
  }
  // Cancels from a separate thread and joins it before waiting for the result.
  std::thread([control] { control->cancel(); }).join();
  auto r = done.get_future().get();
  EXPECT_EQ(r.status.code, Code::Cancelled);
  auto after = stats(*this);
  EXPECT_EQ(std::stoi(after[2]), std::stoi(before[2]) + 1);
}

TEST_F(H2Peer, ThousandConcurrentCallsShareOneConnection) {
  auto before = stats(*this);
  interceptor->set_script("ok");
  // All calls are started before any is awaited, so they are in flight together.
  constexpr int kCalls = 1000;
  std::mutex m;
  std::condition_variable cv;
  int finished = 0, failed = 0;
  for (int i = 0; i < kCalls; ++i) {
    // Callbacks may run on other threads. The counters are changed only under the mutex, and the
    // call that finishes last wakes the waiter.
    client->call_adjudicates(testing::request_with("e"), 7000, [&](CallResult r) {
      std::lock_guard g(m);
      if (!r.response) ++failed;
      if (++finished == kCalls) cv.notify_one();
    });
  }
  std::unique_lock g(m);
  // The predicate also covers the case where every call finished before the wait began.
  cv.wait(g, [&] { return finished == kCalls; });
  EXPECT_EQ(failed, 0);
  g.unlock();
  auto after = stats(*this);
  EXPECT_EQ(after[0], before[0]) << "a second connection was opened";
  // kCalls streams plus one for the stats call that produced `after`, all on the same connection.
  EXPECT_EQ(std::stoi(after[1]), std::stoi(before[1]) + kCalls + 1);
}

TEST_F(H2Peer, RequestOverTheLimitIsNotSent) {
  auto before = stats(*this);
  wire::AdjudicatesRequest big;
  // An event id of exactly the limit, plus the bytes that encode the fields around it, gives
  // 16777226 bytes: 10 over the limit.
  big.events.push_back(wire::Event{.event_id = std::string(wire::kMaxMessageSize, 'x')});
  auto r = client->call_adjudicates_blocking(std::move(big), 5000);
  EXPECT_EQ(r.status.code, Code::OutOfRange);
  EXPECT_EQ(r.status.message,
            "Error, encoded message length too large: found 16777226 bytes, the limit is: 16777216 bytes");
  // Only the stats call added a stream, so the oversized request never opened one.
  EXPECT_EQ(stats(*this)[1], std::to_string(std::stoi(before[1]) + 1));
}

// Messages at the 16 MiB limit pass in both directions, well past the
// flow-control windows of either side.
TEST_F(H2Peer, SixteenMiBBothWays) {
  wire::AdjudicatesRequest at_limit;
  // Ten bytes short of the limit, so with the same 10 bytes of field encoding the message is
  // exactly 16 MiB. The peer reports limit + 5, which is that message plus the 5-byte gRPC length
  // prefix.
  at_limit.events.push_back(wire::Event{.event_id = std::string(wire::kMaxMessageSize - 10, 'x')});
  interceptor->set_script("size");
  auto sent = client->call_adjudicates_blocking(std::move(at_limit), 7000);
  ASSERT_TRUE(sent.response) << sent.status.message;
  EXPECT_EQ(sent.response->events.at(0).event_id, std::to_string(wire::kMaxMessageSize + 5));

  // "big:N" asks the peer to send a response of N bytes; its event id comes back as limit - 10
  // bytes.
  auto received = call("big:" + std::to_string(wire::kMaxMessageSize), 7000);
  ASSERT_TRUE(received.response) << received.status.message;
  EXPECT_EQ(received.response->events.at(0).event_id.size(), wire::kMaxMessageSize - 10);
}

TEST_F(H2Peer, InterceptorRefusalSendsNothing) {
  auto before = stats(*this);
  // refuse makes the interceptor fail the next call with this status, before anything is sent.
  interceptor->refuse({Code::Unavailable, "Failed to refresh Cloud Run identity token: offline", {}});
  auto r = client->call_adjudicates_blocking(testing::request_with("e"), 5000);
  EXPECT_EQ(r.status.code, Code::Unavailable);
  EXPECT_EQ(r.status.message, "Failed to refresh Cloud Run identity token: offline");
  interceptor->refuse({});  // OK status: no refusal
  // A separate client reads the stats, so the refusing interceptor plays no part in the probe.
  auto fresh = std::make_shared<ScriptInterceptor>();
  auto other = testing::connect_ok(peer->endpoint(), fresh);
  fresh->set_script("stats");
  auto s = other->call_adjudicates_blocking(testing::request_with("e"), 5000);
  ASSERT_TRUE(s.response);
  std::string id = s.response->events[0].event_id;
  // Takes the stream count between the first and last colon. It must be before + 1: the probe's
  // own stream, with none from the refused call.
  EXPECT_EQ(id.substr(id.find(':') + 1, id.rfind(':') - id.find(':') - 1), std::to_string(std::stoi(before[1]) + 1));
}

// ---- against the real gRPC server ----------------------------------------------

struct GrpcServer : ::testing::Test {
  // The gRPC harness server is shared by the GrpcServer suite's tests.
  static void SetUpTestSuite() { server = new Peer("tools/harness_server/harness_server.py"); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static Peer* server;
};
Peer* GrpcServer::server = nullptr;

TEST_F(GrpcServer, RequestBytesMatchTheReferenceEncoder) {
  auto interceptor = std::make_shared<ScriptInterceptor>();
  auto client = testing::connect_ok(server->endpoint(), interceptor);
  ASSERT_TRUE(client);
  // The echo script makes the server report the bytes it received, the request metadata, and
  // whether its own reference encoder produced the same bytes.
  interceptor->set_script(R"({"echo": true})");
  wire::AdjudicatesRequest req;
  wire::Struct payload;
  // Keys are added out of order and include a non-ASCII key, an empty struct, a list with null and
  // a negative timestamp, so the encoding of each case is checked.
  payload.set("trajectory_id", wire::Value{std::string("t")});
  payload.set("b", wire::Value{1.0});
  payload.set("a", wire::Value{wire::ListValue{{wire::Value{true}, wire::Value{wire::NullValue{}}}}});
  payload.set("\xc3\xa9", wire::Value{wire::Struct{}});
  payload.set("Z", wire::Value{-0.5});
  req.events.push_back(wire::Event{"", "t", "agent", wire::Timestamp{-1, 500000000}, "action", "tool_call", payload});
  req.events.push_back(wire::Event{"e2", "", "", wire::Timestamp{}, "state", "snapshot", wire::Struct{}});
  std::string expected;
  // The expected bytes come from this client's own encoder. The server's hex dump of the request
  // must match them, and so must its re-encoding.
  wire::encode(req, expected);
  auto r = client->call_adjudicates_blocking(req, 5000);
  ASSERT_TRUE(r.response) << r.status.message;
  const auto& seen = std::get<wire::Struct>(r.response->events.at(0).payload->find("seen")->kind);
  EXPECT_EQ(testing::string_of(seen.find("request_hex")).size(), expected.size() * 2);
  std::string hex;
  // Lowercase hex, two digits per byte, high nibble first, to compare with request_hex.
  for (unsigned char c : expected) {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_EQ(testing::string_of(seen.find("request_hex")), hex);
  const wire::Value* equal = seen.find("reencoded_equal");
  ASSERT_TRUE(equal);
  EXPECT_EQ(equal->kind, (wire::Value{true}.kind)) << "our bytes differ from the reference encoder's";
  const auto& md = std::get<wire::Struct>(seen.find("metadata")->kind);
  EXPECT_EQ(testing::string_of(md.find("authorization")), "Bearer test-token");
}

TEST_F(GrpcServer, StatusesAndDeadline) {
  auto interceptor = std::make_shared<ScriptInterceptor>();
  auto client = testing::connect_ok(server->endpoint(), interceptor);
  ASSERT_TRUE(client);
  interceptor->set_script(R"({"code": 16, "message": "expired"})");
  auto r = client->call_adjudicates_blocking(testing::request_with("e"), 5000);
  // Status code 16 from the server arrives as Unauthenticated with the message unchanged.
  EXPECT_EQ(r.status, (Status{Code::Unauthenticated, "expired", {}}));

  // The server enforces grpc-timeout too: whichever side is first, the call
  // ends as a deadline.
  interceptor->set_script(R"({"delay_ms": 300})");
  // The server delays 300 ms while the deadline is 30 ms. Either side may end the call first, so
  // two codes are accepted.
  r = client->call_adjudicates_blocking(testing::request_with("e"), 30);
  EXPECT_TRUE(r.status.code == Code::Cancelled || r.status.code == Code::DeadlineExceeded) << r.status.message;

  // An empty script gives the server's default answer: the same event id and decision "Allow".
  interceptor->set_script("");
  r = client->call_adjudicates_blocking(testing::request_with("evt-7"), 5000);
  ASSERT_TRUE(r.response) << r.status.message;
  ASSERT_EQ(r.response->events.size(), 1u);
  EXPECT_EQ(r.response->events[0].event_id, "evt-7");
  EXPECT_EQ(testing::string_of(r.response->events[0].payload->find("decision")), "Allow");
}

TEST(Reconnect, AfterTheServerRestarts) {
  auto server = std::make_unique<Peer>("tools/harness_server/harness_server.py");
  // The port is kept so the server can be restarted on the same address the client knows.
  int port = server->port();
  auto interceptor = std::make_shared<ScriptInterceptor>();
  auto client = testing::connect_ok(server->endpoint(), interceptor);
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->call_adjudicates_blocking(testing::request_with("a"), 5000).response);
  server.reset();
  auto down = client->call_adjudicates_blocking(testing::request_with("b"), 5000);
  // The first call after shutdown finds the connection lost and fails as Unavailable.
  EXPECT_EQ(down.status.code, Code::Unavailable) << down.status.message;
  // The loss is known by now: this call tries to reconnect, and fails with
  // the connect text.
  auto refused = client->call_adjudicates_blocking(testing::request_with("b"), 5000);
  EXPECT_EQ(refused.status, (Status{Code::Unavailable,
                                    "Failed to connect to 'http://127.0.0.1:" + std::to_string(port) +
                                        "': transport error: tcp connect error: Connection refused (os error 111)",
                                    {}}));
  // The restarted server listens on the same port, and the next call reconnects on its own.
  server = std::make_unique<Peer>("tools/harness_server/harness_server.py",
                                  std::vector<std::string>{"--port", std::to_string(port)});
  auto up = client->call_adjudicates_blocking(testing::request_with("c"), 5000);
  EXPECT_TRUE(up.response) << up.status.message;
}

}  // namespace
}  // namespace vhc::client
