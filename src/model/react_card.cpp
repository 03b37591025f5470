#include "model/react_card.hpp"

#include <algorithm>
#include <tuple>

namespace vhc::model {

namespace {

// std::string, std::optional and std::vector compare the way the canonical
// order needs: bytes as unsigned, a proper prefix first, absent first.
auto sort_key(const ReActSubAgentDescriptor& d) {
  return std::tie(d.parent_path, d.name, d.description, d.model, d.collaboration_mode, d.owned_tool_names);
}

template <class T>
void sort_unique(std::vector<T>& xs, auto less) {
  std::stable_sort(xs.begin(), xs.end(), less);
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
}

}  // namespace

void normalize_sub_agents(std::vector<ReActSubAgentDescriptor>& sub_agents) {
  for (auto& d : sub_agents) sort_unique(d.owned_tool_names, std::less<>{});
  sort_unique(sub_agents, [](const auto& a, const auto& b) { return sort_key(a) < sort_key(b); });
}

}  // namespace vhc::model
