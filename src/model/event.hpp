// The event envelope: one payload with its agent, trajectory, time, actor,
// causal chain, provider call id and executing child agent.
//
// For the transport, everything it needs of an event:
//   e.event_id, e.trajectory_id, e.agent.id, e.timestamp (UTC, ns, leap
//   seconds as second 59 with ns >= 1e9), category_name(e.event) ("action"),
//   event_type_name(e.event) ("tool_call"), and event_wire_json(e): the
//   envelope's JSON with inline asset content kept.
// And the one way to read an envelope handed in as JSON (a dict, text, a hook
// payload): event_from_json_value, which normalises it first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/errors.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "model/actor.hpp"
#include "model/agent.hpp"
#include "model/timestamp.hpp"
#include "model/trajectory_event.hpp"

namespace vhc::model {

struct Event {
  std::string event_id;
  std::string trajectory_id;
  Agent agent;
  Timestamp timestamp;
  TrajectoryEvent event;
  Actor actor;
  Causality causality;
  std::optional<std::string> provider_call_id;
  std::optional<ExecutionAttribution> execution;
  friend bool operator==(const Event&, const Event&) = default;
};

// The optional arguments of the constructor; absent ones take their defaults.
struct EventOptions {
  std::optional<Actor> actor;
  std::optional<Causality> causality;
  std::optional<ExecutionAttribution> execution;
  std::optional<std::string> provider_call_id;
  std::optional<std::string> event_id;
  std::optional<std::string> timestamp;
};

// A refused constructor argument; what() is the ValueError text.
class EventArgumentError : public json::DecodeError {
 public:
  using json::DecodeError::DecodeError;
};

// The constructor's rules: a generated "evt-" id, the current time, a fresh
// causal chain and the agent as actor unless given; then the provider call id
// is checked ("Invalid provider_call_id: {reason}") and the timestamp text
// read ("Invalid timestamp: {reason}"), in that order.
Event build_event(Agent agent, std::string trajectory_id, TrajectoryEvent payload, EventOptions options);

// Why a provider call id is refused, in the order of the checks: "empty",
// "whitespace_only", "contains_nul", "too_long" (over 256 bytes); empty when
// it is accepted.
std::string_view provider_call_id_problem(std::string_view id);

// Normalises the envelope (normalize.hpp), then reads it (with
// Ctx::for_document when the envelope's depth was measured).  Throws
// json::DecodeError with the normaliser's or the reader's text.
Event event_from_json_value(json::Value envelope, json::Ctx ctx = {});

// The envelope as the wire carries it: the same JSON as to_dict/to_json,
// except that inline asset content is kept.
json::Value event_wire_json(const Event& e);

}  // namespace vhc::model

namespace vhc::json {

// RFC 3339 text in UTC ending in "Z"; read with any offset.
template <>
struct Codec<model::Timestamp> {
  static model::Timestamp read(Value&& v, Ctx);
  static Value write(const model::Timestamp& t) { return Value(model::format_timestamp(t, "Z")); }
  template <class W>
  static void write_to(const model::Timestamp& t, W& w) {
    if constexpr (std::is_same_v<W, TextWriter>) {  // no string in between
      w.out.push_back('"');
      model::append_timestamp(w.out, t, "Z");
      w.out.push_back('"');
    } else {
      w.string(model::format_timestamp(t, "Z"));
    }
  }
};

template <>
struct Schema<model::Event> {
  using T = model::Event;
  static constexpr std::string_view name = "Event";
  static constexpr Field<T> fields[] = {
      field<&T::event_id>("event_id"),
      field<&T::trajectory_id>("trajectory_id"),
      field<&T::agent>("agent"),
      field<&T::timestamp>("timestamp"),
      field<&T::event>("event"),
      field<&T::actor>("actor"),
      field<&T::causality>("causality"),
      field<&T::provider_call_id>("provider_call_id").defaulted().omit_if_absent(),
      field<&T::execution>("execution").defaulted().omit_if_absent(),
  };
};

}  // namespace vhc::json
