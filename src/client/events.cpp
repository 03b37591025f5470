/*
 * Converts model events into protocol records for the Adjudicates request, and decodes response
 * payloads back into verdicts through read_adjudications.
 */
#include "client/events.hpp"

#include "client/adjudications.hpp"
#include "client/struct_json.hpp"
#include "json/errors.hpp"

namespace vhc::client {

wire::Event event_to_wire(const model::Event& e) {
  wire::Event w;
  w.event_id = e.event_id;
  w.trajectory_id = e.trajectory_id;
  w.agent_id = e.agent.id;
  // The nanosecond part is narrowed to 32 bits for the wire timestamp.
  w.timestamp = wire::Timestamp{e.timestamp.secs, static_cast<std::int32_t>(e.timestamp.ns)};
  w.event_type = model::category_name(e.event);
  w.event_name = model::event_type_name(e.event);
  // Writing cannot fail for a value the model built; should it, the record
  // still goes out, without its payload.
  try {
    json::Value envelope = model::event_wire_json(e);
    // A non-object envelope leaves the payload unset, and so does any exception thrown while
    // building it.
    if (envelope.is_object()) w.payload = json_to_struct(envelope.as_object());
  } catch (const std::exception&) {
  }
  return w;
}

wire::AdjudicatesRequest adjudicates_request(const std::vector<model::Event>& events) {
  wire::AdjudicatesRequest r;
  r.events.reserve(events.size());
  for (const auto& e : events) r.events.push_back(event_to_wire(e));
  return r;
}

std::variant<std::vector<model::Adjudicated>, ClientError> adjudications_from(wire::AdjudicatesResponse response) {
  return read_adjudications<model::Adjudicated>(
      std::move(response), [](json::Object&& payload) -> std::optional<model::Adjudicated> {
        // Decode failures become nullopt instead of propagating, so read_adjudications receives
        // them as a value rather than as an exception.
        try {
          return json::from_json_value<model::Adjudicated>(json::Value(std::move(payload)));
        } catch (const json::DecodeError&) {
          return std::nullopt;
        }
      });
}

}  // namespace vhc::client
