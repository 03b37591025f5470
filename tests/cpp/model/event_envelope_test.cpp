// The event envelope: its JSON (key order, omissions, timestamps, the
// positional form, the nested records), the constructor's rules, and reading
// through the normaliser.
#include <gtest/gtest.h>

#include <string>

#include "event_json_helpers.hpp"
#include "model/coding_card.hpp"
#include "model/event.hpp"

using namespace vhc::model;
using event_tests::check_rows;
using event_tests::reread;

namespace {

// Each alias binds reread to one record type. Each takes text and a buffered flag and returns the
// written-back text or the error message, so one check_rows table can mix record types.
constexpr auto envelope = &reread<Event>;
constexpr auto actor = &reread<Actor>;
constexpr auto causality = &reread<Causality>;
constexpr auto execution = &reread<ExecutionAttribution>;
constexpr auto timestamp = &reread<Timestamp>;

// These are minimal valid nested records spliced into envelope_text and the positional arrays.
// Changing one changes the expected output of every row built from it.
const std::string kAgent = R"({"id":"a1","provider":"p","platform":"x","card":{"ReActAgentCard":{}}})";
const std::string kEventPayload =
    R"({"category":"Action","payload":{"type":"ToolCall","data":{"call_id":"c","tool":"t","arguments":{}}}})";
const std::string kActor = R"({"id":"u-1","actor_type":"Human"})";
const std::string kCausality = R"({"correlation_id":"corr-1","causation_id":null,"parent_id":null})";

// Keys are in the order the writer emits them. So with the default timestamp and an empty tail,
// the text is its own written form. tail goes just before the closing brace and must begin with a
// comma.
std::string envelope_text(std::string_view ts = "2025-01-02T03:04:05.500Z", std::string_view tail = "") {
  return R"({"event_id":"evt-1","trajectory_id":"t-1","agent":)" + kAgent + R"(,"timestamp":")" + std::string(ts) +
         R"(","event":)" + kEventPayload + R"(,"actor":)" + kActor + R"(,"causality":)" + kCausality +
         std::string(tail) + "}";
}

// Reads kAgent through the codec, so build_event gets the same agent that the text fixtures
// describe.
Agent agent() { return vhc::json::Codec<Agent>::read(vhc::json::parse(kAgent), {}); }
TrajectoryEvent thought() { return Observation(Thought{"t"}); }

// Calls build_event with the given options. It returns the EventArgumentError message, or ok when
// construction succeeds; other exceptions pass through to the test.
std::string build_error(EventOptions o) {
  try {
    build_event(agent(), "t", thought(), std::move(o));
  } catch (const EventArgumentError& e) {
    return e.what();
  }
  return "ok";
}

}  // namespace

TEST(EventEnvelopeJson, WrittenAndRead) {
  // A whole-second timestamp is written without a fraction, and provider_call_id and execution are
  // written when they are set.
  const std::string full = envelope_text("2025-01-02T03:04:05Z", R"(,"provider_call_id":"p","execution":{"agent_name":"child"})");
  // This positional envelope stops after causality, at seven elements. Each row closes it
  // directly, or adds two nulls for provider_call_id and execution, making nine.
  const std::string positional = "[\"evt-1\",\"t-1\"," + kAgent + ",\"2025-01-02T03:04:05.500Z\"," + kEventPayload +
                                 "," + kActor + "," + kCausality;
  // In these rows, a +02:00 offset becomes Z and .5 is written as .500. Null optional fields and
  // the unknown raw key read as absent. Six positional elements are too few and ten too many.
  // Actor types match case exactly, an empty agent_path is omitted, and a null agent_path is
  // refused. Causality needs all three positional slots, while execution accepts one.
  check_rows({
      {envelope, envelope_text(), "="},
      {envelope, full, "="},
      {envelope, envelope_text("2025-01-02T05:04:05.5+02:00", R"(,"provider_call_id":null,"execution":null,"raw":1)"),
       envelope_text()},
      {envelope, positional + "]", envelope_text()},
      {envelope, positional + ",null,null]", envelope_text()},
      {envelope, "[\"evt-1\",\"t-1\"," + kAgent + ",\"2025-01-02T03:04:05Z\"," + kEventPayload + "," + kActor + "]",
       "invalid length 6, expected struct Event with 9 elements"},
      {envelope, positional + ",null,null,0]", "invalid length 10, expected fewer elements in array"},
      {envelope, R"({"trajectory_id":"t"})", "missing field `event_id`"},
      {envelope, R"({"event_id":"e","trajectory_id":"t","agent":)" + kAgent + "}", "missing field `timestamp`"},
      {envelope, "\"x\"", "invalid type: string \"x\", expected struct Event"},
      {actor, R"({"actor_type":{"Agent":null},"id":"a"})", R"({"id":"a","actor_type":"Agent"})"},
      {actor, R"({"id":"u","actor_type":"human"})", "unknown variant `human`, expected one of `Human`, `Agent`, `System`, `Policy`"},
      {actor, R"({"actor_type":"Human"})", "missing field `id`"},
      {actor, R"({"id":"u"})", "missing field `actor_type`"},
      {actor, R"(["u"])", "invalid length 1, expected struct Actor with 2 elements"},
      {causality, R"(["c",null,null])", R"({"correlation_id":"c","causation_id":null,"parent_id":null})"},
      {causality, R"(["c",null])", "invalid length 2, expected struct Causality with 3 elements"},
      {causality, R"({"parent_id":"p"})", "missing field `correlation_id`"},
      {execution, R"({"agent_name":"child","agent_path":[]})", R"({"agent_name":"child"})"},
      {execution, R"(["a",["r","a"]])", R"({"agent_name":"a","agent_path":["r","a"]})"},
      {execution, R"(["a"])", R"({"agent_name":"a"})"},
      {execution, "[]", "invalid length 0, expected struct ExecutionAttribution with 2 elements"},
      {execution, R"({"agent_name":"a","agent_path":null})", "invalid type: null, expected a sequence"},
      {execution, "1", "invalid type: integer `1`, expected struct ExecutionAttribution"},
  });
}

