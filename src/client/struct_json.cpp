/*
 * Converts between the JSON value model and the wire Value/Struct, and builds a wire Event from an
 * event envelope. The JSON-to-wire direction recurses through fill_value and fill_struct, writing
 * into the destination in place and sorting struct fields by key. The reverse direction rebuilds
 * JSON from the variant index of a Value and turns whole doubles back into integers. The envelope
 * reader picks fields through string_member, which yields nothing for absent or non-string
 * members.
 */
#include "client/struct_json.hpp"

#include <algorithm>
#include <cmath>

#include "model/timestamp.hpp"

namespace vhc::client {

namespace {

// The request is built on the calling Python thread, whose stack may be
// small: each level of nesting takes one small frame, values are filled in
// place, and the sort stays out of line.
void fill_value(const json::Value& v, wire::Value& out);

[[gnu::noinline]] void sort_by_key(std::vector<wire::StructEntry>& fields) {
  // Object keys are unique, so a plain sort by bytes gives the map order.
  std::sort(fields.begin(), fields.end(),
            [](const wire::StructEntry& a, const wire::StructEntry& b) { return a.key < b.key; });
}

void fill_struct(const json::Object& object, wire::Struct& s) {
  // Entries are sized first and each value is filled in its own slot, so no temporary Value is
  // built per member. The sort then fixes the order.
  s.fields.resize(object.size());
  std::size_t i = 0;
  for (const auto& [key, value] : object) {
    wire::StructEntry& entry = s.fields[i++];
    entry.key = key;
    fill_value(value, entry.value);
  }
  sort_by_key(s.fields);
}

void fill_value(const json::Value& v, wire::Value& out) {
  switch (v.kind()) {
    case json::Kind::Null: out.kind.emplace<wire::NullValue>(); break;
    case json::Kind::Bool: out.kind.emplace<bool>(v.as_bool()); break;
    // Integers past 2^53 lose precision here: 2^53 + 1 becomes 2^53.
    case json::Kind::U64: out.kind.emplace<double>(static_cast<double>(v.as_u64())); break;
    case json::Kind::I64: out.kind.emplace<double>(static_cast<double>(v.as_i64())); break;
    case json::Kind::F64: out.kind.emplace<double>(v.as_double()); break;
    case json::Kind::String: out.kind.emplace<std::string>(v.as_string()); break;
    case json::Kind::Array: {
      const json::Array& items = v.as_array();
      std::vector<wire::Value>& values = out.kind.emplace<wire::ListValue>().values;
      values.resize(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) fill_value(items[i], values[i]);
      break;
    }
    case json::Kind::Object: fill_struct(v.as_object(), out.kind.emplace<wire::Struct>()); break;
  }
}

}  // namespace

wire::Value json_to_wire_value(const json::Value& v) {
  wire::Value out;
  fill_value(v, out);
  return out;
}

wire::Struct json_to_struct(const json::Object& object) {
  wire::Struct s;
  fill_struct(object, s);
  return s;
}

namespace {

json::Value number_to_json(double x) {
  if (!std::isfinite(x)) return nullptr;
  constexpr double kTwo63 = 9223372036854775808.0;
  // kTwo63 is 2^63. A whole number of magnitude up to 2^63 becomes an integer. Exactly 2^63 cannot
  // fit in int64, so it saturates to INT64_MAX, while -2^63 converts exactly. 1.5 and 1e19 stay
  // doubles.
  if (x == std::trunc(x) && std::fabs(x) <= kTwo63) {
    if (x >= kTwo63) return json::Value(std::int64_t{INT64_MAX});
    return json::Value(static_cast<std::int64_t>(x));
  }
  return x;
}

}  // namespace

json::Value wire_value_to_json(const wire::Value& v) {
  // The cases follow the index order of the kind variant. Indices 0 and 1 both give null.
  switch (v.kind.index()) {
    case 0:
    case 1: return nullptr;
    case 2: return number_to_json(std::get<double>(v.kind));
    case 3: return std::get<std::string>(v.kind);
    case 4: return std::get<bool>(v.kind);
    case 5: return struct_to_json_object(std::get<wire::Struct>(v.kind));
    case 6: {
      json::Array a;
      const auto& values = std::get<wire::ListValue>(v.kind).values;
      a.reserve(values.size());
      for (const auto& e : values) a.push_back(wire_value_to_json(e));
      return a;
    }
  }
  return nullptr;
}

json::Object struct_to_json_object(const wire::Struct& s) {
  json::Object o;
  o.reserve(s.fields.size());
  for (const auto& f : s.fields) o.push_unique(f.key, wire_value_to_json(f.value));
  return o;
}

namespace {

// Yields null when the holder is null or not an object, or when the member is missing or not a
// string. This lets callers pass a find() result straight in.
const std::string* string_member(const json::Value* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  const json::Value* v = object->as_object().find(key);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

// "ShellCommandOutput" → "shell_command_output"; "Action" → "action".
std::string snake_case(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Every ASCII capital except a leading one gets an underscore before it, so "HTTPCall" gives
    // "h_t_t_p_call". Other bytes pass through unchanged.
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out.push_back('_');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

wire::Event wire_event_from_envelope(const json::Value& envelope) {
  wire::Event e;
  if (auto s = string_member(&envelope, "event_id")) e.event_id = *s;
  if (auto s = string_member(&envelope, "trajectory_id")) e.trajectory_id = *s;
  if (envelope.is_object()) {
    if (auto s = string_member(envelope.as_object().find("agent"), "id")) e.agent_id = *s;
  }
  // The timestamp is always present. When the text is missing or does not parse, it keeps its
  // default value.
  e.timestamp.emplace();
  if (auto s = string_member(&envelope, "timestamp")) {
    model::Timestamp t;
    std::string error;
    if (model::parse_timestamp(*s, t, error)) {
      e.timestamp->seconds = t.secs;
      e.timestamp->nanos = static_cast<std::int32_t>(t.ns);
    }
  }
  if (envelope.is_object()) {
    const json::Value* event = envelope.as_object().find("event");
    if (auto s = string_member(event, "category")) e.event_type = snake_case(*s);
    if (event && event->is_object()) {
      if (auto s = string_member(event->as_object().find("payload"), "type"))
        e.event_name = snake_case(*s);
    }
    // The payload is the whole envelope, the event member included, as a key-sorted Struct. A
    // non-object envelope leaves the ids and the payload empty.
    e.payload = json_to_struct(envelope.as_object());
  }
  return e;
}

}  // namespace vhc::client
