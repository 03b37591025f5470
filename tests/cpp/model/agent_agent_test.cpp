/*
 * Tests the JSON codec of Agent records and their AgentCard union. Writing gives a four-key object
 * whose card is a single-key map naming its variant. Reading accepts that object in any key order,
 * or a four-item array. Malformed inputs report specific error texts. The last test reads an agent
 * through read_adjacent with its content placed before the tag, and checks which errors from the
 * nested card, settings and MCP server records come out on that buffered path.
 */
#include <gtest/gtest.h>

#include "agent_json_util.hpp"
#include "json/unions.hpp"
#include "model/agent.hpp"

using namespace agent_test;
using vhc::model::Agent;
using vhc::model::AgentCard;
using vhc::model::CodingAgentCard;

namespace {

const char* kUnknownCard = "unknown variant `{}`, expected `ReActAgentCard` or `CodingAgentCard`";

// Fills the {} placeholder of kUnknownCard with the given name; for example, "Other" gives
// "unknown variant `Other`, expected `ReActAgentCard` or `CodingAgentCard`".
std::string unknown_card(std::string_view name) {
  std::string t = kUnknownCard;
  return t.replace(t.find("{}"), 2, name);
}

}  // namespace

TEST(AgentJson, WritesAllFourKeysAndTheCardVariant) {
  Agent a{"agent-1", "local", "cli", {}};
  EXPECT_EQ(write(a), R"({"id":"agent-1","provider":"local","platform":"cli","card":{"ReActAgentCard":{}}})");
  // A positional array lists the fields in write order: id, provider, platform, card.
  EXPECT_EQ(read<Agent>(R"(["agent-1","local","cli",{"ReActAgentCard":{}}])"), a);
  // Object keys may come in any order, and the ReAct card body may be an empty array as well as an
  // empty object.
  EXPECT_EQ(read<Agent>(R"({"card":{"ReActAgentCard":[]},"platform":"cli","provider":"local","id":"agent-1"})"), a);

  // The coding card travels with its assets' inline content and its MCP servers.
  const std::string coding =
      R"({"CodingAgentCard":{"metadata":{"schema_version":"","hook_version":""},"workspace_root":"",)"
      R"("execution_mode":"","capabilities":{"tools":[],"hook_commands":[],"slash_commands":[],"named_agents":[],)"
      R"("skills":[]},"assets":[{"scope":"s","kind":"k","name":"n","path":"p","content_sha256":"h","content":"c"}],)"
      R"("settings":[{"scope":"s","path":"p","content_sha256":"h","allow_permissions":[],"deny_permissions":[],)"
      R"("hook_commands":[],"mcp_servers":{"m":{"type":"stdio","command":"c","args":[],"env":{}}}}]}})";
  AgentCard card = read<AgentCard>(coding);
  ASSERT_NE(card.coding(), nullptr);
  EXPECT_EQ(card.variant_name(), "CodingAgentCard");
  EXPECT_EQ(write(card), coding);
  EXPECT_EQ(write(AgentCard{CodingAgentCard{}}),
            R"({"CodingAgentCard":{"metadata":{"schema_version":"","hook_version":""},"workspace_root":"",)"
            R"("execution_mode":"","capabilities":{"tools":[],"hook_commands":[],"slash_commands":[],)"
            R"("named_agents":[],"skills":[]},"assets":[],"settings":[]}})");
  // A default AgentCard writes as the ReActAgentCard variant, as the write of `a` shows, so it
  // differs from a default coding card.
  EXPECT_NE(AgentCard{CodingAgentCard{}}, AgentCard{});
}

