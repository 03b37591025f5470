/*
 * Maps an event to its snake-case category and payload type names by indexing name tables with the
 * active alternative's index.
 */
#include "model/trajectory_event.hpp"

namespace vhc::model {

std::string_view category_name(const TrajectoryEvent& e) {
  return json::AdjacentUnion<TrajectoryEvent>::categories[e.index()];
}

std::string_view event_type_name(const TrajectoryEvent& e) {
  return std::visit(
      [](const auto& category) {
        return json::AdjacentUnion<std::remove_cvref_t<decltype(category)>>::event_types[category.index()];
      },
      e);
}

}  // namespace vhc::model
