// The payload of an event: one of four categories, and within it one payload.
//
// JSON: {"category": "Action" | "Observation" | "Control" | "State",
//        "payload": {"type": <payload class name>, "data": <record>}},
// read also as arrays and with either key order (content before its tag is
// read on the buffered path).
#pragma once

#include <string_view>
#include <variant>

#include "json/tagged_variant.hpp"
#include "model/actions.hpp"
#include "model/controls.hpp"
#include "model/observations.hpp"
#include "model/snapshot.hpp"

namespace vhc::model {

using TrajectoryEvent = std::variant<Action, Observation, Control, State>;

// "action", "observation", "control" or "state".
std::string_view category_name(const TrajectoryEvent& e);
// The payload's snake-case name: "tool_call", …, "snapshot".
std::string_view event_type_name(const TrajectoryEvent& e);

}  // namespace vhc::model

template <>
struct vhc::json::AdjacentUnion<vhc::model::TrajectoryEvent> {
  static constexpr std::string_view expecting = "adjacently tagged enum TrajectoryEvent";
  static constexpr std::string_view tag = "category", content = "payload";
  static constexpr std::string_view names[] = {"Action", "Observation", "Control", "State"};
  static constexpr std::string_view categories[] = {"action", "observation", "control", "state"};
};
