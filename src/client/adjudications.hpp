// Reading the verdicts of a response: each event's payload becomes a JSON
// object (keys in byte order) and is read by the caller's Adjudicated reader.
// All or nothing: the first event that fails decides, in response order.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/errors.hpp"
#include "client/struct_json.hpp"

namespace vhc::client {

std::string undecodable_adjudication_text(const std::string& event_id);

// `read(json::Object&&)` returns std::optional<T>: empty when the object is
// not an adjudication (the reader's own text is not shown).
template <class T, class Read>
std::variant<std::vector<T>, ClientError> read_adjudications(wire::AdjudicatesResponse response, Read&& read) {
  std::vector<T> out;
  out.reserve(response.events.size());
  for (auto& event : response.events) {
    std::optional<T> value;
    if (event.payload) value = read(struct_to_json_object(*event.payload));
    if (!value) return ClientError::decode(undecodable_adjudication_text(event.event_id));
    out.push_back(std::move(*value));
    event.payload.reset();
  }
  return out;
}

}  // namespace vhc::client
