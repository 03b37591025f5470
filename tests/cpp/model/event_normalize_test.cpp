// The hook-envelope normaliser: "raw" removed by swap-remove, its facts folded
// into a coding card only where the card has no usable value, non-objects
// refused with the fixed text.
#include <gtest/gtest.h>

#include "json/text.hpp"
#include "model/normalize.hpp"

using vhc::model::normalize_event_envelope;

namespace {

// Parses text and normalises it in place. Returns the compact result, or the message when a
// DecodeError is thrown.
std::string normalized(std::string_view text) {
  vhc::json::Value v = vhc::json::parse(text);
  try {
    normalize_event_envelope(v);
  } catch (const vhc::json::DecodeError& e) {
    return e.what();
  }
  return vhc::json::write_compact(v);
}

// An envelope whose agent card is a coding card with the given members.
std::string coding(std::string_view raw, std::string_view card) {
  // raw comes first and trajectory_id last, so removing raw moves trajectory_id into the first
  // slot. coding_out writes the keys in that resulting order.
  return std::string(R"({"raw":)") + std::string(raw) + R"(,"event_id":"e","agent":{"id":"a","card":{"CodingAgentCard":{)" +
         std::string(card) + R"(}}},"trajectory_id":"t"})";
}
std::string coding_out(std::string_view card) {
  return std::string(R"({"trajectory_id":"t","event_id":"e","agent":{"id":"a","card":{"CodingAgentCard":{)") +
         std::string(card) + R"(}}}})";
}

}  // namespace

TEST(EventNormalize, RawRemovedAndLastKeyMovesIntoItsPlace) {
  EXPECT_EQ(normalized(R"({"a":1,"b":2})"), R"({"a":1,"b":2})");
  // raw is at index 1 of four keys. c, the last key, takes its place while b keeps its position,
  // giving the order a, c, b.
  EXPECT_EQ(normalized(R"({"a":1,"raw":{"cwd":"/r"},"b":2,"c":3})"), R"({"a":1,"c":3,"b":2})");
  // raw is removed whatever its value, even when it is a string or null.
  EXPECT_EQ(normalized(R"({"raw":"text"})"), R"({})");
  EXPECT_EQ(normalized(R"({"raw":null,"x":1})"), R"({"x":1})");
  // A ReAct card and a missing agent are left alone.
  EXPECT_EQ(normalized(R"({"raw":{"cwd":"/r"},"agent":{"card":{"ReActAgentCard":{}}}})"),
            R"({"agent":{"card":{"ReActAgentCard":{}}}})");
  // With no agent, the cwd has nowhere to go and is dropped along with raw.
  EXPECT_EQ(normalized(R"({"raw":{"cwd":"/r"},"x":1})"), R"({"x":1})");
}

TEST(EventNormalize, FoldsRawIntoTheCodingCard) {
  // cwd fills workspace_root only when that member is absent, empty or not a string. It replaces
  // the member in place, or is appended after the existing members. A non-empty workspace_root is
  // kept, and an empty cwd adds nothing. normalized_context is added as an empty object in every
  // case below where the card lacks it.
  struct Case {
    // Other raw facts go into normalized_context under prefixed keys. hook_event_name is trimmed
    // and dropped when it is only whitespace, and initial_label is kept untrimmed. An existing
    // context entry is kept unless it is empty or not a string. Raw values that are not strings,
    // such as 5 or null, are ignored.
    std::string raw, card, out;
  } cases[] = {
      {R"({"cwd":"/repo"})", R"("execution_mode":"m")",
       R"("execution_mode":"m","workspace_root":"/repo","normalized_context":{})"},
      {R"({"cwd":"/repo"})", R"("workspace_root":"","x":1)", R"("workspace_root":"/repo","x":1,"normalized_context":{})"},
      {R"({"cwd":"/repo"})", R"("workspace_root":7)", R"("workspace_root":"/repo","normalized_context":{})"},
      {R"({"cwd":"/repo"})", R"("workspace_root":"/other")", R"("workspace_root":"/other","normalized_context":{})"},
      {R"({"cwd":""})", R"()", R"("normalized_context":{})"},
      {R"({"hook_event_name":"  start \n","initial_label":" l ","permission_mode":"plan","transcript_path":"/t"})", "",
       R"("normalized_context":{"vantrel.initial_label":" l ","codex.hook_event_name":"start",)"
       R"("codex.permission_mode":"plan","codex.transcript_path":"/t"})"},
      // U+3000 and U+2028 are Unicode white space too
      {"{\"hook_event_name\":\"\xE3\x80\x80go\xE2\x80\xA8\"}", "", R"("normalized_context":{"codex.hook_event_name":"go"})"},
      {R"({"hook_event_name":"   "})", "", R"("normalized_context":{})"},
      {R"({"permission_mode":"auto"})", R"("normalized_context":{"codex.permission_mode":"plan"})",
       R"("normalized_context":{"codex.permission_mode":"plan"})"},
      {R"({"permission_mode":"auto"})", R"("normalized_context":{"codex.permission_mode":"","k":1})",
       R"("normalized_context":{"codex.permission_mode":"auto","k":1})"},
      {R"({"permission_mode":"auto"})", R"("normalized_context":{"codex.permission_mode":3})",
       R"("normalized_context":{"codex.permission_mode":"auto"})"},
      {R"({"permission_mode":5,"initial_label":null})", "", R"("normalized_context":{})"},
      // a context that is not an object is left for the card reader to judge
      {R"({"permission_mode":"auto","cwd":"/r"})", R"("normalized_context":null)",
       R"("normalized_context":null,"workspace_root":"/r")"},
      {R"({"permission_mode":"auto"})", R"("normalized_context":"x")", R"("normalized_context":"x")"},
  };
  // The raw and card texts are printed with a failure to identify the case.
  for (const Case& c : cases) EXPECT_EQ(normalized(coding(c.raw, c.card)), coding_out(c.out)) << c.raw << " " << c.card;
}

// Every input that is not an object must throw UnnormalizedEventError with the full fixed text and
// leave the value as parsed.
TEST(EventNormalize, RefusesWhatIsNotAnObject) {
  const std::string text =
      "E_UNNORMALIZED_TRAJECTORY_EVENT: event payload must be a normalized trajectory event envelope. Upgrade the "
      "Vantrel harness client and map provider hook data into typed event fields. payload must be a JSON object "
      "event envelope.";
  // Pins the expected text at 227 bytes, so any change to the literal fails here before the loop
  // runs.
  ASSERT_EQ(text.size(), 227u);
  for (const char* input : {"[1,2]", "\"x\"", "null", "3"}) {
    vhc::json::Value v = vhc::json::parse(input);
    try {
      normalize_event_envelope(v);
      ADD_FAILURE() << input;
    } catch (const vhc::model::UnnormalizedEventError& e) {
      // what() gives the whole text, while message() gives only the final sentence.
      EXPECT_EQ(e.what(), text);
      EXPECT_EQ(e.message(), "payload must be a JSON object event envelope.");
    }
    // The refused value must still write back exactly as it was parsed.
    EXPECT_EQ(vhc::json::write_compact(v), input);
  }
}
