// The trajectory-event union: two levels of adjacent tags, both key orders,
// the array forms, the buffered path, and every payload type written and
// read back.
#include <gtest/gtest.h>

#include <string>

#include "event_json_helpers.hpp"
#include "model/trajectory_event.hpp"

using namespace vhc::model;
using event_tests::check_rows;
using event_tests::reread;

namespace {

// Each check_rows row below pairs one of these two readers with an input text and the text it must
// produce: the event written back out on success, or the exact error message on failure.
constexpr auto event = &reread<TrajectoryEvent>;
constexpr auto control = &reread<Control>;

// kAgent is a minimal agent whose card names its variant as a single-key map with an empty body.
// kThought and kToolCall are the written forms that many rows expect back: category first, then
// payload with type before data.
const std::string kAgent = R"({"id":"a1","provider":"p","platform":"x","card":{"ReActAgentCard":{}}})";
const std::string kThought = R"({"category":"Observation","payload":{"type":"Thought","data":{"thought":"x"}}})";
const std::string kCall = R"({"call_id":"c","tool":"t","arguments":{}})";
// Built from kCall so that rows which inline the same call text compare against matching output.
const std::string kToolCall = R"({"category":"Action","payload":{"type":"ToolCall","data":)" + kCall + "}}";
// A full scan result for the Scanned control payload, which puts a third tagged level (scan_type
// with its own data) under the category and payload tags.
const std::string kScanResult =
    R"({"explanation":"e","message_type":"tool_call","intent":"investigate","description":"d",)"
    R"("key_entities":[],"is_side_effecting":false,"signals":[],"confidence":0.5})";

// Builds the written key order: category, then payload with type before data. For example,
// framed("Control", "Failed", R"({"reason":"r"})") gives
// {"category":"Control","payload":{"type":"Failed","data":{"reason":"r"}}}, which the round trip
// below must reproduce byte for byte.
std::string framed(std::string_view category, std::string_view type, std::string_view data) {
  return std::string(R"({"category":")") + std::string(category) + R"(","payload":{"type":")" + std::string(type) +
         R"(","data":)" + std::string(data) + "}}";
}

}  // namespace