// Timestamps are stored in UTC and written with Z. The fraction is written with the fewest of
// three, six or nine digits that hold it: .5 becomes .500, .000002 stays at six digits, and
// .0000015 becomes .000001500.
TEST(EventEnvelopeJson, Timestamps) {
  // A space with a trailing UTC is accepted in place of T and Z, and a leap second of 60 is kept.
  // Years pushed outside 0 to 9999 are written with a sign, but a sign on a four-digit year is
  // refused on reading.
  check_rows({
      {timestamp, R"("2025-01-02T03:04:05Z")", "="},
      {timestamp, R"("2025-01-02T05:04:05+02:00")", R"("2025-01-02T03:04:05Z")"},
      {timestamp, R"("2025-01-02 03:04:05.123456 UTC")", R"("2025-01-02T03:04:05.123456Z")"},
      {timestamp, R"("2025-01-02T03:04:05.000002Z")", "="},
      {timestamp, R"("2025-01-02T03:04:05.0000015Z")", R"("2025-01-02T03:04:05.000001500Z")"},
      {timestamp, R"("2016-12-31T23:59:60.5Z")", R"("2016-12-31T23:59:60.500Z")"},
      // years pushed out of 0..9999 by the offset are written signed, and read back
      {timestamp, R"("0000-01-01T00:30:00+01:00")", R"("-0001-12-31T23:30:00Z")"},
      {timestamp, R"("-0001-12-31T23:30:00Z")", "="},
      {timestamp, R"("9999-12-31T23:30:00-01:00")", R"("+10000-01-01T00:30:00Z")"},
      {timestamp, R"("+10000-01-01T00:30:00Z")", "="},
      {timestamp, R"("+2024-05-01T12:00:00Z")", "input contains invalid characters"},
      {timestamp, R"("2025-01-02")", "premature end of input"},
      {timestamp, R"("2025-01-02T03:04:05Zx")", "trailing input"},
      {timestamp, R"("2025-13-02T03:04:05Z")", "input is out of range"},
      {timestamp, R"("2025-01-0xT03:04:05Z")", "input contains invalid characters"},
      {timestamp, "1735787045", "invalid type: integer `1735787045`, expected an RFC 3339 formatted date and time string"},
  });
}

