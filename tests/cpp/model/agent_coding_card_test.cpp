/*
 * Tests the JSON codec of CodingAgentCard and its asset, capabilities and settings-snapshot
 * records. Read-then-write round trips check that required keys come out in a fixed order and that
 * optional members are left out when null or empty. These optional members are model,
 * system_instruction, normalized_context, the asset's content fields and mcp_servers. The round
 * trips also check that map keys come back sorted. The error tests list the text reported for each
 * missing field, wrong type and wrong array length. They run once on the value path and once on
 * the buffered path, whose length messages differ.
 */
#include <gtest/gtest.h>

#include "agent_json_util.hpp"
#include "model/coding_card.hpp"

using namespace agent_test;
using vhc::model::CodingAgentCard;
using vhc::model::CodingAgentCardAsset;
using vhc::model::CodingAgentCardCapabilities;
using vhc::model::CodingAgentCardSettingsSnapshot;

namespace {

// The written form of capabilities with all five lists empty, as a default
// CodingAgentCardCapabilities writes it.
const std::string kEmptyCapabilities =
    R"({"tools":[],"hook_commands":[],"slash_commands":[],"named_agents":[],"skills":[]})";
// The smallest card that reads: every required key set, no optional key, and keys in the writer's
// order, so it survives a round trip unchanged.
const std::string kMinimalCard = R"({"metadata":{"schema_version":"1","hook_version":"2"},"workspace_root":"/repo",)"
                                 R"("execution_mode":"interactive","capabilities":)" +
                                 kEmptyCapabilities + R"(,"assets":[],"settings":[]})";
// An asset's five required members with the closing brace left off, so tests can append optional
// members before closing it.
const std::string kAsset =
    R"({"scope":"project","kind":"instructions","name":"notes.md","path":"/repo/notes.md","content_sha256":"h1")";

// The minimal card with `extra` members added at its end.
std::string card_with(const std::string& extra) { return kMinimalCard.substr(0, kMinimalCard.size() - 1) + extra + "}"; }

}  // namespace

TEST(AgentCodingCardJson, WritesRequiredKeysAndOmitsEmptyOptionalOnes) {
  EXPECT_EQ(rewrite<CodingAgentCard>(kMinimalCard), kMinimalCard);
  // Optional members come back in the writer's order, not the input order. model follows metadata,
  // system_instruction follows execution_mode, and normalized_context comes last with its keys
  // sorted by byte, so "B" precedes "a".
  EXPECT_EQ(rewrite<CodingAgentCard>(card_with(R"(,"normalized_context":{"b":"2","a":"1","B":"0"},)"
                                               R"("system_instruction":"be brief","model":"m1")")),
            R"({"metadata":{"schema_version":"1","hook_version":"2"},"model":"m1","workspace_root":"/repo",)"
            R"("execution_mode":"interactive","system_instruction":"be brief","capabilities":)" +
                kEmptyCapabilities + R"(,"assets":[],"settings":[],"normalized_context":{"B":"0","a":"1","b":"2"}})");
  // A null model, an empty instruction and an empty context all count as absent and are dropped.
  EXPECT_EQ(rewrite<CodingAgentCard>(card_with(R"(,"model":null,"system_instruction":"","normalized_context":{})")),
            kMinimalCard);
  // The same five empty lists are written for a default-constructed capabilities record as appear
  // in kEmptyCapabilities.
  EXPECT_EQ(write(CodingAgentCardCapabilities{}), kEmptyCapabilities);
}

TEST(AgentCodingCardJson, AssetKeepsItsInlineContent) {
  EXPECT_EQ(rewrite<CodingAgentCardAsset>(kAsset + "}"), kAsset + "}");
  // A false content_truncated and a null content are not written, so the asset round-trips to its
  // required members only.
  EXPECT_EQ(rewrite<CodingAgentCardAsset>(kAsset + R"(,"content_truncated":false,"content":null})"), kAsset + "}");
  // content_size_bytes holds 18446744073709551615, the largest u64, which reads without loss.
  const std::string full = kAsset + R"(,"content_media_type":"text/markdown","content":"# hi",)"
                                    R"("content_size_bytes":18446744073709551615,"content_truncated":true})";
  CodingAgentCardAsset a = read<CodingAgentCardAsset>(full);
  EXPECT_EQ(a.content, "# hi");
  EXPECT_EQ(a.content_size_bytes, 18446744073709551615u);
  EXPECT_TRUE(a.content_truncated);
  // With every optional member set, this input already follows the writer's order, so the text
  // round-trips exactly.
  EXPECT_EQ(write(a), full);
  EXPECT_NE(a, read<CodingAgentCardAsset>(kAsset + "}"));
  // A size of zero is kept on write, unlike a false flag or a null content.
  EXPECT_EQ(rewrite<CodingAgentCardAsset>(kAsset + R"(,"content_size_bytes":0})"),
            kAsset + R"(,"content_size_bytes":0})");
  // Five positional items are enough to read an asset; the remaining items take their defaults.
  EXPECT_EQ(read<CodingAgentCardAsset>(R"(["project","instructions","notes.md","/repo/notes.md","h1"])"),
            read<CodingAgentCardAsset>(kAsset + "}"));
}

