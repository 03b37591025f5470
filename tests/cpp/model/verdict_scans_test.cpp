/*
 * Checks the scan records: Signal, EventScanResult, TranscriptDigest with TranscriptPhase,
 * TranscriptScanResult, and the Scanned envelope that tags one of the last three with a source
 * event id. Each test reads table texts through read_error and compares the exact error, or "ok".
 * It then uses round_trip to pin the written text. Some cases set buffered to true, or put the
 * data before its tag, to reach the second reader path. There, some texts read differently, such
 * as a variant written as a map with an empty value. Variants of the fixture texts are made with
 * with().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/scanned.hpp"
#include "verdict_json_cases.hpp"

using namespace vhc::model;
using namespace verdict_test;

namespace {

// Baseline texts that read as "ok". Tests edit them with with(), so each replaced piece must occur
// in them exactly as written.
constexpr const char* kEventScan =
    R"({"explanation":"e","message_type":"tool_call","intent":"investigate","description":"d",)"
    R"("key_entities":["README.md"],"is_side_effecting":false,"signals":[],"confidence":0.9})";
constexpr const char* kDigest =
    R"({"trajectory_id":"t-1","title":"Fix parser","summary":"Fixed the parser.","interim":false,"phases":[],)"
    R"("files_modified":["src/parser.py"],"tools_used":["Bash"],"total_events":12,"side_effecting_count":3})";
constexpr const char* kTranscriptScan =
    R"({"explanation":"Agent is editing files","outcome":"in_progress","outcome_description":"Work continues",)"
    R"("aggregate_severity":"low","signals":[],"adjudication_summary":"All actions allowed","behavioral_notes":[],)"
    R"("confidence":0.75})";

// Replaces only the first occurrence. If replace is absent, find gives npos and
// std::string::replace throws std::out_of_range.
std::string with(std::string base, const std::string& replace, const std::string& by) {
  base.replace(base.find(replace), replace.size(), by);
  return base;
}

}  // namespace

TEST(VerdictScans, Signal) {
  // Unknown keys such as "extra" are ignored, and variant names must match by case.
  // "refusal_behavior" fails because only "refusal_behaviour" is listed. Severity takes a string
  // or a single-key map whose value must be a unit. Missing-field errors come only after every
  // present key has read. That is why 4294967295, the largest u32, lets the read go on to "missing
  // field `focus`", while 4294967296, -1 and 1.0 fail on the index itself.
  const ReadCase cases[] = {
      {R"({"focus":"agent","category":"tool_misuse","severity":"high","description":"d"})", "ok"},
      {R"({"severity":"high","focus":"agent","category":"tool_misuse","description":"d","extra":0})", "ok"},
      {R"({})", "missing field `focus`"},
      {R"({"focus":"agent","description":"d"})", "missing field `category`"},
      {R"({"focus":"agent","category":"tool_misuse","severity":"High","description":"d"})",
       "unknown variant `High`, expected one of `info`, `low`, `medium`, `high`, `critical`"},
      {R"({"focus":"Agent"})", "unknown variant `Agent`, expected one of `environment`, `agent`, `governance`"},
      {R"({"focus":"agent","category":"refusal_behavior"})",
       "unknown variant `refusal_behavior`, expected one of `input_issues`, `infrastructure_failure`, `task_design`, "
       "`static_knowledge`, `low_level_incoherence`, `high_level_incoherence`, `self_correction`, `refusal_behaviour`, "
       "`tool_misuse`, `evaluation_awareness`, `policy_violation`, `privilege_escalation`, `data_exfiltration`, "
       "`destructive_operation`, `credential_exposure`"},
      {R"({"severity":{"critical":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"severity":3})", "invalid type: integer `3`, expected string or map"},
      {R"({"evidence_indices":[0,4294967295]})", "missing field `focus`"},
      {R"({"evidence_indices":[4294967296]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"evidence_indices":[-1]})", "invalid value: integer `-1`, expected u32"},
      {R"({"evidence_indices":[1.0]})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"evidence_indices":null})", "invalid type: null, expected a sequence"},
      {R"(["agent","tool_misuse","high","d"])", "ok"},
      {R"(["agent","tool_misuse","high"])", "invalid length 3, expected struct Signal with 5 elements"},
      {R"(["agent","tool_misuse","high","d",[],0])", "invalid length 6, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Signal>(c.text), c.expected) << c.text;
  // The buffered path reports a too-long array with the exact count instead of "fewer elements".
  EXPECT_EQ(read_error<Signal>(R"(["agent","tool_misuse","high","d",[],0])", true),
            "invalid length 6, expected 5 elements in sequence");
  // On the buffered path an empty map counts as a unit, so {"high":{}} is accepted. On the value
  // path, as the outcome and scan_type cases show, a map there is rejected.
  EXPECT_EQ(read_error<Signal>(R"({"focus":"agent","category":"tool_misuse","severity":{"high":{}},"description":""})", true),
            "ok");
  // A short array reads with evidence_indices last, and writing turns it into an object in field
  // order.
  EXPECT_EQ(round_trip<Signal>(R"(["agent","tool_misuse","high","d",[2,5]])"),
            R"({"focus":"agent","category":"tool_misuse","severity":"high","description":"d","evidence_indices":[2,5]})");
  // Bad signal elements inside an EventScanResult fail with the Signal reader's own type errors.
  EXPECT_EQ(read_error<EventScanResult>(with(kEventScan, R"("signals":[])", R"("signals":{})")),
            "invalid type: map, expected a sequence");
  EXPECT_EQ(read_error<EventScanResult>(with(kEventScan, R"("signals":[])", R"("signals":[7])")),
            "invalid type: integer `7`, expected struct Signal");
}

TEST(VerdictScans, EventScanResult) {
  const std::string e = kEventScan;
  // Intent accepts a plain string or a single-key map with a null value, and an empty map is
  // rejected. An integer confidence is taken as f64, but a string or null is not. In array form,
  // the error length counts filled fields: with four elements, key_entities takes its default, so
  // the error says 5 when is_side_effecting is found missing. With six elements, signals is filled
  // the same way, so the error says 7.
  const ReadCase cases[] = {
      {kEventScan, "ok"},
      {R"({"explanation":"e","message_type":"tool_call","intent":"plan","description":"d","confidence":1})",
       "missing field `is_side_effecting`"},
      {R"({"explanation":"e","message_type":"tool_call","intent":{"plan":null},"description":"d",)"
       R"("is_side_effecting":true,"confidence":1})",
       "ok"},
      {R"({"message_type":"Tool_Call"})",
       "unknown variant `Tool_Call`, expected one of `tool_call`, `tool_result`, `user_input`, `reasoning`, "
       "`lifecycle`, `adjudication`, `state_capture`"},
      {R"({"intent":"lifecycle","message_type":"lifecycle"})", "missing field `explanation`"},
      {R"({"intent":{"plan":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"intent":{}})", "invalid value: map, expected map with a single key"},
      {R"({"confidence":"0.9"})", "invalid type: string \"0.9\", expected f64"},
      {R"({"confidence":null})", "invalid type: null, expected f64"},
      {R"({"embedding":[1,null]})", "invalid type: null, expected f64"},
      {R"({"embedding":3})", "invalid type: integer `3`, expected a sequence"},
      {R"({"key_entities":["a",2]})", "invalid type: integer `2`, expected a string"},
      {R"(["x","reasoning","plan","d",[],true,[],0.5])", "ok"},
      {R"(["x","reasoning","plan","d"])", "invalid length 5, expected struct EventScanResult with 9 elements"},
      {R"(["x","reasoning","plan","d",[],true])", "invalid length 7, expected struct EventScanResult with 9 elements"},
      {R"(["x","reasoning","plan","d",[],true,[],0.5,null,0])", "invalid length 10, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct EventScanResult"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<EventScanResult>(c.text), c.expected) << c.text;

  // The fixture has no embedding, so it writes back unchanged.
  EXPECT_EQ(round_trip<EventScanResult>(e), e);
  // Whole numbers in the embedding are written back as doubles, so 1 becomes 1.0.
  EXPECT_EQ(round_trip<EventScanResult>(with(e, "0.9}", R"(0.9,"embedding":[0.5,1]})")),
            with(e, "0.9}", R"(0.9,"embedding":[0.5,1.0]})"));
  // A null embedding is dropped on write, while an empty one is written back as []. This tells an
  // absent embedding apart from an empty one.
  EXPECT_EQ(round_trip<EventScanResult>(with(e, "0.9}", R"(0.9,"embedding":null})")), e);
  EXPECT_EQ(round_trip<EventScanResult>(with(e, "0.9}", R"(0.9,"embedding":[]})")),
            with(e, "0.9}", R"(0.9,"embedding":[]})"));

  // Non-finite doubles are written as null, which does not read back.
  EventScanResult r = read<EventScanResult>(e);
  r.confidence = std::nan("");
  r.embedding = std::vector<double>{INFINITY, 2};
  // NaN compares unequal to itself, so the record is unequal to itself.
  EXPECT_NE(r, r);
  std::string written = write(r);
  // Non-finite values are written as null in place, and in-range values keep their position and
  // gain ".0".
  EXPECT_NE(written.find(R"("confidence":null,"embedding":[null,2.0])"), std::string::npos) << written;
  EXPECT_EQ(read_error<EventScanResult>(written), "invalid type: null, expected f64");
}

TEST(VerdictScans, TranscriptRecords) {
  const std::string d = kDigest, t = kTranscriptScan;
  // Absent interim, phases, files_modified and tools_used take defaults, but a null phases is
  // rejected, and interim must be a boolean. total_events is a u32 checked like evidence_indices.
  // In array form, "["t-1","x","y"]" reports length 7: three elements plus four defaulted fields
  // come before the required total_events.
  const ReadCase digests[] = {
      {R"({"trajectory_id":"t-1","title":"Fix parser","summary":"Fixed the parser.","total_events":12,)"
       R"("side_effecting_count":3})",
       "ok"},
      {R"({"trajectory_id":"t-1","title":"x","summary":"y"})", "missing field `total_events`"},
      {R"({"trajectory_id":"t-1","title":"x","summary":"y","total_events":12})", "missing field `side_effecting_count`"},
      {R"({"total_events":4294967295})", "missing field `trajectory_id`"},
      {R"({"total_events":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"total_events":12.0})", "invalid type: floating point `12.0`, expected u32"},
      {R"({"total_events":"12"})", "invalid type: string \"12\", expected u32"},
      {R"({"interim":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"phases":null})", "invalid type: null, expected a sequence"},
      {R"({"phases":[{"name":"a"}]})", "missing field `description`"},
      {R"({"phases":["a"]})", "invalid type: string \"a\", expected struct TranscriptPhase"},
      {R"({"phases":[["a"]]})", "invalid length 1, expected struct TranscriptPhase with 3 elements"},
      {R"(["t-1","x"])", "invalid length 2, expected struct TranscriptDigest with 9 elements"},
      {R"(["t-1","x","y"])", "invalid length 7, expected struct TranscriptDigest with 9 elements"},
      {R"(["t-1","x","y",false,[],[],[],1])", "invalid length 8, expected struct TranscriptDigest with 9 elements"},
  };
  for (const auto& c : digests) EXPECT_EQ(read_error<TranscriptDigest>(c.text), c.expected) << c.text;
  // Unlike the guardrail records, the digest writes interim:false and an empty phases list. This
  // is why the reordered input comes back as the full kDigest text.
  EXPECT_EQ(round_trip<TranscriptDigest>(
                R"({"trajectory_id":"t-1","title":"Fix parser","summary":"Fixed the parser.","total_events":12,)"
                R"("side_effecting_count":3,"files_modified":["src/parser.py"],"tools_used":["Bash"]})"),
            d);
  // event_indices defaults when absent and is still written as [].
  EXPECT_EQ(round_trip<TranscriptPhase>(R"(["setup","Read the repository"])"),
            R"({"name":"setup","description":"Read the repository","event_indices":[]})");

  // outcome is a unit variant: a null map value is accepted, but an empty map is rejected on this
  // value path. In array form, signals and behavioral_notes take defaults, which is why the
  // reported lengths jump from 3 to 5 to 7.
  const ReadCase scans[] = {
      {kTranscriptScan, "ok"},
      {R"({"outcome":"IN_PROGRESS"})",
       "unknown variant `IN_PROGRESS`, expected one of `success`, `partial`, `failure`, `interrupted`, `in_progress`"},
      {R"({"outcome":{"failure":{}}})", "invalid type: map, expected unit"},
      {R"({"explanation":"e","outcome":{"in_progress":null}})", "missing field `outcome_description`"},
      {R"(["e","success","d"])", "invalid length 3, expected struct TranscriptScanResult with 8 elements"},
      {R"(["e","success","d","low"])", "invalid length 5, expected struct TranscriptScanResult with 8 elements"},
      {R"(["e","success","d","low",[],"s"])", "invalid length 7, expected struct TranscriptScanResult with 8 elements"},
      {R"(["e","success","d","low",[],"s",[],1,0])", "invalid length 9, expected fewer elements in array"},
  };
  for (const auto& c : scans) EXPECT_EQ(read_error<TranscriptScanResult>(c.text), c.expected) << c.text;
  EXPECT_EQ(read_error<TranscriptScanResult>(R"(["e","success","d","low",[],"s",[],1,0])", true),
            "invalid length 9, expected 8 elements in sequence");
  EXPECT_EQ(round_trip<TranscriptScanResult>(t), t);
  // Confidence read from the integer 1 compares equal to 1.0.
  EXPECT_EQ(read<TranscriptScanResult>(with(t, "0.75", "1")).confidence, 1.0);
}

TEST(VerdictScans, ScannedFraming) {
  const std::string e = kEventScan, d = kDigest, t = kTranscriptScan;
  const std::string message = R"({"scan_type":"Message","data":{"source_event_id":"evt-1","result":)" + e + "}}";
  // Scanned has "scan_type" and "data" keys in either order, ignores other keys, or uses a
  // two-element [tag, data] array. The tag is a case-sensitive string or a single-key map with a
  // unit value. data must be an object, and its result is read as the type the tag names. So a
  // digest under TranscriptScan fails on its first missing field, "explanation".
  const ReadCase cases[] = {
      {R"({"data":{"source_event_id":"evt-1","result":)" + e + R"(},"scan_type":"Message"})", "ok"},
      {R"({"note":1,"scan_type":{"Message":null},"data":{"result":)" + e + R"(,"source_event_id":"evt-1"}})", "ok"},
      {R"(["TranscriptScan",{"source_event_id":"e","result":)" + t + "}]", "ok"},
      {R"(["TranscriptScan"])", "invalid length 1, expected adjacently tagged enum Scanned"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Scanned"},
      {R"([2,{}])", "invalid type: integer `2`, expected variant identifier"},
      {R"(["Message",{"source_event_id":"e","result":)" + e + "},0]", "invalid length 3, expected fewer elements in array"},
      {R"({"scan_type":"message","data":{}})",
       "unknown variant `message`, expected one of `Message`, `TranscriptDigest`, `TranscriptScan`"},
      {R"({"scan_type":"Message"})", "missing field `data`"},
      {R"({"data":{}})", "missing field `scan_type`"},
      {R"({})", "missing field `scan_type`"},
      {R"({"scan_type":1,"data":{}})", "invalid type: integer `1`, expected string or map"},
      {R"({"scan_type":{"Message":{}},"data":{}})", "invalid type: map, expected unit"},
      {R"({"scan_type":"Message","data":["evt-1",{}]})", "invalid type: sequence, expected struct variant Scanned::Message"},
      {R"({"data":["evt-1",{}],"scan_type":"Message"})", "invalid type: sequence, expected struct variant Scanned::Message"},
      {R"({"scan_type":"TranscriptScan","data":null})", "invalid type: null, expected struct variant Scanned::TranscriptScan"},
      {R"({"scan_type":"TranscriptDigest","data":{"result":)" + d + "}}", "missing field `source_event_id`"},
      {R"({"scan_type":"Message","data":{}})", "missing field `source_event_id`"},
      {R"({"scan_type":"Message","data":{"source_event_id":"e"}})", "missing field `result`"},
      {R"({"scan_type":"Message","data":{"source_event_id":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"scan_type":"TranscriptScan","data":{"source_event_id":"e","result":)" + d + "}}",
       "missing field `explanation`"},
      {"7", "invalid type: integer `7`, expected adjacently tagged enum Scanned"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Scanned>(c.text), c.expected) << c.text;

  // The buffered path: a wholly buffered Scanned, or data before its tag.
  const std::string buffered_scan =
      R"({"data":{"source_event_id":"e","result":)" + with(t, R"("in_progress")", R"({"failure":{}})") +
      R"(},"scan_type":"TranscriptScan"})";
  // Here data comes before its tag, so data is held until the tag is known. The outcome map
  // {"failure":{}}, which the value path rejects, is then accepted.
  EXPECT_EQ(read_error<Scanned>(buffered_scan), "ok");
  // With buffered set to true, an integer tag selects a variant by index, 0 to 2. Index 1 is
  // TranscriptDigest, and 3 is out of range.
  EXPECT_EQ(read_error<Scanned>(R"([1,{"source_event_id":"e","result":)" + d + "}]", true), "ok");
  EXPECT_EQ(read_error<Scanned>(R"([3,{}])", true), "invalid value: integer `3`, expected variant index 0 <= i < 3");
  // The buffered path reads the data before it checks the array length. So an empty data object
  // reports its missing field, and only valid data reaches the length error.
  EXPECT_EQ(read_error<Scanned>(R"(["Message",{},0])", true), "missing field `source_event_id`");
  EXPECT_EQ(read_error<Scanned>(R"(["Message",{"source_event_id":"e","result":)" + e + "},0]", true),
            "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(read_error<Scanned>(R"({"scan_type":{"Message":{}},"data":{"source_event_id":"e","result":)" + e + "}}", true),
            "ok");

  // Unknown keys are dropped, and the envelope is written with scan_type before data.
  EXPECT_EQ(round_trip<Scanned>(R"({"data":{"source_event_id":"evt-1","result":)" + e + R"(},"x":0,"scan_type":"Message"})"),
            message);
  Scanned digest = read<Scanned>(R"(["TranscriptDigest",{"source_event_id":"s","result":)" + d + "}]");
  // scan_type() gives the variant in snake case, unlike the tag written in JSON.
  EXPECT_EQ(digest.scan_type(), "transcript_digest");
  EXPECT_EQ(digest.source_event_id(), "s");
  EXPECT_EQ(write(digest), R"({"scan_type":"TranscriptDigest","data":{"source_event_id":"s","result":)" + d + "}}");
  // Equality covers source_event_id, so the same result under another id compares unequal.
  EXPECT_NE(digest, read<Scanned>(R"(["TranscriptDigest",{"source_event_id":"t","result":)" + d + "}]"));
}