TEST(AgentJson, ReadingErrors) {
  // Variant names match case-sensitively, so the lowercase spelling is reported as unknown.
  const std::string lower = unknown_card("reactagentcard"), other = unknown_card("Other");
  expect_errors<Agent>({
      {R"({"id":"agent-1","provider":"local","platform":"cli"})", "missing field `card`"},
      {R"({})", "missing field `id`"},
      {R"({"id":"a","platform":"p","card":{"ReActAgentCard":{}}})", "missing field `provider`"},
      {R"({"id":"a","provider":"p","card":{"ReActAgentCard":{}}})", "missing field `platform`"},
      {R"(["agent-1","local","cli"])", "invalid length 3, expected struct Agent with 4 elements"},
      {R"(["a","l","c",{"ReActAgentCard":{}},0])", "invalid length 5, expected fewer elements in array"},
      {R"({"id":null})", "invalid type: null, expected a string"},
      {R"("a")", "invalid type: string \"a\", expected struct Agent"},
  });
  // A card must be a map with exactly one key. A bare variant name is a unit variant and is
  // rejected because both variants expect content.
  expect_errors<AgentCard>({
      {R"("ReActAgentCard")", "invalid type: unit variant, expected newtype variant"},
      {R"("CodingAgentCard")", "invalid type: unit variant, expected newtype variant"},
      {R"("reactagentcard")", lower.c_str()},
      {R"({"Other":{}})", other.c_str()},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"ReActAgentCard":{},"CodingAgentCard":{}})", "invalid value: map, expected map with a single key"},
      {R"(null)", "invalid type: null, expected string or map"},
      {R"([])", "invalid type: sequence, expected string or map"},
      {R"({"ReActAgentCard":null})", "invalid type: null, expected struct ReActAgentCard"},
      {R"({"CodingAgentCard":{}})", "missing field `metadata`"},
  });
}

// An agent inside content that was held before its tag (a Started payload
// whose "data" came first) is read on the buffered path all the way down.
TEST(AgentJson, BufferedPathReachesTheNestedRecords) {
  // The spec has the single variant Started, the tag key "type" and the content key "data".
  // Because the text puts "data" first, the content is held until the tag is read.
  constexpr std::string_view kNames[] = {"Started"};
  const vhc::json::AdjacentSpec spec{"adjacently tagged enum Control", "type", "data", vhc::json::Variants{kNames}};
  // Returns the DecodeError text for the given agent text, or "ok" when it reads.
  auto started_error = [&](std::string_view agent) {
    std::string text = R"({"data":)" + std::string(agent) + R"(,"type":"Started"})";
    try {
      // The callback ignores the variant index and decodes the held content as an Agent, using the
      // Ctx that read_adjacent passes in.
      vhc::json::read_adjacent(vhc::json::parse(text), vhc::json::Ctx{}, spec, [](std::size_t, vhc::json::Value&& v,
                                                                                  vhc::json::Ctx c) {
        return vhc::json::Codec<Agent>::read(std::move(v), c);
      });
    } catch (const vhc::json::DecodeError& e) {
      return std::string(e.what());
    }
    return std::string("ok");
  };
  const std::string coding_prefix =
      R"(["a","p","c",{"CodingAgentCard":[["1","2"],null,"/r","i","",[[],[],[],[],[]],[],)";
  // On this path, overlong arrays are reported as "expected 4 elements in sequence", not as the
  // value path's "expected fewer elements in array".
  EXPECT_EQ(started_error(R"(["a","p","c",{"ReActAgentCard":[null,"",[],[],0]}])"),
            "invalid length 5, expected 4 elements in sequence");
  EXPECT_EQ(started_error(R"(["a","p","c",{"ReActAgentCard":{}},0])"), "invalid length 5, expected 4 elements in sequence");
  // coding_prefix supplies the card's first seven items, and the settings list is the eighth. A
  // numeric server type of 1 is accepted here as a variant index.
  EXPECT_EQ(started_error(coding_prefix + R"([["s","p","h",[],[],[],{"m":{"type":1,"url":"u"}}]]]}])"), "ok");
  // Index 7 lies outside the four transports, so it is reported as out of range.
  EXPECT_EQ(started_error(coding_prefix + R"([["s","p","h",[],[],[],{"m":{"type":7,"url":"u"}}]]]}])"),
            "invalid value: integer `7`, expected variant index 0 <= i < 4");
  // Three more items after the settings make ten card items against the nine expected.
  EXPECT_EQ(started_error(coding_prefix + R"([],{},1]}])"), "invalid length 10, expected 9 elements in sequence");
  // The object form read on this path still rejects a card given as a bare variant name.
  EXPECT_EQ(started_error(R"({"id":"a","provider":"p","platform":"c","card":"CodingAgentCard"})"),
            "invalid type: unit variant, expected newtype variant");
}