TEST(EventUnionJson, EveryPayloadTypeRoundTrips) {
  // One row per payload variant, grouped by category and in the same order as snake, so the
  // running index pairs each row with its name. A new variant must go into both arrays at the same
  // position. Each data text is already in written form, with optional fields spelled out as null,
  // so a reread must return it unchanged.
  const std::string payloads[][3] = {
      {"Action", "ToolCall", kCall},
      {"Action", "ShellCommand", R"({"call_id":"c","command":"ls","working_dir":null})"},
      {"Action", "WebFetch", R"({"call_id":"c","url":"/u","prompt":"p"})"},
      {"Action", "FileOperation", R"({"call_id":"c","operation":"Delete","path":"p"})"},
      {"Observation", "Prompt", R"({"content":"hi","role":"Assistant"})"},
      {"Observation", "Thought", R"({"thought":"x"})"},
      {"Observation", "ToolOutput", R"({"call_id":"c","success":true,"output":[1,2.5],"error":null})"},
      {"Observation", "ShellCommandOutput", R"({"call_id":"c","exit_code":1,"stdout":"o","stderr":"e"})"},
      {"Observation", "WebFetchOutput", R"({"call_id":"c","url":"/u","code":200,"result":"r"})"},
      {"Observation", "FileOperationResult", R"({"call_id":"c","success":false,"content":null,"error":"e"})"},
      {"Control", "Started", R"({"agent":)" + kAgent + R"(,"task":null})"},
      {"Control", "Completed", R"({"summary":"done"})"},
      {"Control", "Failed", R"({"reason":"r"})"},
      {"Control", "Terminated", R"({"reason":"timeout","terminated_by":"operator"})"},
      {"Control", "Suspended", R"({"reason":"r"})"},
      {"Control", "Resumed", R"({"resumed_by":"ops"})"},
      {"Control", "Adjudicated", R"({"decision":"Deny","mode":"govern","reason":"no"})"},
      {"Control", "Scanned", R"({"scan_type":"Message","data":{"source_event_id":"e","result":)" + kScanResult + "}}"},
      {"State", "Snapshot", R"({"snapshot_id":"s","working_dir":null,"open_files":[],"git_branch":"main","variables":{}})"},
  };
  // The names event_type_name must return, by index in step with the payloads rows above.
  const std::string_view snake[] = {
      "tool_call",  "shell_command", "web_fetch",  "file_operation", "prompt",    "thought",     "tool_output",
      "shell_command_output", "web_fetch_output", "file_operation_result", "started", "completed", "failed",
      "terminated", "suspended",     "resumed",    "adjudicated",    "scanned",   "snapshot"};
  std::size_t i = 0;
  for (const auto& [category, type, data] : payloads) {
    const std::string text = framed(category, type, data);
    // Category-first, type-first text must come back exactly as it went in.
    EXPECT_EQ(reread<TrajectoryEvent>(text), text);
    // Data before its type and payload before its category: the buffered path.
    const std::string swapped = std::string(R"({"payload":{"data":)") + data + R"(,"type":")" + type +
                                R"("},"category":")" + category + R"("})";
    // Both tag levels are reversed here, but the written result must still be the category-first
    // form.
    EXPECT_EQ(reread<TrajectoryEvent>(swapped), text);
    // Decodes from an already parsed value with an empty options argument, so the event itself can
    // be inspected, not just its text.
    TrajectoryEvent e = vhc::json::Codec<TrajectoryEvent>::read(vhc::json::parse(text), {});
    EXPECT_EQ(event_type_name(e), snake[i++]);
    // category_name must be the category with its first letter lowered. Shifting by 'a' - 'A'
    // works because every category here starts with an ASCII capital, so "Observation" becomes
    // "observation".
    std::string lower(category);
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    EXPECT_EQ(category_name(e), lower);
  }
}