// Inline asset content is kept in the wire JSON. It must appear once in the envelope's agent and
// once in the Started payload's agent, and the wire value must read back to an equal event.
TEST(EventEnvelopeJson, WireFormKeepsAssetContent) {
  const std::string card =
      R"({"CodingAgentCard":{"metadata":{"schema_version":"1","hook_version":"1"},"workspace_root":"/r",)"
      R"("execution_mode":"m","capabilities":{"tools":[],"hook_commands":[],"slash_commands":[],"named_agents":[],)"
      R"("skills":[]},"assets":[{"scope":"s","kind":"k","name":"n","path":"p","content_sha256":"h",)"
      R"("content":"secret"}],"settings":[]}})";
  Agent a = vhc::json::Codec<Agent>::read(vhc::json::parse(R"({"id":"a","provider":"p","platform":"x","card":)" + card + "}"), {});
  // Started carries the same agent, which puts the card's asset into the event a second time.
  Event e = build_event(a, "t", Control(Started{a, std::nullopt}), {});
  const std::string wire = vhc::json::write_compact(event_wire_json(e));
  // find and rfind give different positions only when the text occurs at least twice.
  EXPECT_NE(wire.find(R"("content":"secret")"), wire.rfind(R"("content":"secret")")) << wire;  // envelope and payload
  EXPECT_EQ(vhc::json::Codec<Event>::read(event_wire_json(e), {}), e);
}

// to_json writes straight from the event, leaving out inline asset content
// wherever an object has an asset's shape: the same text as filtering the
// written value.
TEST(EventEnvelopeJson, FilteredTextMatchesTheFilteredValue) {
  // asset holds an asset's keys without its closing brace, so each use appends further members and
  // then closes the object.
  const std::string asset = R"({"scope":"s","kind":"k","name":"n","path":"p","content_sha256":"h")";
  const std::string card =
      R"({"CodingAgentCard":{"metadata":{"schema_version":"1","hook_version":"1"},"workspace_root":"/r",)"
      R"("execution_mode":"m","capabilities":{"tools":[],"hook_commands":[],"slash_commands":[],"named_agents":[],)"
      R"("skills":[]},"assets":[)" + asset + R"(,"content":"secret","content_size_bytes":6,"content_truncated":true}],)"
      R"("settings":[],"normalized_context":)" + asset + R"(,"content":"x"}}})";
  const std::string agent_text = R"({"id":"a","provider":"p","platform":"x","card":)" + card + "}";
  // Asset-shaped objects sit in a Started agent's card and inside tool-call arguments, with extra
  // keys mixed in and content first. One object has only scope and content, and one is a
  // snapshot's variables. Every writer path must treat them identically.
  const std::string payloads[] = {
      R"({"category":"Control","payload":{"type":"Started","data":{"agent":)" + agent_text + R"(,"task":null}}})",
      R"({"category":"Action","payload":{"type":"ToolCall","data":{"call_id":"c","tool":"t","arguments":)"
      R"([{"content":1,"scope":"s","kind":"k","x":0,"name":"n","path":"p","content_sha256":"h","y":[]},)"
      R"({"scope":"s","content":2}]}}})",
      R"({"category":"State","payload":{"type":"Snapshot","data":{"snapshot_id":"s","working_dir":null,)"
      R"("open_files":[],"git_branch":null,"variables":)" + asset + R"(,"content_truncated":false,"z":1}}}})",
  };
  for (const std::string& payload : payloads) {
    // The timestamp is a leap second with nanoseconds and provider_call_id is empty: edge values
    // that all three writers must render alike.
    const std::string text = R"({"event_id":"e","trajectory_id":"t","agent":)" + agent_text +
                             R"(,"timestamp":"2016-12-31T23:59:60.000000001Z","event":)" + payload +
                             R"(,"actor":{"id":"a","actor_type":"Agent"},"causality":{"correlation_id":"c",)"
                             R"("causation_id":"p","parent_id":null},"provider_call_id":"","execution":{"agent_name":"w"}})";
    // event_from_json_value normalises before reading. This text has no raw key, so it is read as
    // it stands.
    const Event e = event_from_json_value(vhc::json::parse(text));
    // The reference result: the event is written to a Value, then the filter's apply removes
    // inline asset content from it.
    vhc::json::Value filtered = vhc::json::Codec<Event>::write(e);
    kInlineAssetContent.apply(filtered);
    // The streaming text writer is given the same filter, and its output must equal the compact
    // text of the filtered Value.
    vhc::json::TextWriter w{.filter = &kInlineAssetContent};
    vhc::json::write_text(e, w);
    EXPECT_EQ(w.out.view(), vhc::json::write_compact(filtered));
    // ValueBuilder is the third path: it builds a Value with the filter applied while the event is
    // written into it.
    vhc::json::ValueBuilder built(&kInlineAssetContent);
    vhc::json::write_to(e, built);
    EXPECT_EQ(vhc::json::write_compact(built.take()), vhc::json::write_compact(filtered));
    // The only secret is the content of an asset in the card, so its absence shows the filter
    // reached every copy of that card.
    EXPECT_EQ(w.out.view().find("secret"), std::string_view::npos);
    // Without a filter, the streamed text must match event_wire_json, which keeps asset content.
    vhc::json::TextWriter unfiltered;
    vhc::json::write_text(e, unfiltered);
    EXPECT_EQ(unfiltered.out.view(), vhc::json::write_compact(event_wire_json(e)));
  }
}

