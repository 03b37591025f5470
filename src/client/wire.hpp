// The harness protocol records and their proto3 encoding, byte for byte, with
// the well-known Struct/Value/ListValue/Timestamp.  Decoding follows the
// standard proto3 rules with a nesting budget, so no reply can exhaust the
// stack, and reports failures as the status a call ends with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/status.hpp"

namespace vhc::client::wire {

struct Value;
struct StructEntry;

// Entries ordered by key bytes, keys unique.
struct Struct {
  std::vector<StructEntry> fields;

  // Inserts or replaces, keeping the order; cheap when keys come in order.
  void set(std::string key, Value value);
  const Value* find(std::string_view key) const;
  friend bool operator==(const Struct&, const Struct&);
};

struct ListValue {
  std::vector<Value> values;
  friend bool operator==(const ListValue&, const ListValue&);
};

struct NullValue {
  friend bool operator==(NullValue, NullValue) { return true; }
};

struct Value {
  // monostate: a Value holding no kind.
  std::variant<std::monostate, NullValue, double, std::string, bool, Struct, ListValue> kind;
  friend bool operator==(const Value&, const Value&);
};

struct StructEntry {
  std::string key;
  Value value;
  friend bool operator==(const StructEntry&, const StructEntry&) = default;
};

struct Timestamp {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

struct Event {
  std::string event_id;
  std::string trajectory_id;
  std::string agent_id;
  std::optional<Timestamp> timestamp;
  std::string event_type;
  std::string event_name;
  std::optional<Struct> payload;
  friend bool operator==(const Event&, const Event&) = default;
};

struct AdjudicatesRequest {
  std::vector<Event> events;
  bool flag = false;  // field 2, never set by the client
};

struct AdjudicatesResponse {
  std::vector<Event> events;
};

inline constexpr std::size_t kMaxMessageSize = 16 * 1024 * 1024;
inline constexpr int kRecursionBudget = 100;

// The proto3 bytes of a request, appended to `out`.
void encode(const AdjudicatesRequest& request, std::string& out);
// Same encoders for responses (used by tests and tools).
void encode(const AdjudicatesResponse& response, std::string& out);

// Fails with INTERNAL "failed to decode Protobuf message: …".
struct DecodeResult {
  std::optional<AdjudicatesResponse> response;
  Status status;
};
DecodeResult decode_response(std::string_view bytes);

}  // namespace vhc::client::wire
