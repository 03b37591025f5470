// Control payloads: the agent's lifecycle (Started … Resumed), and the
// verdicts and scans that concern it.  The Control category of an event.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "json/record.hpp"
#include "json/tagged_variant.hpp"
#include "model/adjudicated.hpp"
#include "model/agent.hpp"
#include "model/scanned.hpp"

namespace vhc::model {

// Of the six lifecycle payloads here only Started carries an Agent; task is optional.
struct Started {
  Agent agent;
  std::optional<std::string> task;
  friend bool operator==(const Started&, const Started&) = default;
};

// Completed's summary is optional, while the reason of Failed, Terminated and Suspended is a plain
// string.
struct Completed {
  std::optional<std::string> summary;
  friend bool operator==(const Completed&, const Completed&) = default;
};

struct Failed {
  std::string reason;
  friend bool operator==(const Failed&, const Failed&) = default;
};

// terminated_by, like Resumed's resumed_by, is a plain string, not an Actor value.
struct Terminated {
  std::string reason;
  std::string terminated_by;
  friend bool operator==(const Terminated&, const Terminated&) = default;
};

struct Suspended {
  std::string reason;
  friend bool operator==(const Suspended&, const Suspended&) = default;
};

struct Resumed {
  std::string resumed_by;
  friend bool operator==(const Resumed&, const Resumed&) = default;
};

using Control = std::variant<Started, Completed, Failed, Terminated, Suspended, Resumed, Adjudicated, Scanned>;

}  // namespace vhc::model

namespace vhc::json {

// None of the six lifecycle schemas carries a defaulted or omit modifier, unlike those of
// FileOperation or Adjudicated.
template <>
struct Schema<model::Started> {
  using T = model::Started;
  static constexpr std::string_view name = "Started";
  static constexpr Field<T> fields[] = {field<&T::agent>("agent"), field<&T::task>("task")};
};

template <>
struct Schema<model::Completed> {
  using T = model::Completed;
  static constexpr std::string_view name = "Completed";
  static constexpr Field<T> fields[] = {field<&T::summary>("summary")};
};

template <>
struct Schema<model::Failed> {
  using T = model::Failed;
  static constexpr std::string_view name = "Failed";
  static constexpr Field<T> fields[] = {field<&T::reason>("reason")};
};

template <>
struct Schema<model::Terminated> {
  using T = model::Terminated;
  static constexpr std::string_view name = "Terminated";
  static constexpr Field<T> fields[] = {field<&T::reason>("reason"), field<&T::terminated_by>("terminated_by")};
};

template <>
struct Schema<model::Suspended> {
  using T = model::Suspended;
  static constexpr std::string_view name = "Suspended";
  static constexpr Field<T> fields[] = {field<&T::reason>("reason")};
};

template <>
struct Schema<model::Resumed> {
  using T = model::Resumed;
  static constexpr std::string_view name = "Resumed";
  static constexpr Field<T> fields[] = {field<&T::resumed_by>("resumed_by")};
};

// Controls share Action's adjacent tagging: the alternative's name under "type", its fields under
// "data"; Adjudicated and Scanned reuse their own schemas as payloads.
template <>
struct AdjacentUnion<model::Control> {
  static constexpr std::string_view expecting = "adjacently tagged enum Control";
  static constexpr std::string_view tag = "type", content = "data";
  // names and event_types must both keep eight entries in the Control variant's order: index 6 is
  // "Adjudicated" with event type "adjudicated", and index 7 is Scanned.
  static constexpr std::string_view names[] = {"Started",   "Completed", "Failed",      "Terminated",
                                               "Suspended", "Resumed",   "Adjudicated", "Scanned"};
  // Each event type is its name lower-cased, e.g. "Terminated" gives "terminated".
  static constexpr std::string_view event_types[] = {"started",   "completed", "failed",      "terminated",
                                                     "suspended", "resumed",   "adjudicated", "scanned"};
};

}  // namespace vhc::json
