/*
 * Builds event envelopes from constructor arguments and converts them to and from JSON.
 * build_event fills every default first, then checks the provider call id, and only afterwards
 * parses any timestamp text, so when both are bad the provider call id error is the one thrown.
 * Envelopes read from JSON always pass through normalize_event_envelope before the Codec<Event>
 * reader, and the timestamp codec accepts only a string.
 */
#include "model/event.hpp"

#include <utility>

#include "model/ids.hpp"
#include "model/normalize.hpp"
#include "text/unicode.hpp"

namespace vhc::model {
namespace {

// decode_utf8 moves i past one code point per step. An empty view yields true, which is why
// provider_call_id_problem tests emptiness first.
bool all_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (!text::is_white_space(text::decode_utf8(s, i))) return false;
  return true;
}

}  // namespace

std::string_view provider_call_id_problem(std::string_view id) {
  if (id.empty()) return "empty";
  if (all_white_space(id)) return "whitespace_only";
  if (id.find('\0') != std::string_view::npos) return "contains_nul";
  // The limit counts bytes, not characters: 100 three-byte characters make 300 bytes and fail.
  if (id.size() > 256) return "too_long";
  return {};
}

Event build_event(Agent agent, std::string trajectory_id, TrajectoryEvent payload, EventOptions o) {
  Event e;
  e.event_id = given_or_generated_id(std::move(o.event_id), "evt-");
  e.trajectory_id = std::move(trajectory_id);
  e.timestamp = now_utc();
  e.event = std::move(payload);
  // The default actor reads agent.id, so it has to run before agent is moved on the next line.
  e.actor = o.actor ? std::move(*o.actor) : Actor{agent.id, ActorType::Agent};
  e.agent = std::move(agent);
  // Like the event id, the default causality is drawn whether or not it is
  // replaced.
  Causality fresh = Causality::generate();
  e.causality = o.causality ? std::move(*o.causality) : std::move(fresh);
  e.execution = std::move(o.execution);
  if (o.provider_call_id) {
    std::string_view problem = provider_call_id_problem(*o.provider_call_id);
    if (!problem.empty()) throw EventArgumentError("Invalid provider_call_id: " + std::string(problem));
    e.provider_call_id = std::move(o.provider_call_id);
  }
  if (o.timestamp) {
    std::string error;
    if (!parse_timestamp(*o.timestamp, e.timestamp, error)) throw EventArgumentError("Invalid timestamp: " + error);
  }
  return e;
}

Event event_from_json_value(json::Value envelope, json::Ctx ctx) {
  normalize_event_envelope(envelope);
  return json::Codec<Event>::read(std::move(envelope), ctx);
}

json::Value event_wire_json(const Event& e) { return json::Codec<Event>::write(e); }

}  // namespace vhc::model

namespace vhc::json {

model::Timestamp Codec<model::Timestamp>::read(Value&& v, Ctx) {
  if (!v.is_string()) fail_type(v, "an RFC 3339 formatted date and time string");
  model::Timestamp t;
  std::string error;
  if (!model::parse_timestamp(v.as_string(), t, error)) fail(std::move(error));
  return t;
}

}  // namespace vhc::json
