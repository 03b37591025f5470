// Model events to protocol records and response payloads to verdicts: the
// typed ends of the Adjudicates call.
#pragma once

#include <variant>
#include <vector>

#include "client/errors.hpp"
#include "client/wire.hpp"
#include "model/adjudicated.hpp"
#include "model/event.hpp"

namespace vhc::client {

// Ids, agent id, timestamp, category, snake-case payload name, and the whole
// envelope (inline asset content kept) as a Struct with keys sorted.
wire::Event event_to_wire(const model::Event& event);
wire::AdjudicatesRequest adjudicates_request(const std::vector<model::Event>& events);

// One verdict per response event, in response order; the first payload that
// is missing or not an adjudication fails the whole response.
std::variant<std::vector<model::Adjudicated>, ClientError> adjudications_from(wire::AdjudicatesResponse response);

}  // namespace vhc::client
