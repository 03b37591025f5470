// JSON values to and from Struct/Value, and the record of an envelope.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/struct_json.hpp"
#include "json/text.hpp"

namespace vhc::client {
namespace {

// Wraps a double as a wire number value.
wire::Value number(double d) { return wire::Value{d}; }

TEST(StructJson, JsonToStructSortsKeysAndWidensNumbers) {
  // The keys arrive in the order b, a, c, d, e and come out sorted.
  json::Value v = json::parse(R"({"b": 1, "a": [true, null], "c": 9007199254740993, "d": -2, "e": 0.5})");
  wire::Struct s = json_to_struct(v.as_object());
  ASSERT_EQ(s.fields.size(), 5u);
  EXPECT_EQ(s.fields[0].key, "a");
  EXPECT_EQ(s.fields[0].value, (wire::Value{wire::ListValue{{wire::Value{true}, wire::Value{wire::NullValue{}}}}}));
  EXPECT_EQ(s.fields[1].value, number(1.0));
  // Every JSON number becomes a double, so 9007199254740993, one past 2^53, cannot be held and
  // comes back as 9007199254740992.
  EXPECT_EQ(s.fields[2].value, number(9007199254740992.0));
  EXPECT_EQ(s.fields[3].value, number(-2.0));
  EXPECT_EQ(s.fields[4].value, number(0.5));
}

TEST(StructJson, NumbersBackToJson) {
  const double inf = std::numeric_limits<double>::infinity();
  // Integral doubles are written as integers, so -0.0 gives "0"; 2^63 is one past the int64
  // maximum and is written as that maximum, while -2^63 fits exactly; 1e300 keeps exponent form;
  // NaN and the infinities become null.
  const std::pair<double, const char*> cases[] = {
      {3.0, "3"},
      {3.5, "3.5"},
      {1e300, "1e300"},
      {-0.0, "0"},
      {9223372036854775808.0, "9223372036854775807"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (auto [d, text] : cases) EXPECT_EQ(json::write_compact(wire_value_to_json(number(d))), text) << d;
  EXPECT_TRUE(wire_value_to_json(wire::Value{}).is_null());
  // An integral non-negative double comes back as an unsigned integer JSON value, not a float.
  EXPECT_TRUE(wire_value_to_json(number(3.0)).is_u64());
}

TEST(StructJson, StructToJsonObjectInKeyOrder) {
  wire::Struct s;
  s.set("z", wire::Value{std::string("x")});
  s.set("decision", wire::Value{std::string("Allow")});
  s.set("l", wire::Value{wire::ListValue{{number(2.0), wire::Value{false}}}});
  // The output follows key order, not the order in which set was called.
  EXPECT_EQ(json::write_compact(struct_to_json_object(s)), R"({"decision":"Allow","l":[2,false],"z":"x"})");
}

TEST(StructJson, EnvelopeRecord) {
  // The envelope has an empty event_id, a timestamp half a second before the epoch, and a
  // capitalised category and payload type.
  json::Value envelope = json::parse(R"({
    "event_id": "", "trajectory_id": "t1", "agent": {"id": "ag", "name": "n"},
    "timestamp": "1969-12-31T23:59:59.5Z",
    "event": {"category": "Observation", "payload": {"type": "ShellCommandOutput", "data": {}}},
    "actor": {"type": "Agent"}, "causality": {}})");
  wire::Event e = wire_event_from_envelope(envelope);
  EXPECT_EQ(e.event_id, "");
  EXPECT_EQ(e.trajectory_id, "t1");
  EXPECT_EQ(e.agent_id, "ag");
  // -0.5 s is held as -1 s plus 500000000 ns, so the nanos part stays non-negative.
  EXPECT_EQ(*e.timestamp, (wire::Timestamp{-1, 500000000}));
  // The category and the payload type are turned into lower snake case: "Observation" becomes
  // "observation" and "ShellCommandOutput" becomes "shell_command_output".
  EXPECT_EQ(e.event_type, "observation");
  EXPECT_EQ(e.event_name, "shell_command_output");
  ASSERT_TRUE(e.payload);
  std::vector<std::string> keys;
  for (const auto& f : e.payload->fields) keys.push_back(f.key);
  // The payload is the whole envelope as a Struct, with its top-level keys sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"actor", "agent", "causality", "event", "event_id", "timestamp",
                                            "trajectory_id"}));
  // The payload matches the generic JSON-to-wire conversion of the same envelope, so building the
  // event adds nothing to it.
  EXPECT_EQ(json::write_compact(struct_to_json_object(*e.payload)),
            json::write_compact(wire_value_to_json(json_to_wire_value(envelope))));
}

TEST(StructJson, EpochTimestampIsAnEmptyMessage) {
  json::Value envelope = json::parse(R"({"timestamp": "1970-01-01T00:00:00Z"})");
  wire::AdjudicatesRequest r;
  r.events.push_back(wire_event_from_envelope(envelope));
  std::string out;
  wire::encode(r, out);
  // Although every field is zero, the timestamp is still written as an empty message rather than
  // left out of the encoding.
  EXPECT_NE(out.find(std::string("\x22\x00", 2)), std::string::npos);
  EXPECT_EQ(*r.events[0].timestamp, wire::Timestamp{});
}

}  // namespace
}  // namespace vhc::client

#include "client/adjudications.hpp"

namespace vhc::client {
namespace {

// A stand-in reader: an adjudication is an object with a string "decision".
std::optional<std::string> read_decision(json::Object&& o) {
  // An absent or non-string "decision" makes the payload unreadable.
  const json::Value* d = o.find("decision");
  if (!d || !d->is_string()) return std::nullopt;
  return d->as_string();
}

TEST(Adjudications, AllOrNothingInResponseOrder) {
  auto event = [](std::string id, std::optional<wire::Struct> payload) {
    return wire::Event{.event_id = std::move(id), .payload = std::move(payload)};
  };
  wire::Struct allow, deny, extra;
  allow.set("decision", wire::Value{std::string("Allow")});
  deny.set("decision", wire::Value{std::string("Deny")});
  // The reader ignores the extra field, so deny still reads as "Deny".
  deny.set("unknown", wire::Value{1.0});
  wire::AdjudicatesResponse ok{{event("a", allow), event("b", deny)}};
  auto r = read_adjudications<std::string>(ok, read_decision);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(r));
  // Results keep the order of the response.
  EXPECT_EQ(std::get<0>(r), (std::vector<std::string>{"Allow", "Deny"}));

  // A missing payload and an empty one both fail for evt-2; the third event also lacks a payload,
  // but the error names the first failing event, and no partial list is returned.
  for (auto second : {std::optional<wire::Struct>(), std::optional<wire::Struct>(extra)}) {
    wire::AdjudicatesResponse bad{{event("a", allow), event("evt-2", second), event("c", std::nullopt)}};
    auto e = read_adjudications<std::string>(bad, read_decision);
    ASSERT_TRUE(std::holds_alternative<ClientError>(e));
    EXPECT_EQ(std::get<ClientError>(e).text(),
              "decode error: Cannot deserialize adjudication response: validation error: invalid adjudication "
              "DTO: could not decode payload for event 'evt-2'");
  }
  // An empty response gives an empty list, not an error.
  EXPECT_TRUE(std::get<0>(read_adjudications<std::string>(wire::AdjudicatesResponse{}, read_decision)).empty());
}

}  // namespace
}  // namespace vhc::client