// Content may nest as deep as the limit wherever it sits, the deepest place
// being an MCP server's headersHelper in the coding card of a Started
// payload's agent; one level more is refused by the reader, not the parser.
TEST(EventEnvelopeJson, ContentOfTheFullDepthSurvivesItsDeepestPlace) {
  using vhc::json::kMaxDepth;
  // nested(3) gives [[[]]]: empty arrays nested depth levels deep.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Puts content as the headersHelper of a server in the settings of a coding card, itself inside
  // the agent of a Started payload.
  auto with_content = [](const std::string& content) -> std::string {
    const std::string card =
        R"({"CodingAgentCard":{"metadata":{"schema_version":"1","hook_version":"1"},"workspace_root":"/r",)"
        R"("execution_mode":"m","capabilities":{"tools":[],"hook_commands":[],"slash_commands":[],"named_agents":[],)"
        R"("skills":[]},"assets":[],"settings":[{"scope":"s","path":"p","content_sha256":"h","allow_permissions":[],)"
        R"("deny_permissions":[],"hook_commands":[],"mcp_servers":{"m":{"type":"http","url":"u","headers":{},)"
        R"("headersHelper":)" + content + "}}}]}}";
    return R"({"event_id":"e","trajectory_id":"t","agent":)" + kAgent +
           R"(,"timestamp":"2025-01-02T03:04:05Z","event":{"category":"Control","payload":{"type":"Started",)"
           R"("data":{"agent":{"id":"a","provider":"p","platform":"x","card":)" + card + R"(},"task":null}}},)"
           R"("actor":)" + kActor + R"(,"causality":)" + kCausality + "}";
  };
  // Puts content into a tool call's arguments, a free-form value only a few levels below the
  // envelope.
  auto with_arguments = [](const std::string& arguments) -> std::string {
    return R"({"event_id":"e","trajectory_id":"t","agent":)" + kAgent +
           R"(,"timestamp":"2025-01-02T03:04:05Z","event":{"category":"Action","payload":{"type":"ToolCall",)"
           R"("data":{"call_id":"c","tool":"t","arguments":)" + arguments + R"(}}},"actor":)" + kActor +
           R"(,"causality":)" + kCausality + "}";
  };
  // Unary plus turns each captureless lambda into a function pointer, so both can share one
  // initializer list.
  for (std::string (*text)(const std::string&) : {+with_content, +with_arguments}) {
    // At exactly kMaxDepth, the text must parse, read and be written back unchanged.
    const std::string deepest = text(nested(kMaxDepth));
    EXPECT_EQ(vhc::json::write_compact(event_wire_json(event_from_json_value(vhc::json::parse(deepest)))), deepest);
    try {
      // The DecodeError comes from event_from_json_value after parse has accepted the text, and
      // its message is checked exactly.
      event_from_json_value(vhc::json::parse(text(nested(kMaxDepth + 1))));
      ADD_FAILURE() << "content nested deeper than the limit was read";
    } catch (const vhc::json::DecodeError& e) {
      EXPECT_STREQ(e.what(), "recursion limit exceeded");
    }
  }
}

// With empty options, build_event makes a 40-character evt- id and a fresh corr- correlation id,
// and uses an Agent actor with the agent's id. It also sets a current timestamp and leaves
// provider_call_id, execution and parent_id unset.
TEST(EventConstruction, Defaults) {
  Event e = build_event(agent(), "", thought(), {});
  EXPECT_EQ(e.event_id.size(), 40u);
  EXPECT_EQ(e.event_id.rfind("evt-", 0), 0u);
  EXPECT_EQ(e.causality.correlation_id.rfind("corr-", 0), 0u);
  EXPECT_EQ(e.actor, (Actor{"a1", ActorType::Agent}));
  EXPECT_FALSE(e.provider_call_id || e.execution || e.causality.parent_id);
  // A second call gives different causality, so the ids are generated for each event.
  EXPECT_NE(build_event(agent(), "", thought(), {}).causality, e.causality);
  // The check passes as long as the later event's seconds are no more than one below before.
  Timestamp before = now_utc();
  EXPECT_LE(before.secs - build_event(agent(), "", thought(), {}).timestamp.secs, 1);

  // Options given are used as they stand. An empty event_id is kept, provider_call_id keeps its
  // spaces, and an offset written without a colon is accepted.
  EventOptions o;
  o.event_id = "";
  o.actor = Actor{"u", ActorType::Human};
  o.causality = Causality{"c", "x", std::nullopt};
  o.execution = ExecutionAttribution{"w", {}};
  o.provider_call_id = " p ";
  o.timestamp = "2024-05-01T14:00:00+0200";
  Event g = build_event(agent(), "t", thought(), o);
  EXPECT_EQ(g.event_id, "");
  EXPECT_EQ(g.actor, *o.actor);
  EXPECT_EQ(g.causality, *o.causality);
  EXPECT_EQ(g.execution, o.execution);
  EXPECT_EQ(g.provider_call_id, " p ");
  // 14:00 at +02:00 is 12:00 UTC on 2024-05-01, which is 1714521600 plus 43200, or 1714564800
  // seconds since the Unix epoch, with no fraction.
  EXPECT_EQ(g.timestamp, (Timestamp{1714564800, 0}));
}

