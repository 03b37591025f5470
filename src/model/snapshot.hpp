// The state capture: the one payload of the State category.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "json/tagged_variant.hpp"
#include "json/value.hpp"

namespace vhc::model {

struct Snapshot {
  std::string snapshot_id;
  std::optional<std::string> working_dir;
  std::vector<std::string> open_files;
  std::optional<std::string> git_branch;
  // Unordered: equality ignores the order; written in insertion order.
  json::HashMap<json::Value> variables;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

using State = std::variant<Snapshot>;

}  // namespace vhc::model

namespace vhc::json {

template <>
struct Schema<model::Snapshot> {
  using T = model::Snapshot;
  static constexpr std::string_view name = "Snapshot";
  // No field is defaulted, so every key, working_dir and git_branch included, is required on read;
  // with no omit rule, absent optionals still get a key on write.
  static constexpr Field<T> fields[] = {
      field<&T::snapshot_id>("snapshot_id"),
      field<&T::working_dir>("working_dir"),
      field<&T::open_files>("open_files"),
      field<&T::git_branch>("git_branch"),
      field<&T::variables>("variables"),
  };
};

// names and event_types are indexed by State's alternatives, so adding an alternative to State
// needs an entry in both arrays at the same position.
template <>
struct AdjacentUnion<model::State> {
  static constexpr std::string_view expecting = "adjacently tagged enum State";
  static constexpr std::string_view tag = "type", content = "data";
  static constexpr std::string_view names[] = {"Snapshot"};
  static constexpr std::string_view event_types[] = {"snapshot"};
};

}  // namespace vhc::json
