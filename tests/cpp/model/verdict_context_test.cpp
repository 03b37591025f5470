/*
 * Checks how policy metadata becomes deny-message text. context_block renders one policy as an
 * optional "[Policy: id]" header, its description and indented "key: value" lines.
 * build_policy_context joins the blocks that are not empty with newlines, and deny_message puts
 * that context after the verdict's reason or a default.
 */
#include <gtest/gtest.h>

#include "model/adjudicated.hpp"

using namespace vhc::model;

namespace {

PolicyMetadata policy(std::optional<std::string> id, std::optional<std::string> description,
                      std::vector<std::pair<std::string, std::string>> entries = {}) {
  PolicyMetadata p;
  p.policy_id = std::move(id);
  p.description = std::move(description);
  // insert_or_assign lets a repeated key keep its last value.
  for (auto& [k, v] : entries) p.metadata.insert_or_assign(k, v);
  return p;
}

}  // namespace

TEST(VerdictContext, BlockOfOnePolicy) {
  struct Case {
    PolicyMetadata policy;
    std::optional<std::string> block;
  } cases[] = {
      {policy(std::nullopt, std::nullopt), std::nullopt},
      {policy("p", std::nullopt), "[Policy: p]"},
      {policy("p", ""), "[Policy: p] "},
      {policy(std::nullopt, "Other"), "Other"},
      {policy(std::nullopt, ""), std::nullopt},
      {policy(std::nullopt, "", {{"k", "v"}}), "\n  k: v"},
      // Byte order: upper case before lower case; texts unchanged.
      {policy(std::nullopt, std::nullopt, {{"a", "1"}, {"Z", "2\nx"}, {"B", "3"}}), "  B: 3\n  Z: 2\nx\n  a: 1"},
  };
  // An empty description still puts a newline before the metadata lines, while a null one does
  // not. An empty description with no id and no entries gives no block at all.
  for (const auto& c : cases) EXPECT_EQ(context_block(c.policy), c.block);
}

TEST(VerdictContext, DenyMessage) {
  Adjudicated v;
  v.decision = Decision::Deny;
  EXPECT_EQ(build_policy_context(v.metadata), std::nullopt);
  EXPECT_EQ(deny_message(v, "Denied"), "Denied");

  // The empty PolicyMetadata{} gives no block, so nothing is joined after "Other".
  v.metadata = {policy("p1", "Blocks rm", {{"severity", "high"}, {"owner", "sec"}}), policy(std::nullopt, "Other"),
                PolicyMetadata{}};
  const std::string context = "[Policy: p1] Blocks rm\n  owner: sec\n  severity: high\nOther";
  EXPECT_EQ(build_policy_context(v.metadata), context);
  EXPECT_EQ(deny_message(v, "Denied"), "Denied\n\n" + context);

  // Once the reason holds any string, even an empty one, it replaces the default, and the blank
  // line before the context stays.
  v.reason = "";  // an empty reason still wins over the default
  EXPECT_EQ(deny_message(v, "fallback"), "\n\n" + context);
  v.decision = Decision::Allow;  // the decision is not consulted
  v.reason = "because";
  EXPECT_EQ(deny_message(v, "fallback"), "because\n\n" + context);
}