TEST(AgentCodingCardJson, SettingsSnapshotWritesServersOnlyWhenPresent) {
  const std::string snapshot = R"({"scope":"user","path":"/u/settings.json","content_sha256":"h2",)"
                               R"("allow_permissions":["read"],"deny_permissions":[],"hook_commands":[])";
  EXPECT_EQ(rewrite<CodingAgentCardSettingsSnapshot>(snapshot + "}"), snapshot + "}");
  // An empty mcp_servers map is dropped on write.
  EXPECT_EQ(rewrite<CodingAgentCardSettingsSnapshot>(snapshot + R"(,"mcp_servers":{}})"), snapshot + "}");
  // Servers come back sorted by name. The stdio array form expands to its object form with empty
  // args and env, and the sse server gains an empty headers map.
  EXPECT_EQ(rewrite<CodingAgentCardSettingsSnapshot>(
                snapshot + R"(,"mcp_servers":{"zeta":{"type":"sse","url":"u"},"alpha":["stdio","c"]}})"),
            snapshot + R"(,"mcp_servers":{"alpha":{"type":"stdio","command":"c","args":[],"env":{}},)"
                       R"("zeta":{"type":"sse","url":"u","headers":{}}}})");
  // A seven-item array reads as a snapshot, and the server given as ["ws","u"] writes under type
  // ws with empty headers.
  EXPECT_EQ(rewrite<CodingAgentCardSettingsSnapshot>(R"(["s","p","h",[],[],[],{"a":["ws","u"]}])"),
            R"({"scope":"s","path":"p","content_sha256":"h","allow_permissions":[],"deny_permissions":[],)"
            R"("hook_commands":[],"mcp_servers":{"a":{"type":"ws","url":"u","headers":{}}}})");
}