// Accepted alternative shapes and the exact text of each refusal. Besides the object form, an
// event may be a two-element array [category, payload], and the payload may itself be [type, data]
// or an object. Unknown keys at either level are skipped, and a category may be a single-key map
// whose value is null.
TEST(EventUnionJson, ShapesAndTexts) {
  const std::string tc = kCall;
  // Tags are case-sensitive, so lowercase "action" is refused, and the message lists all four
  // categories.
  const std::string unknown_category = "unknown variant `action`, expected one of `Action`, `Observation`, `Control`, `State`";
  // Where the payload comes before the category it is held and read later, and that path differs
  // from the direct one. It accepts a numeric variant index with a bound of 0 <= i < variant count
  // (4, 6, 8 or 1). It accepts a type written as a single-key map. It reports an overlong array as
  // "expected N elements in sequence" instead of "fewer elements in array". A Completed payload
  // with empty data is written back with summary set to null.
  check_rows({
      {event, R"({"payload":{"data":{"thought":"x"},"type":"Thought"},"category":"Observation"})", kThought},
      {event, R"(["Observation",["Thought",{"thought":"x"}]])", kThought},
      {event, R"(["Observation",{"data":{"thought":"x"},"type":"Thought"}])", kThought},
      {event, R"({"trace":1,"category":"Action","note":null,"payload":{"type":"ToolCall","x":[],"data":)" + tc + "}}",
       kToolCall},
      {event, R"({"category":{"Action":null},"payload":{"type":"ToolCall","data":)" + tc + "}}", kToolCall},
      {event, "{}", "missing field `category`"},
      {event, R"({"payload":{"type":"Thought","data":{"thought":"x"}}})", "missing field `category`"},
      {event, R"({"category":"Observation"})", "missing field `payload`"},
      {event, R"({"category":"action","payload":{}})", unknown_category},
      {event, R"({"category":1,"payload":{}})", "invalid type: integer `1`, expected string or map"},
      {event, R"({"category":{},"payload":{}})", "invalid value: map, expected map with a single key"},
      {event, R"({"category":{"Action":null,"State":null},"payload":{}})", "invalid value: map, expected map with a single key"},
      {event, R"({"category":{"Action":1},"payload":{}})", "invalid type: integer `1`, expected unit"},
      {event, R"({"category":{"Bogus":1},"payload":{}})",
       "unknown variant `Bogus`, expected one of `Action`, `Observation`, `Control`, `State`"},
      {event, R"({"category":"Action","payload":null})", "invalid type: null, expected adjacently tagged enum Action"},
      {event, R"({"payload":null,"category":"Action"})", "invalid type: null, expected adjacently tagged enum Action"},
      {event, R"({"category":"State","payload":"x"})", "invalid type: string \"x\", expected adjacently tagged enum State"},
      {event, R"({"category":"Action","payload":{"type":"Prompt","data":{}}})",
       "unknown variant `Prompt`, expected one of `ToolCall`, `ShellCommand`, `WebFetch`, `FileOperation`"},
      {event, R"({"category":"Observation","payload":{"type":"X","data":{}}})",
       "unknown variant `X`, expected one of `Prompt`, `Thought`, `ToolOutput`, `ShellCommandOutput`, `WebFetchOutput`, "
       "`FileOperationResult`"},
      {event, R"({"category":"Control","payload":{"type":"X","data":{}}})",
       "unknown variant `X`, expected one of `Started`, `Completed`, `Failed`, `Terminated`, `Suspended`, `Resumed`, "
       "`Adjudicated`, `Scanned`"},
      {event, R"({"payload":{"type":"ToolCall","data":{}},"category":"State"})", "unknown variant `ToolCall`, expected `Snapshot`"},
      {event, R"({"category":"Observation","payload":{"type":"Thought","data":null}})", "invalid type: null, expected struct Thought"},
      {event, R"({"category":"Control","payload":{"type":"Completed"}})", "missing field `data`"},
      {event, R"({"category":"Control","payload":{"data":{}}})", "missing field `type`"},
      {event, R"({"category":"Control","payload":{"type":"Completed","data":{}}})",
       R"({"category":"Control","payload":{"type":"Completed","data":{"summary":null}}})"},
      {event, "[]", "invalid length 0, expected adjacently tagged enum TrajectoryEvent"},
      {event, R"(["Action"])", "invalid length 1, expected adjacently tagged enum TrajectoryEvent"},
      {event, R"(["Observation",["Thought",{"thought":"x"}],0])", "invalid length 3, expected fewer elements in array"},
      {event, R"([0,["Thought",{"thought":"x"}]])", "invalid type: integer `0`, expected variant identifier"},
      {event, R"([{"Action":null},[]])", "invalid type: map, expected variant identifier"},
      {event, "7", "invalid type: integer `7`, expected adjacently tagged enum TrajectoryEvent"},
      {event, R"({"category":"Action","payload":[]})", "invalid length 0, expected adjacently tagged enum Action"},
      {event, R"({"category":"Action","payload":["ToolCall"]})", "invalid length 1, expected adjacently tagged enum Action"},
      // A variant index is read only once the payload was held before its category.
      {event, R"({"category":"Action","payload":[0,)" + tc + "]}", "invalid type: integer `0`, expected variant identifier"},
      {event, R"({"payload":[0,)" + tc + R"(],"category":"Action"})", kToolCall},
      {event, R"({"payload":[4,)" + tc + R"(],"category":"Action"})", "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {event, R"({"payload":[6,{}],"category":"Observation"})", "invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {event, R"({"payload":[8,{}],"category":"Control"})", "invalid value: integer `8`, expected variant index 0 <= i < 8"},
      {event, R"({"payload":[1,{}],"category":"State"})", "invalid value: integer `1`, expected variant index 0 <= i < 1"},
      {event, R"({"category":"Observation","payload":["Thought",{"thought":"x"},0]})",
       "invalid length 3, expected fewer elements in array"},
      {event, R"({"payload":["Thought",{"thought":"x"},0],"category":"Observation"})",
       "invalid length 3, expected 2 elements in sequence"},
      {event, R"({"payload":{"type":{"Thought":{}},"data":{"thought":"x"}},"category":"Observation"})", kThought},
      {event, R"({"category":"Observation","payload":{"type":{"Thought":{}},"data":{"thought":"x"}}})",
       "invalid type: map, expected unit"},
      {event, R"({"category":"Observation","payload":{"type":"Thought","data":["a","b"]}})",
       "invalid length 2, expected fewer elements in array"},
      {event, R"({"category":"Observation","payload":{"data":["a","b"],"type":"Thought"}})",
       "invalid length 2, expected 1 element in sequence"},
  });
}

// The Control union read by itself, with a type/data tag pair. The data body may be a map or a
// positional array that fills fields in declaration order.
TEST(EventUnionJson, ControlRecords) {
  // For example, Terminated ["r","x"] fills reason, then terminated_by. Keys differing only in
  // case, such as "Reason", are skipped as unknown. An Adjudicated body with no mode is written
  // with mode "monitor". As in the event rows, an overlong array gets a different message when the
  // data arrives before its type.
  check_rows({
      {control, R"({"type":"Started","data":{"agent":)" + kAgent + "}}",
       R"({"type":"Started","data":{"agent":)" + kAgent + R"(,"task":null}})"},
      {control, R"({"type":"Started","data":{"task":"x"}})", "missing field `agent`"},
      {control, R"({"type":"Started","data":{"agent":null}})", "invalid type: null, expected struct Agent"},
      {control, R"({"type":"Started","data":[)" + kAgent + "]}", "invalid length 1, expected struct Started with 2 elements"},
      {control, R"({"type":"Completed","data":[null]})", R"({"type":"Completed","data":{"summary":null}})"},
      {control, R"({"type":"Completed","data":[]})", "invalid length 0, expected struct Completed with 1 element"},
      {control, R"({"type":"Completed","data":"done"})", "invalid type: string \"done\", expected struct Completed"},
      {control, R"({"type":"Failed","data":{"reason":"r","Reason":5}})", R"({"type":"Failed","data":{"reason":"r"}})"},
      {control, R"({"type":"Failed","data":{"reason":null}})", "invalid type: null, expected a string"},
      {control, R"({"type":"Failed","data":["r","x"]})", "invalid length 2, expected fewer elements in array"},
      {control, R"({"data":["r","x"],"type":"Failed"})", "invalid length 2, expected 1 element in sequence"},
      {control, R"({"type":"Suspended","data":["r"]})", R"({"type":"Suspended","data":{"reason":"r"}})"},
      {control, R"({"type":"Terminated","data":["r","x"]})", R"({"type":"Terminated","data":{"reason":"r","terminated_by":"x"}})"},
      {control, R"({"type":"Terminated","data":{"reason":"r"}})", "missing field `terminated_by`"},
      {control, R"({"type":"Terminated","data":{}})", "missing field `reason`"},
      {control, R"({"type":"Resumed","data":{"resumed_by":7}})", "invalid type: integer `7`, expected a string"},
      {control, R"({"type":"Resumed","data":true})", "invalid type: boolean `true`, expected struct Resumed"},
      // The verdict read from content held before its type.
      {control, R"({"data":{"decision":"Deny"},"type":"Adjudicated"})",
       R"({"type":"Adjudicated","data":{"decision":"Deny","mode":"monitor"}})"},
      {control, R"({"data":{"mode":"govern"},"type":"Adjudicated"})", "missing field `decision`"},
      {control, R"({"data":["Allow"],"type":"Adjudicated"})", "invalid length 2, expected struct Adjudicated with 7 elements"},
      {control, R"({"data":["Allow","steer",null,[],null,null],"type":"Adjudicated"})",
       R"({"type":"Adjudicated","data":{"decision":"Allow","mode":"steer"}})"},
      {control, R"({"data":["Allow","steer",null,[],null,null,[],0],"type":"Adjudicated"})",
       "invalid length 8, expected 7 elements in sequence"},
  });
}