TEST(EventConstruction, ProviderCallIdAndTimestampChecks) {
  // Sets only provider_call_id and timestamp, then returns build_error's message.
  auto with = [](std::optional<std::string> id, std::optional<std::string> ts = std::nullopt) {
    EventOptions o;
    o.provider_call_id = std::move(id);
    o.timestamp = std::move(ts);
    return build_error(std::move(o));
  };
  EXPECT_EQ(with(""), "Invalid provider_call_id: empty");
  EXPECT_EQ(with("   "), "Invalid provider_call_id: whitespace_only");
  // A tab and U+3000 count as whitespace too, so the check covers more than ASCII spaces.
  EXPECT_EQ(with("\t\u3000"), "Invalid provider_call_id: whitespace_only");
  EXPECT_EQ(with(std::string("a\0b", 3)), "Invalid provider_call_id: contains_nul");
  // contains_nul is reported before whitespace_only, even when every other character is a space.
  EXPECT_EQ(with(std::string(" \0", 2)), "Invalid provider_call_id: contains_nul");
  // The limit is 256: a string of 256 x passes and one of 257 fails.
  EXPECT_EQ(with(std::string(256, 'x')), "ok");
  EXPECT_EQ(with(std::string(257, 'x')), "Invalid provider_call_id: too_long");
  // 128 copies of a two-byte UTF-8 character make 256 bytes and pass; one more makes 258 bytes and
  // fails. So the limit counts bytes, not characters.
  std::string two_byte;
  for (int i = 0; i < 128; ++i) two_byte += "\u00e9";
  EXPECT_EQ(with(two_byte), "ok");
  EXPECT_EQ(with(two_byte + "\u00e9"), "Invalid provider_call_id: too_long");
  // The provider call id is checked before the timestamp.
  EXPECT_EQ(with("", "garbage"), "Invalid provider_call_id: empty");
  // A timestamp without a zone counts as incomplete.
  EXPECT_EQ(with(std::nullopt, "2024-05-01T12:00:00"), "Invalid timestamp: premature end of input");
  EXPECT_EQ(with(std::nullopt, "2024-05-01T12:00:00Zx"), "Invalid timestamp: trailing input");
  // Trailing whitespace after the zone is accepted, while any other trailing character is refused.
  EXPECT_EQ(with(std::nullopt, "2024-05-01T12:00:00Z  "), "ok");
  // February 30 has valid fields, but no such date exists, which gives its own message.
  EXPECT_EQ(with(std::nullopt, "2024-02-30T12:00:00Z"), "Invalid timestamp: no possible date and time matching input");
}

TEST(EventConstruction, ReadingNormalisesFirst) {
  // The raw key is removed by normalising before the read, so the written event equals the default
  // envelope text.
  vhc::json::Value v = vhc::json::parse(envelope_text("2025-01-02T03:04:05.500Z", R"(,"raw":{"cwd":"/r"})"));
  Event e = event_from_json_value(std::move(v));
  EXPECT_EQ(vhc::json::write_compact(event_wire_json(e)), envelope_text());
  try {
    // An array is refused by the normaliser, and the error reaches the caller as a DecodeError
    // whose text starts with the E_UNNORMALIZED_TRAJECTORY_EVENT code.
    event_from_json_value(vhc::json::parse("[]"));
    ADD_FAILURE();
  } catch (const vhc::json::DecodeError& err) {
    EXPECT_EQ(std::string(err.what()).rfind("E_UNNORMALIZED_TRAJECTORY_EVENT: ", 0), 0u);
  }
}