// On the value path, an object reports the first required field it lacks, taken in field order. A
// short array reports its length against the card's nine items. An eight-item array reads, so only
// the ninth item may be left off.
TEST(AgentCodingCardJson, CardReadingErrors) {
  expect_errors<CodingAgentCard>({
      {R"({})", "missing field `metadata`"},
      {R"({"metadata":{"schema_version":"1","hook_version":"2"},"workspace_root":"/r","execution_mode":"i",)"
       R"("capabilities":{"tools":[],"hook_commands":[],"slash_commands":[],"named_agents":[],"skills":[]}})",
       "missing field `assets`"},
      {R"({"metadata":{"schema_version":"1","hook_version":"2"},"execution_mode":"i","assets":[]})",
       "missing field `workspace_root`"},
      {R"({"metadata":{"schema_version":"1","hook_version":"2"},"workspace_root":"/r","execution_mode":"i",)"
       R"("assets":[]})",
       "missing field `capabilities`"},
      {R"({"metadata":{"schema_version":"1"}})", "missing field `hook_version`"},
      {R"({"normalized_context":null})", "invalid type: null, expected a map"},
      {R"({"normalized_context":{"k":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"system_instruction":null})", "invalid type: null, expected a string"},
      {R"({"assets":null})", "invalid type: null, expected a sequence"},
      {R"({"capabilities":{"hook_commands":["a",1]}})", "invalid type: integer `1`, expected a string"},
      {R"({"capabilities":{}})", "missing field `tools`"},
      {R"({"capabilities":{"tools":[],"hook_commands":[],"slash_commands":[],"named_agents":[]}})",
       "missing field `skills`"},
      {R"({"settings":[{"scope":"s","path":"p","content_sha256":"h","allow_permissions":[],"hook_commands":[]}]})",
       "missing field `deny_permissions`"},
      {R"({"settings":[{"mcp_servers":[]}]})", "invalid type: sequence, expected a map"},
      {R"("x")", "invalid type: string \"x\", expected struct CodingAgentCard"},
      {R"([])", "invalid length 0, expected struct CodingAgentCard with 9 elements"},
      {R"([{"schema_version":"1","hook_version":"2"}])", "invalid length 2, expected struct CodingAgentCard with 9 elements"},
      {R"([["1","2"],null,"/r"])", "invalid length 3, expected struct CodingAgentCard with 9 elements"},
      {R"([["1","2"],null,"/r","i"])", "invalid length 5, expected struct CodingAgentCard with 9 elements"},
      {R"([["1","2"],null,"/r","i",""])", "invalid length 5, expected struct CodingAgentCard with 9 elements"},
      {R"([["1","2"],null,"/r","i","",[[],[],[],[],[]],[]])",
       "invalid length 7, expected struct CodingAgentCard with 9 elements"},
      {R"([["1","2"],null,"/r","i","",[[],[],[],[],[]],[],[]])", "ok"},
      {R"([["1","2"],null,"/r","i","",[[],[],[],[],[]],[],[],{},0])", "invalid length 10, expected fewer elements in array"},
      {R"({"metadata":["1","2","3"]})", "invalid length 3, expected fewer elements in array"},
      {R"({"metadata":["1"]})", "invalid length 1, expected struct AgentCardMetadata with 2 elements"},
      {R"({"capabilities":[[],[],[],[]]})", "invalid length 4, expected struct CodingAgentCardCapabilities with 5 elements"},
  });
  // On the buffered path, overlong arrays report exact counts. A numeric server type is accepted
  // here, so the first failure in the last case is the card's missing metadata.
  expect_errors<CodingAgentCard>({
      {R"([["1","2"],null,"/r","i","",[[],[],[],[],[]],[],[],{},0])", "invalid length 10, expected 9 elements in sequence"},
      {R"({"metadata":["1","2","3"]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"capabilities":[[],[],[],[],[],1]})", "invalid length 6, expected 5 elements in sequence"},
      {R"({"assets":[["s","k","n","p","h",null,null,null,false,1]]})", "invalid length 10, expected 9 elements in sequence"},
      {R"({"settings":[["s","p","h",[],[],[],{},1]]})", "invalid length 8, expected 7 elements in sequence"},
      {R"({"settings":[["s","p","h",[],[],[],{"a":{"type":2,"url":"u"}}]]})", "missing field `metadata`"},
  }, Buffered);
}

// content_size_bytes takes only a non-negative integer or null; negative, float and string values
// each name u64 in the error.
TEST(AgentCodingCardJson, AssetAndSnapshotReadingErrors) {
  expect_errors<CodingAgentCardAsset>({
      {R"({"scope":"s","kind":"k","name":"n","path":"p"})", "missing field `content_sha256`"},
      {R"({"kind":"k"})", "missing field `scope`"},
      {(kAsset + R"(,"content_size_bytes":-1})").c_str(), "invalid value: integer `-1`, expected u64"},
      {(kAsset + R"(,"content_size_bytes":1.0})").c_str(), "invalid type: floating point `1.0`, expected u64"},
      {(kAsset + R"(,"content_size_bytes":"12"})").c_str(), "invalid type: string \"12\", expected u64"},
      {(kAsset + R"(,"content_size_bytes":null})").c_str(), "ok"},
      {(kAsset + R"(,"content_truncated":null})").c_str(), "invalid type: null, expected a boolean"},
      {(kAsset + R"(,"content":1})").c_str(), "invalid type: integer `1`, expected a string"},
      {R"(["s","k","n","p"])", "invalid length 4, expected struct CodingAgentCardAsset with 9 elements"},
      {R"(["s","k","n","p","h",null,null,null,false,1])", "invalid length 10, expected fewer elements in array"},
      {R"(7)", "invalid type: integer `7`, expected struct CodingAgentCardAsset"},
  });
  // A snapshot array needs six items. With six it reads, so the seventh, mcp_servers, may be left
  // off.
  expect_errors<CodingAgentCardSettingsSnapshot>({
      {R"(["s","p","h",[],[]])", "invalid length 5, expected struct CodingAgentCardSettingsSnapshot with 7 elements"},
      {R"(["s","p","h",[],[],[]])", "ok"},
      {R"({"scope":"s","path":"p","content_sha256":"h","allow_permissions":null})",
       "invalid type: null, expected a sequence"},
  });
}
