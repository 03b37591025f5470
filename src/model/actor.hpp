// The attribution parts of an event envelope: who acted, the causal chain the
// event belongs to, and the child agent that executed it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/enums.hpp"

namespace vhc::model {

struct Actor {
  std::string id;
  ActorType actor_type = ActorType::Human;
  friend bool operator==(const Actor&, const Actor&) = default;
};

struct Causality {
  std::string correlation_id;
  std::optional<std::string> causation_id;
  std::optional<std::string> parent_id;
  friend bool operator==(const Causality&, const Causality&) = default;

  // A new chain: "corr-" and a random UUID, no causation or parent.
  static Causality generate();
};

struct ExecutionAttribution {
  std::string agent_name;
  std::vector<std::string> agent_path;
  friend bool operator==(const ExecutionAttribution&, const ExecutionAttribution&) = default;
};

}  // namespace vhc::model

template <>
struct vhc::json::Schema<vhc::model::Actor> {
  using T = model::Actor;
  static constexpr std::string_view name = "Actor";
  static constexpr Field<T> fields[] = {field<&T::id>("id"), field<&T::actor_type>("actor_type")};
};

template <>
struct vhc::json::Schema<vhc::model::Causality> {
  using T = model::Causality;
  static constexpr std::string_view name = "Causality";
  static constexpr Field<T> fields[] = {
      field<&T::correlation_id>("correlation_id"),
      field<&T::causation_id>("causation_id"),
      field<&T::parent_id>("parent_id"),
  };
};

template <>
struct vhc::json::Schema<vhc::model::ExecutionAttribution> {
  using T = model::ExecutionAttribution;
  static constexpr std::string_view name = "ExecutionAttribution";
  static constexpr Field<T> fields[] = {
      field<&T::agent_name>("agent_name"),
      field<&T::agent_path>("agent_path").defaulted().omit_if_empty(),
  };
};
