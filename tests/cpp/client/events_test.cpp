// Typed ends of the call: an Event becomes its record, and response payloads
// become verdicts.
#include <gtest/gtest.h>

#include "client/events.hpp"
#include "client/struct_json.hpp"
#include "json/text.hpp"

namespace vhc::client {
namespace {

// tail is inserted before the closing brace of the top-level object, so it must start with a
// comma. The default ts is half a second before the epoch, which should become seconds -1 and
// nanos 500000000.
model::Event sample_event(std::string_view tail = "", std::string_view ts = "1969-12-31T23:59:59.5Z") {
  std::string text =
      R"({"event_id":"","trajectory_id":"t-1","agent":{"id":"a1","provider":"p","platform":"x","card":{"ReActAgentCard":{}}},)"
      R"("timestamp":")" + std::string(ts) + R"(","event":{"category":"Observation","payload":{"type":"ShellCommandOutput",)"
      R"("data":{"call_id":"c","stdout":"ok","stderr":"","exit_code":0}}},)"
      R"("actor":{"id":"u-1","actor_type":"Human"},"causality":{"correlation_id":"corr-1","causation_id":null,"parent_id":null})" +
      std::string(tail) + "}";
  return model::event_from_json_value(json::parse(text));
}

std::string string_of_value(const wire::Value* v) {
  return v && std::holds_alternative<std::string>(v->kind) ? std::get<std::string>(v->kind) : "<none>";
}

std::vector<std::string> keys(const wire::Struct& s) {
  std::vector<std::string> out;
  for (const auto& f : s.fields) out.push_back(f.key);
  return out;
}

TEST(Events, RecordOfAnEvent) {
  wire::Event w = event_to_wire(sample_event());
  EXPECT_EQ(w.event_id, "");
  EXPECT_EQ(w.trajectory_id, "t-1");
  EXPECT_EQ(w.agent_id, "a1");
  EXPECT_EQ(*w.timestamp, (wire::Timestamp{-1, 500000000}));
  // The wire type and name come from the event category and payload type written in lower snake
  // case, so "ShellCommandOutput" becomes "shell_command_output".
  EXPECT_EQ(w.event_type, "observation");
  EXPECT_EQ(w.event_name, "shell_command_output");
  ASSERT_TRUE(w.payload);
  // The payload copies the event's top-level JSON fields as sorted Struct keys. The empty event_id
  // stays as an empty string value rather than being dropped.
  EXPECT_EQ(keys(*w.payload), (std::vector<std::string>{"actor", "agent", "causality", "event", "event_id",
                                                        "timestamp", "trajectory_id"}));
  EXPECT_EQ(string_of_value(w.payload->find("event_id")), "");

  wire::Event with = event_to_wire(sample_event(R"(,"provider_call_id":"p-1","execution":null)"));
  // Of the two added keys only provider_call_id appears, so a null execution is not carried into
  // the payload.
  EXPECT_EQ(keys(*with.payload).size(), 8u);  // execution absent, provider_call_id present
}

TEST(Events, LeapSecondCarriesItsFraction) {
  wire::Event w = event_to_wire(sample_event("", "2016-12-31T23:59:60.25Z"));
  // 23:59:60.25 keeps the extra second in nanos, as 1 s + 0.25 s = 1250000000 ns, rather than
  // moving it into seconds.
  EXPECT_EQ(w.timestamp->nanos, 1250000000);
}

TEST(Events, VerdictsFromResponse) {
  // Despite its name, allow holds a "Deny" decision. The extra "x" key must not stop it from
  // decoding.
  wire::Struct allow = json_to_struct(json::parse(R"({"decision":"Deny","mode":"govern","reason":"r","x":1})").as_object());
  wire::Struct missing = json_to_struct(json::parse(R"({"mode":"govern"})").as_object());
  wire::AdjudicatesResponse ok{{wire::Event{.event_id = "a", .payload = allow}}};
  auto r = adjudications_from(ok);
  ASSERT_TRUE(std::holds_alternative<std::vector<model::Adjudicated>>(r));
  const auto& v = std::get<0>(r);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].decision, model::Decision::Deny);
  EXPECT_EQ(v[0].mode, model::Mode::Govern);
  EXPECT_EQ(v[0].reason, "r");

  wire::AdjudicatesResponse bad{{wire::Event{.event_id = "a", .payload = allow},
                                 wire::Event{.event_id = "b", .payload = missing}}};
  // One event missing its decision fails the whole response and names that event's id, even though
  // the first event is valid.
  auto e = adjudications_from(bad);
  ASSERT_TRUE(std::holds_alternative<ClientError>(e));
  EXPECT_EQ(std::get<ClientError>(e).message(),
            "Cannot deserialize adjudication response: validation error: invalid adjudication DTO: could not "
            "decode payload for event 'b'");
}

}  // namespace
}  // namespace vhc::client
