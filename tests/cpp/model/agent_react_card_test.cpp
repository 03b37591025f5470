/*
 * Tests the JSON codec of ReActAgentCard and its sub-agent descriptors, and also
 * normalize_sub_agents. Writing leaves out null, empty and unknown members and keeps sub-agents in
 * input order. Reading takes either objects or positional arrays. normalize_sub_agents makes each
 * descriptor's owned tool names a sorted set. It then sorts descriptors by parent path and then by
 * their other fields, and removes duplicates.
 */
#include <gtest/gtest.h>

#include "agent_json_util.hpp"
#include "model/react_card.hpp"

using namespace agent_test;
using vhc::model::normalize_sub_agents;
using vhc::model::ReActAgentCard;
using vhc::model::ReActSubAgentDescriptor;

namespace {

// Builds a descriptor with only name, parent path and owned tools set; the other fields stay at
// their defaults.
ReActSubAgentDescriptor sub(std::string name, std::vector<std::string> parent_path = {},
                            std::vector<std::string> owned = {}) {
  ReActSubAgentDescriptor d;
  d.name = std::move(name);
  d.parent_path = std::move(parent_path);
  d.owned_tool_names = std::move(owned);
  return d;
}

// Collects descriptor names in order, so tests can check the order normalize_sub_agents leaves.
std::vector<std::string> names(const std::vector<ReActSubAgentDescriptor>& ds) {
  std::vector<std::string> out;
  for (const auto& d : ds) out.push_back(d.name);
  return out;
}

}  // namespace

TEST(AgentReActCardJson, WritesOnlyWhatIsSet) {
  // Every member here is null, empty or unknown, so nothing is written.
  EXPECT_EQ(rewrite<ReActAgentCard>(R"({"model":null,"system_instruction":"","tools":[],"sub_agents":[],"x":1})"), "{}");
  // Writing does not reorder sub_agents. The positional tool [null,"t","d"] writes with name t,
  // description d and empty parameters.
  EXPECT_EQ(rewrite<ReActAgentCard>(R"({"sub_agents":[{"name":"b"},{"name":"a","model":"m"}],)"
                                    R"("tools":[[null,"t","d"]],"system_instruction":"s","model":"m1"})"),
            R"({"model":"m1","system_instruction":"s","tools":[{"name":"t","description":"d","parameters":[]}],)"
            R"("sub_agents":[{"name":"b"},{"name":"a","model":"m"}]})");
  EXPECT_EQ(rewrite<ReActSubAgentDescriptor>(R"({"name":"reviewer","description":"","model":null})"),
            R"({"name":"reviewer"})");
  EXPECT_EQ(rewrite<ReActSubAgentDescriptor>(R"(["r",["x","y"],"d","m","c",["t"]])"),
            R"({"name":"r","parent_path":["x","y"],"description":"d","model":"m","collaboration_mode":"c",)"
            R"("owned_tool_names":["t"]})");

  // Positional card items are model, then system_instruction. Missing items keep their defaults,
  // so [] equals a default card.
  ReActAgentCard positional = read<ReActAgentCard>(R"(["m1","be brief"])");
  EXPECT_EQ(positional.model, "m1");
  EXPECT_EQ(positional.system_instruction, "be brief");
  EXPECT_EQ(read<ReActAgentCard>("[]"), ReActAgentCard{});
  EXPECT_EQ(read<ReActSubAgentDescriptor>(R"(["reviewer"])"), sub("reviewer"));
}

TEST(AgentReActCardJson, ReadingErrors) {
  expect_errors<ReActAgentCard>({
      {R"({"system_instruction":null})", "invalid type: null, expected a string"},
      {R"({"tools":null})", "invalid type: null, expected a sequence"},
      {R"({"sub_agents":null})", "invalid type: null, expected a sequence"},
      {R"({"sub_agents":[{"description":"d"}]})", "missing field `name`"},
      {R"({"sub_agents":[{"name":"n","parent_path":null}]})", "invalid type: null, expected a sequence"},
      {R"({"sub_agents":[{"name":"n","collaboration_mode":null}]})", "invalid type: null, expected a string"},
      {R"({"sub_agents":[[]]})", "invalid length 0, expected struct ReActSubAgentDescriptor with 6 elements"},
      {R"({"sub_agents":[["n",[],"","","",[],0]]})", "invalid length 7, expected fewer elements in array"},
      {R"({"tools":[{"name":"t"}]})", "missing field `description`"},
      {R"([null,"",[],[],0])", "invalid length 5, expected fewer elements in array"},
      {R"(null)", "invalid type: null, expected struct ReActAgentCard"},
  });
  // The buffered path reports the same overlong arrays against exact counts of 4 and 6.
  expect_errors<ReActAgentCard>({
      {R"([null,"",[],[],0])", "invalid length 5, expected 4 elements in sequence"},
      {R"({"sub_agents":[["n",[],"","","",[],0]]})", "invalid length 7, expected 6 elements in sequence"},
  }, Buffered);
}

TEST(AgentReActCardNormalize, SortsByPathThenFieldsAndDropsDuplicates) {
  std::vector<ReActSubAgentDescriptor> ds = {sub("b"), sub("a")};
  normalize_sub_agents(ds);
  EXPECT_EQ(names(ds), (std::vector<std::string>{"a", "b"}));

  ds = {sub("z", {"a"}), sub("a", {"b"}), sub("q"), sub("y", {"a", "b"}), sub("x", {"B"})};
  normalize_sub_agents(ds);
  // Paths compare item by item, with a shorter prefix first and unsigned bytes: [] (q), then ["B"]
  // (x), ["a"] (z), ["a","b"] (y), and finally ["b"] (a).
  EXPECT_EQ(names(ds), (std::vector<std::string>{"q", "x", "z", "y", "a"}));

  // Owned tool names are made a sorted set first, so these three become one.
  ds = {sub("n", {}, {"b", "a", "b"}), sub("n", {}, {"a", "b"}), sub("n", {}, {"b", "a"})};
  normalize_sub_agents(ds);
  ASSERT_EQ(ds.size(), 1u);
  EXPECT_EQ(ds[0].owned_tool_names, (std::vector<std::string>{"a", "b"}));

  // Later fields break ties; an absent model sorts first; bytes compare unsigned.
  ReActSubAgentDescriptor m = sub("n"), none = sub("n"), desc = sub("n"), utf8 = sub("\xc3\xa9");
  m.model = "";
  desc.description = "d";
  ds = {utf8, desc, m, none, m};
  normalize_sub_agents(ds);
  // With equal paths, the name decides first, and byte 0xc3 sorts after 'n'. Description comes
  // next, then model, where absent precedes empty. The second copy of m is dropped.
  EXPECT_EQ(ds, (std::vector<ReActSubAgentDescriptor>{none, m, desc, utf8}));
}
