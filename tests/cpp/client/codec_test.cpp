// The proto3 codec: exact request bytes, and every decode failure text.
#include <gtest/gtest.h>

#include <cmath>

#include "client/wire.hpp"

namespace vhc::client::wire {
namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

Value str_value(std::string s) { return Value{std::move(s)}; }

// proto3 leaves out a string equal to its default, so the empty event_id writes nothing. An empty
// Timestamp or Struct is still written as key plus length 0. Each key byte is (field << 3) | wire
// type, so 0x12 is field 2 length-delimited and 0x3a is field 7. The bytes() helper writes each
// length as one byte, which holds only for lengths under 128.
TEST(Encode, EventFieldsInOrderWithDefaultsLeftOut) {
  AdjudicatesRequest r;
  Event e;
  e.event_id = "";  // left out
  e.trajectory_id = "t";
  e.agent_id = "a";
  e.timestamp = Timestamp{};  // always written, empty
  e.event_type = "action";
  e.event_name = "tool_call";
  e.payload = Struct{};
  r.events.push_back(e);
  std::string out;
  encode(r, out);
  std::string ev = bytes({0x12, 1, 't', 0x1a, 1, 'a', 0x22, 0}) + bytes({0x2a, 6}) + "action" +
                   bytes({0x32, 9}) + "tool_call" + bytes({0x3a, 0});
  EXPECT_EQ(out, bytes({0x0a, static_cast<int>(ev.size())}) + ev);
}

// The expected event is the timestamp key 0x22, its length and the 17 ts bytes, so it declares 17
// + 2 = 19 bytes.
TEST(Encode, TimestampNegativeSecondsAndNanos) {
  AdjudicatesRequest r;
  r.events.push_back(Event{.timestamp = Timestamp{-1, 500000000}});
  std::string out;
  encode(r, out);
  // seconds -1 is a ten-byte varint; nanos 500000000 = 0x1DCD6500.
  std::string ts = bytes({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01,
                          0x10, 0x80, 0xca, 0xb5, 0xee, 0x01});
  EXPECT_EQ(out, bytes({0x0a, static_cast<int>(ts.size() + 2), 0x22, static_cast<int>(ts.size())}) + ts);
}

// The entries are set in the order b, a, "", n but expected back as "", a, b, n, so the encoder
// sorts Struct entries by key. A Value whose kind is false, 0.0 or empty is still written as that
// kind.
TEST(Encode, ValueKindsWrittenEvenWhenDefault) {
  Struct s;
  s.set("b", Value{0.0});
  s.set("a", Value{ListValue{{Value{true}, Value{NullValue{}}}}});
  s.set("", Value{std::string()});
  s.set("n", Value{});  // no kind: the entry holds only its key
  AdjudicatesRequest r;
  r.events.push_back(Event{.payload = s});
  std::string out;
  encode(r, out);
  // The empty string kind goes in field 3 (0x1a) with length 0 inside the entry's value field 2
  // (0x12).
  std::string entry_empty = bytes({0x12, 2, 0x1a, 0});  // key "" left out
  // ListValue.values is field 1. true is bool kind field 4 (0x20), and null is field 1 varint 0.
  std::string list = bytes({0x0a, 2, 0x20, 1, 0x0a, 2, 0x08, 0});
  std::string entry_a = bytes({0x0a, 1, 'a', 0x12, static_cast<int>(list.size() + 2), 0x32,
                               static_cast<int>(list.size())}) + list;
  // A double kind is field 2 with wire type fixed64 (0x11), so 0.0 still takes eight zero bytes
  // plus the key, giving length 9.
  std::string entry_b = bytes({0x0a, 1, 'b', 0x12, 9, 0x11, 0, 0, 0, 0, 0, 0, 0, 0});
  std::string entry_n = bytes({0x0a, 1, 'n'});
  std::string fields;
  // Each entry is framed again as field 1 of Struct, in sorted order.
  for (auto* e : {&entry_empty, &entry_a, &entry_b, &entry_n})
    fields += bytes({0x0a, static_cast<int>(e->size())}) + *e;
  std::string ev = bytes({0x3a, static_cast<int>(fields.size())}) + fields;
  EXPECT_EQ(out, bytes({0x0a, static_cast<int>(ev.size())}) + ev);
}

// Besides round-tripping nested Struct and ListValue, the second event carries only event_id. It
// must come back equal, so unset fields decode as unset.
TEST(Decode, RoundTripAndStandardRules) {
  AdjudicatesResponse r;
  Struct p;
  p.set("decision", str_value("Allow"));
  p.set("x", Value{Struct{{{"y", Value{ListValue{{Value{1.5}}}}}}}});
  r.events.push_back(Event{"e1", "t", "a", Timestamp{5, 6}, "control", "adjudicated", p});
  r.events.push_back(Event{.event_id = "e2"});
  std::string bytes_out;
  encode(r, bytes_out);
  // Unknown fields at every level are skipped: field 9 (varint) in the
  // response, field 15 (fixed32) appended inside nothing else.
  bytes_out += bytes({0x48, 0x05, 0x7d, 1, 2, 3, 4});
  auto d = decode_response(bytes_out);
  ASSERT_TRUE(d.response) << d.status.message;
  EXPECT_EQ(d.response->events, r.events);
}

TEST(Decode, RepeatedKeyKeepsLastAndKeysSorted) {
  // Struct entries "z", then "decision" twice.
  auto entry = [](std::string k, std::string v) {
    std::string val = bytes({0x1a, static_cast<int>(v.size())}) + v;
    std::string e = bytes({0x0a, static_cast<int>(k.size())}) + k +
                    bytes({0x12, static_cast<int>(val.size())}) + val;
    return bytes({0x0a, static_cast<int>(e.size())}) + e;
  };
  std::string st = entry("z", "1") + entry("decision", "Allow") + entry("decision", "Deny");
  std::string ev = bytes({0x3a, static_cast<int>(st.size())}) + st;
  std::string msg = bytes({0x0a, static_cast<int>(ev.size())}) + ev;
  auto d = decode_response(msg);
  ASSERT_TRUE(d.response);
  const auto& fields = d.response->events.at(0).payload->fields;
  // Three entries decode to two: the later "Deny" replaces "Allow", and "decision" sorts ahead of
  // "z" even though "z" came first on the wire.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].key, "decision");
  EXPECT_EQ(fields[0].value, str_value("Deny"));
  EXPECT_EQ(fields[1].key, "z");
}

TEST(Decode, MessageGivenTwiceIsMerged) {
  // Timestamp {seconds 7} then {nanos 9} in the same event.
  std::string ev = bytes({0x22, 2, 0x08, 7, 0x22, 2, 0x10, 9});
  auto d = decode_response(bytes({0x0a, static_cast<int>(ev.size())}) + ev);
  ASSERT_TRUE(d.response);
  EXPECT_EQ(*d.response->events[0].timestamp, (Timestamp{7, 9}));
}

// Unlike bytes(), wrap writes the length as a full varint, so bodies of 128 bytes or more frame
// correctly. For example, 300 becomes 0xac 0x02.
std::string wrap(char key, const std::string& inner) {
  std::string len;
  std::size_t n = inner.size();
  while (n >= 0x80) { len.push_back(static_cast<char>((n & 0x7f) | 0x80)); n >>= 7; }
  len.push_back(static_cast<char>(n));
  return std::string(1, key) + len + inner;
}

// A Value holding a list holding a Value … `depth` times, innermost null.
std::string nest_values(int depth) {
  // The innermost Value is null kind, field 1 varint 0.
  std::string v = bytes({0x08, 0});
  // Each pass adds two message levels: ListValue.values (0x0a) around the Value, then
  // Value.list_value (0x32) around that list.
  for (int i = 0; i < depth; ++i) v = wrap(0x32, wrap(0x0a, v));
  return v;
}

std::string in_payload(const std::string& value) {
  // Puts the value under key "k" in a Struct entry, then frames it as Struct.fields, Event.payload
  // (0x3a) and AdjudicatesResponse.events.
  std::string entry = bytes({0x0a, 1, 'k'}) + wrap(0x12, value);
  return wrap(0x0a, wrap(0x3a, wrap(0x0a, entry)));
}

TEST(Decode, RecursionBudget) {
  // Response → Event → Struct → entry → Value: 4 levels before the chain.
  // Each nested list takes two (ListValue, Value).
  auto ok = decode_response(in_payload(nest_values(48)));
  EXPECT_TRUE(ok.response) << ok.status.message;
  auto deep = decode_response(in_payload(nest_values(49)));
  ASSERT_FALSE(deep.response);
  EXPECT_NE(deep.status.message.find("recursion limit reached"), std::string::npos);
  // The message names the innermost field first, so it begins with the Value and ListValue path
  // before the recursion text.
  EXPECT_EQ(deep.status.message.rfind("failed to decode Protobuf message: Value.kind: ListValue.values: ", 0), 0u);
}

// The name only labels assertion output. The message is what must follow the fixed decode-failure
// prefix.
struct FailureCase {
  const char* name;
  std::string bytes;
  const char* message;
};

TEST(Decode, FailureTexts) {
  std::string ev_str_bad_utf8 = wrap(0x0a, bytes({0x0a, 2, 0xc3, 0x28}));
  // Errors in top-level unknown fields carry no field path. Errors inside known fields name the
  // innermost field first and the response field last.
  const FailureCase cases[] = {
      {"truncated varint key", bytes({0x80}), "invalid varint"},
      {"eleven-byte varint", bytes({0x48, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
       "invalid varint"},
      {"key above u32", bytes({0x80, 0x80, 0x80, 0x80, 0x10}), "invalid key value: 4294967296"},
      {"wire type 6", bytes({0x0e}), "invalid wire type value: 6"},
      {"tag 0", bytes({0x02, 0}), "invalid tag value: 0"},
      {"events as varint", bytes({0x08, 1}),
       "AdjudicatesResponse.events: invalid wire type: Varint (expected LengthDelimited)"},
      {"event longer than buffer", bytes({0x0a, 5, 0x0a}), "AdjudicatesResponse.events: buffer underflow"},
      {"string past its event", bytes({0x0a, 2, 0x0a, 3, 'a', 'b', 'c'}),
       "AdjudicatesResponse.events: delimited length exceeded"},
      {"bad utf8 event id", ev_str_bad_utf8,
       "Event.event_id: AdjudicatesResponse.events: invalid string value: data is not UTF-8 encoded"},
      {"bad nanos", wrap(0x0a, wrap(0x22, bytes({0x10, 0x80}))),
       "Timestamp.nanos: Event.timestamp: AdjudicatesResponse.events: invalid varint"},
      {"number as varint", in_payload(bytes({0x10, 1})),
       "Value.kind: Struct.fields: Event.payload: AdjudicatesResponse.events: invalid wire type: "
       "Varint (expected SixtyFourBit)"},
      {"short double", in_payload(bytes({0x11, 1, 2})),
       "Value.kind: Struct.fields: Event.payload: AdjudicatesResponse.events: buffer underflow"},
      {"stray end group", bytes({0x4c}), "unexpected end group tag"},
      {"mismatched group", bytes({0x4b, 0x54}), "unexpected end group tag"},
      {"short fixed64 skip", bytes({0x49, 1, 2}), "buffer underflow"},
  };
  // Every failure, whatever its cause, must leave no response and report Code::Internal.
  for (const auto& c : cases) {
    auto d = decode_response(c.bytes);
    EXPECT_FALSE(d.response) << c.name;
    EXPECT_EQ(d.status.code, Code::Internal) << c.name;
    EXPECT_EQ(d.status.message, std::string("failed to decode Protobuf message: ") + c.message) << c.name;
  }
}

TEST(Decode, GroupsAreSkipped) {
  // 0x4b opens a group as field 9, which holds field 1 varint 1, and 0x4c closes the same field 9.
  // The whole group is skipped as unknown.
  auto d = decode_response(bytes({0x4b, 0x08, 1, 0x4c}));
  EXPECT_TRUE(d.response) << d.status.message;
}

}  // namespace
}  // namespace vhc::client::wire
