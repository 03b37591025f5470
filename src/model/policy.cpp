#include "model/policy.hpp"

#include <algorithm>
#include <utility>

namespace vhc::model {

std::optional<std::string> context_block(const PolicyMetadata& policy) {
  std::string out;
  // A header line may be empty (an empty description), so the joints are
  // counted by lines rather than by text written.
  bool any = false;
  auto begin_line = [&]() {
    if (any) out += '\n';
    any = true;
  };
  if (policy.policy_id) {
    begin_line();
    out += "[Policy: ";
    out += *policy.policy_id;
    out += ']';
    if (policy.description) {
      out += ' ';
      out += *policy.description;
    }
  } else if (policy.description) {
    begin_line();
    out += *policy.description;
  }
  std::vector<const std::pair<std::string, std::string>*> entries;
  entries.reserve(policy.metadata.size());
  for (const auto& e : policy.metadata.entries) entries.push_back(&e);
  // std::string compares as unsigned bytes, which is code-point order for UTF-8.
  std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (const auto* e : entries) {
    begin_line();
    out += "  ";
    out += e->first;
    out += ": ";
    out += e->second;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> build_policy_context(const std::vector<PolicyMetadata>& policies) {
  std::optional<std::string> out;
  for (const auto& p : policies) {
    std::optional<std::string> block = context_block(p);
    if (!block) continue;
    if (out) *out += '\n';
    else out.emplace();
    *out += *block;
  }
  return out;
}

}  // namespace vhc::model
