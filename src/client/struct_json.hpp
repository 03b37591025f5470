// JSON values to and from the protobuf Struct/Value, and the protocol record
// of an event built from its envelope JSON.
#pragma once

#include "client/wire.hpp"
#include "json/value.hpp"

namespace vhc::client {

// Integers become the nearest double; objects are sorted by key bytes.
wire::Value json_to_wire_value(const json::Value& value);
wire::Struct json_to_struct(const json::Object& object);

// Whole numbers within ±2^63 come back as integers (saturating); NaN, the
// infinities and a Value without kind become null.
json::Value wire_value_to_json(const wire::Value& value);
json::Object struct_to_json_object(const wire::Struct& value);

// The record of one event from its envelope JSON (keys as the event writer
// puts them): ids, agent id, timestamp, category and snake-case payload name,
// and the whole envelope as `payload`.
wire::Event wire_event_from_envelope(const json::Value& envelope);

}  // namespace vhc::client
