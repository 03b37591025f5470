// Test hook: an adjudication payload read back into a verdict along the
// client's own road (JSON object -> protobuf Struct -> response bytes ->
// decoded response -> Adjudicated), so the tests see exactly what
// HarnessClient.adjudicate would resolve to.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/events.hpp"
#include "client/struct_json.hpp"
#include "client/wire.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

// The verdict the client makes of a response whose one event carries
// `payload`; a response it cannot read raises RuntimeError with its text.
model::Adjudicated adjudicated_from_response(Args& a) {
  json::Value payload = a.get<json::Value>(0);
  if (!payload.is_object()) throw_error(PyExc_TypeError, "the payload must be a dict");
  client::wire::AdjudicatesResponse sent;
  client::wire::Event event;
  event.event_id = "evt-1";
  event.payload = client::json_to_struct(payload.as_object());
  sent.events.push_back(std::move(event));
  std::string bytes;
  client::wire::encode(sent, bytes);
  client::wire::DecodeResult received = client::wire::decode_response(bytes);
  if (!received.response) throw_error(PyExc_RuntimeError, received.status.message);
  auto verdicts = client::adjudications_from(std::move(*received.response));
  if (auto* error = std::get_if<client::ClientError>(&verdicts)) throw_error(PyExc_RuntimeError, error->text());
  return std::move(std::get<std::vector<model::Adjudicated>>(verdicts).at(0));
}

const Function kAdjudicatedFromResponse = testing_function<&adjudicated_from_response>(
    "adjudicated_from_response", "adjudicated_from_response(payload)\n--\n\n");

}  // namespace
}  // namespace vhc::py
