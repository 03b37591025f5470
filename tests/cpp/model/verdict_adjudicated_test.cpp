/*
 * Tests reading and writing of the Adjudicated verdict and its nested policy records through the
 * verdict_test helpers. read_error returns "ok" or the error text, and a true second argument
 * selects the buffered path; round_trip reads then writes, and write serializes a value. Each
 * record is read as a map or as a positional array in field order, mode defaults to monitor, and
 * absent or empty lists are left out on write. The checks also cover reading from a parsed value,
 * order-insensitive map equality, and the cap on list reservation.
 */
#include <gtest/gtest.h>

#include "model/adjudicated.hpp"
#include "verdict_json_cases.hpp"

using namespace vhc::model;
using namespace verdict_test;

// Only the optional fields reason, guardrails and steering take null; the lists metadata and
// policy_sources refuse it. The decision tag is case-sensitive and may be a single-key map with a
// null value. The positional order is decision, mode, reason, metadata, guardrails, steering,
// policy_sources, so six elements leave policy_sources out. Unknown keys, including "Decision",
// are skipped.
TEST(VerdictJson, AdjudicatedReadsEveryShape) {
  const ReadCase cases[] = {
      {R"({"decision":"Allow"})", "ok"},
      {R"({"mode":"steer"})", "missing field `decision`"},
      {R"({"decision":"Allow","mode":null})", "invalid type: null, expected string or map"},
      {R"({"decision":"allow"})", "unknown variant `allow`, expected one of `Allow`, `Deny`, `Escalate`"},
      {R"({"decision":"Allow","mode":"Monitor"})",
       "unknown variant `Monitor`, expected one of `monitor`, `govern`, `steer`"},
      {R"({"decision":{"Escalate":null}})", "ok"},
      {R"({"decision":{"Escalate":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"decision":{"Allow":{}}})", "invalid type: map, expected unit"},
      {R"({"decision":{}})", "invalid value: map, expected map with a single key"},
      {R"({"decision":{"Allow":null,"Deny":null}})", "invalid value: map, expected map with a single key"},
      {R"({"decision":2})", "invalid type: integer `2`, expected string or map"},
      {R"({"decision":"Deny","reason":null,"guardrails":null,"steering":null})", "ok"},
      {R"({"decision":"Deny","metadata":null})", "invalid type: null, expected a sequence"},
      {R"({"decision":"Deny","policy_sources":null})", "invalid type: null, expected a sequence"},
      {R"({"Decision":1,"extra":{"x":[1]},"decision":"Deny"})", "ok"},
      {R"({"decision":"Deny","reason":5})", "invalid type: integer `5`, expected a string"},
      {R"({"decision":"Deny","guardrails":[]})", "invalid length 0, expected struct GuardrailResults with 3 elements"},
      {R"({"decision":"Deny","steering":{"instructions":[]}})", "missing field `explanation`"},
      {R"({"decision":"Deny","metadata":[{"escalate":null}]})", "invalid type: null, expected a boolean"},
      {R"(["Deny","govern",null,[],null,null])", "ok"},
      {R"([])", "invalid length 0, expected struct Adjudicated with 7 elements"},
      {R"(["Deny"])", "invalid length 2, expected struct Adjudicated with 7 elements"},
      {R"(["Deny","govern"])", "invalid length 2, expected struct Adjudicated with 7 elements"},
      {R"(["Deny","govern",null])", "invalid length 4, expected struct Adjudicated with 7 elements"},
      {R"(["Deny","govern",null,[]])", "invalid length 4, expected struct Adjudicated with 7 elements"},
      {R"(["Deny","govern",null,[],null])", "invalid length 5, expected struct Adjudicated with 7 elements"},
      {R"(["Deny","govern",null,[],null,null,[],0])", "invalid length 8, expected fewer elements in array"},
      {R"("Deny")", "invalid type: string \"Deny\", expected struct Adjudicated"},
      {R"(null)", "invalid type: null, expected struct Adjudicated"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Adjudicated>(c.text), c.expected) << c.text;
}

// On the buffered path a unit variant written as {"Allow":{}} is accepted, and an eight-element
// array reports "expected 7 elements in sequence". The missing field and short array errors match
// the direct path.
TEST(VerdictJson, AdjudicatedBufferedPathDiffersInTwoPoints) {
  EXPECT_EQ(read_error<Adjudicated>(R"({"decision":{"Allow":{}}})", true), "ok");
  EXPECT_EQ(read_error<Adjudicated>(R"(["Deny","govern",null,[],null,null,[],0])", true),
            "invalid length 8, expected 7 elements in sequence");
  EXPECT_EQ(read_error<Adjudicated>(R"({"mode":"govern"})", true), "missing field `decision`");
  EXPECT_EQ(read_error<Adjudicated>(R"(["Allow"])", true),
            "invalid length 2, expected struct Adjudicated with 7 elements");
  // Nested records inherit the path.
  EXPECT_EQ(read_error<Adjudicated>(R"({"decision":"Deny","steering":[[],"",0]})", true),
            "invalid length 3, expected 2 elements in sequence");
  // escalate_arg takes null, but the nested metadata map in the second element holds a map where a
  // string belongs, which is an error on the buffered path too.
  EXPECT_EQ(read_error<Adjudicated>(R"({"decision":"Deny","metadata":[{"escalate_arg":null},{"metadata":{"k":{"v":{}}}}]})", true),
            "invalid type: map, expected a string");
}

TEST(VerdictJson, AdjudicatedWritesOnlyWhatIsThere) {
  // Mode is always written, defaulting to monitor. Fields are written in declaration order
  // whatever the input order, an empty reason string and empty guardrails object are kept, and an
  // absent or empty metadata list is left out.
  EXPECT_EQ(round_trip<Adjudicated>(R"({"decision":"Allow"})"), R"({"decision":"Allow","mode":"monitor"})");
  EXPECT_EQ(round_trip<Adjudicated>(R"(["Escalate","steer",null,[],null,null])"),
            R"({"decision":"Escalate","mode":"steer"})");
  EXPECT_EQ(round_trip<Adjudicated>(
                R"({"policy_sources":[{"name":"default","version":3}],"steering":{"explanation":"e","instructions":["i"]},)"
                R"("guardrails":{},"metadata":[{},{"escalate":true}],"reason":"","mode":"govern","decision":"Deny"})"),
            R"({"decision":"Deny","mode":"govern","reason":"","metadata":[{},{"escalate":true}],"guardrails":{},)"
            R"("steering":{"instructions":["i"],"explanation":"e"},"policy_sources":[{"name":"default","version":3}]})");
  // A default-constructed verdict with only the decision set writes the default mode, monitor.
  Adjudicated deny;
  deny.decision = Decision::Deny;
  EXPECT_EQ(write(deny), R"({"decision":"Deny","mode":"monitor"})");
}

// The client reads a response payload (an object converted from a protobuf
// Struct) with the same reader, on the value path.
TEST(VerdictJson, ResponsePayloadAsTheClientReadsIt) {
  // The value path skips the unknown key x, accepts a policy given as an array, and leaves an
  // empty optional for a null available. The written labels come out in byte order, so "B" sorts
  // before "a" and "z".
  Adjudicated a = vhc::json::from_json_value<Adjudicated>(vhc::json::parse(
      R"({"decision":"Deny","mode":"govern","reason":"r","x":1,)"
      R"("policy_sources":[{"name":"ps","version":-1,"labels":{"z":"1","B":"2","a":"3"},)"
      R"("policies":[{"name":"deny-rm"},["allow-read",{}]]}],)"
      R"("guardrails":{"ifc":{"label":"internal","available":null}}})"));
  EXPECT_EQ(a.decision, Decision::Deny);
  EXPECT_EQ(a.mode, Mode::Govern);
  EXPECT_EQ(a.reason, "r");
  ASSERT_EQ(a.policy_sources.size(), 1u);
  EXPECT_EQ(a.policy_sources[0].version, -1);
  EXPECT_EQ(a.policy_sources[0].policies[1].name, "allow-read");
  ASSERT_TRUE(a.guardrails && a.guardrails->ifc);
  EXPECT_FALSE(a.guardrails->ifc->available.has_value());
  EXPECT_EQ(write(a.policy_sources[0]),
            R"({"name":"ps","version":-1,"labels":{"B":"2","a":"3","z":"1"},)"
            R"("policies":[{"name":"deny-rm"},{"name":"allow-read"}]})");
  // On this path a missing decision throws DecodeError instead of producing an error text.
  EXPECT_THROW(vhc::json::from_json_value<Adjudicated>(vhc::json::parse(R"({"mode":"govern"})")),
               vhc::json::DecodeError);
}

TEST(VerdictJson, PolicyRecords) {
  // escalate is a plain boolean and refuses null, while escalate_arg and policy_id take it. Four
  // positional elements are enough for PolicyMetadata.
  const ReadCase metadata[] = {
      {R"({})", "ok"},
      {R"({"escalate":null})", "invalid type: null, expected a boolean"},
      {R"({"escalate_arg":null,"policy_id":null})", "ok"},
      {R"({"metadata":null})", "invalid type: null, expected a map"},
      {R"({"metadata":{"k":1}})", "invalid type: integer `1`, expected a string"},
      {R"([])", "invalid length 0, expected struct PolicyMetadata with 5 elements"},
      {R"([null])", "invalid length 1, expected struct PolicyMetadata with 5 elements"},
      {R"([null,null])", "invalid length 3, expected struct PolicyMetadata with 5 elements"},
      {R"([null,null,true])", "invalid length 3, expected struct PolicyMetadata with 5 elements"},
      {R"([null,null,true,null])", "ok"},
      {R"([null,null,true,null,{},1])", "invalid length 6, expected fewer elements in array"},
      {R"(7)", "invalid type: integer `7`, expected struct PolicyMetadata"},
  };
  for (const auto& c : metadata) EXPECT_EQ(read_error<PolicyMetadata>(c.text), c.expected) << c.text;
  // The buffered path words the overlong array error as "expected 5 elements in sequence".
  EXPECT_EQ(read_error<PolicyMetadata>(R"([null,null,true,null,{},1])", true),
            "invalid length 6, expected 5 elements in sequence");

  // version is an i64: both bounds are accepted, while 2^63, the float 1.0 and the string "1" are
  // refused.
  const ReadCase sets[] = {
      {R"({"name":"s"})", "ok"},
      {R"({})", "missing field `name`"},
      {R"({"name":"s","version":null,"revision":null,"digest":null})", "ok"},
      {R"({"name":"s","version":9223372036854775807})", "ok"},
      {R"({"name":"s","version":-9223372036854775808})", "ok"},
      {R"({"name":"s","version":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"name":"s","version":1.0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"name":"s","version":"1"})", "invalid type: string \"1\", expected i64"},
      {R"({"name":"s","labels":null})", "invalid type: null, expected a map"},
      {R"({"name":"s","policies":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"s","policies":[{}]})", "missing field `name`"},
      {R"({"name":"s","policies":[[]]})", "invalid length 0, expected struct PolicyProvenance with 2 elements"},
      {R"({"name":"s","policies":[["p",{},0]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"name":"s","policies":["p"]})", "invalid type: string \"p\", expected struct PolicyProvenance"},
      {R"(["s"])", "ok"},
      {R"([])", "invalid length 0, expected struct PolicySetProvenance with 6 elements"},
      {R"(["s",1,"r","d",{},[],0])", "invalid length 7, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct PolicySetProvenance"},
  };
  for (const auto& c : sets) EXPECT_EQ(read_error<PolicySetProvenance>(c.text), c.expected) << c.text;

  // A false escalate and empty labels or policies are left out on write, while a true escalate and
  // a version of 0 are kept.
  EXPECT_EQ(round_trip<PolicyMetadata>(R"({"policy_id":"p1","escalate":false,"metadata":{"owner":"sec"}})"),
            R"({"policy_id":"p1","metadata":{"owner":"sec"}})");
  EXPECT_EQ(round_trip<PolicyMetadata>(R"([null,null,true,null])"), R"({"escalate":true})");
  EXPECT_EQ(round_trip<PolicySetProvenance>(R"({"name":"s","version":0,"labels":{},"policies":[]})"),
            R"({"name":"s","version":0})");
}

TEST(VerdictJson, Steering) {
  const ReadCase cases[] = {
      {R"({"instructions":[],"explanation":""})", "ok"},
      {R"({})", "missing field `instructions`"},
      {R"({"instructions":[]})", "missing field `explanation`"},
      {R"({"instructions":null,"explanation":""})", "invalid type: null, expected a sequence"},
      {R"({"instructions":[1],"explanation":""})", "invalid type: integer `1`, expected a string"},
      {R"([[]])", "invalid length 1, expected struct Steering with 2 elements"},
      {R"("s")", "invalid type: string \"s\", expected struct Steering"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Steering>(c.text), c.expected) << c.text;
  // Both Steering fields are required on read and are written even when empty.
  EXPECT_EQ(write(Steering{}), R"({"instructions":[],"explanation":""})");
}

TEST(VerdictJson, HashMapEqualityIgnoresOrder) {
  // Map equality ignores key order but compares values.
  EXPECT_EQ(read<PolicyMetadata>(R"({"metadata":{"a":"1","b":"2"}})"),
            read<PolicyMetadata>(R"({"metadata":{"b":"2","a":"1"}})"));
  EXPECT_NE(read<PolicyMetadata>(R"({"metadata":{"a":"1"}})"), read<PolicyMetadata>(R"({"metadata":{"a":"2"}})"));

  // Large maps (a service may send thousands of entries) are read in order
  // and compared through an index: the same verdicts as a scan gives.
  auto metadata = [](int n, bool reversed, std::string last_value) {
    // Builds n entries k0 through k{n-1}, optionally in reverse order, and gives the last key
    // (k{n-1}) the chosen value.
    std::string text = R"({"metadata":{)";
    for (int j = 0; j < n; ++j) {
      int i = reversed ? n - 1 - j : j;
      text += (j ? "," : "") + ("\"k" + std::to_string(i) + "\":\"") + (i == n - 1 ? last_value : "v") + "\"";
    }
    return read<PolicyMetadata>(text + "}}");
  };
  PolicyMetadata big = metadata(1000, false, "v");
  ASSERT_EQ(big.metadata.size(), 1000u);
  // Entries are kept in read order, not sorted.
  EXPECT_EQ(big.metadata.entries.front().first, "k0");
  EXPECT_EQ(big.metadata.entries.back().first, "k999");
  EXPECT_EQ(big, metadata(1000, true, "v"));
  EXPECT_NE(big, metadata(1000, true, "w"));
  // 999 entries against 1000 must differ on size alone.
  EXPECT_NE(big, metadata(999, false, "v"));
  PolicyMetadata renamed = big;
  renamed.metadata.entries[500].first = "k1000";
  // Checked in both directions, since one side has k1000 and lacks k500, and a lookup from only
  // one side would miss the other's key.
  EXPECT_NE(big, renamed);
  EXPECT_NE(renamed, big);
}

// A list reserves room from the array's length, but never for more than 1 MiB
// of elements: a response of millions of nulls where policy sources belong
// must fail without first asking for gigabytes.  Past the cap a list grows as
// its elements arrive.
TEST(VerdictJson, ListReservationIsCapped) {
  // cap is the number of elements that fill 1 MiB, and list_reserve is checked at compile time to
  // return min(n, cap).
  constexpr std::size_t cap = (std::size_t{1} << 20) / sizeof(PolicySetProvenance);
  static_assert(vhc::json::list_reserve<PolicySetProvenance>(3) == 3);
  static_assert(vhc::json::list_reserve<PolicySetProvenance>(std::size_t{1} << 40) == cap);

  auto sources = [](std::size_t n) {
    // An array of n copies of a minimal source, read through the vector codec from a parsed value.
    vhc::json::Array a(n, vhc::json::parse(R"({"name":"s"})"));
    return vhc::json::Codec<std::vector<PolicySetProvenance>>::read(vhc::json::Value(std::move(a)), {});
  };
  std::vector<PolicySetProvenance> few = sources(100), many = sources(cap + 1);
  // Below the cap the vector reserves exactly n. Past it the vector grows as elements arrive, so
  // its capacity ends up above its size.
  EXPECT_EQ(few.capacity(), 100u);
  EXPECT_EQ(many.size(), cap + 1);
  EXPECT_GT(many.capacity(), many.size());
}
