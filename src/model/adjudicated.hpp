// The verdict on one trajectory event: what every adjudication returns, and a
// control payload an event can carry.
//
// JSON: json::Codec<Adjudicated> reads (value and buffered paths; throws
// json::DecodeError) and writes it; json::from_json_value<Adjudicated>(v) is
// the reader of a response payload.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "model/enums.hpp"
#include "model/guardrails.hpp"
#include "model/policy.hpp"

namespace vhc::model {

struct Adjudicated {
  Decision decision = Decision::Allow;
  Mode mode = Mode::Monitor;
  std::optional<std::string> reason;
  std::vector<PolicyMetadata> metadata;
  std::optional<GuardrailResults> guardrails;
  std::optional<Steering> steering;
  std::vector<PolicySetProvenance> policy_sources;  // filled only by decoding
  friend bool operator==(const Adjudicated&, const Adjudicated&) = default;
};

// The verdict's reason (even an empty one), else `default_reason`, followed
// by a blank line and the policy context when there is one.  The decision is
// not consulted.
std::string deny_message(const Adjudicated& verdict, std::string_view default_reason);

}  // namespace vhc::model

// Positional arrays: reason, guardrails and steering need their element (null
// for absent); mode, metadata and policy_sources may be left off.
template <>
struct vhc::json::Schema<vhc::model::Adjudicated> {
  using R = vhc::model::Adjudicated;
  static constexpr std::string_view name = "Adjudicated";
  static constexpr Field<R> fields[] = {
      field<&R::decision>("decision"),
      field<&R::mode>("mode").defaulted(),
      field<&R::reason>("reason").omit_if_absent(),
      field<&R::metadata>("metadata").defaulted().omit_if_empty(),
      field<&R::guardrails>("guardrails").omit_if_absent(),
      field<&R::steering>("steering").omit_if_absent(),
      field<&R::policy_sources>("policy_sources").defaulted().omit_if_empty(),
  };
};
