// Guardrail outcomes reported with a verdict: up to one result per guardrail
// kind (signature rules, information flow, semantic rubrics).  The records
// hold what the service sent and compute nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace vhc::model {

struct SignatureGuardrailMatch {
  std::string rule;
  // The member carries a trailing underscore because namespace is a C++ keyword; the schema maps
  // it back to the JSON key "namespace".
  std::optional<std::string> namespace_;
  // Defaulted on read and dropped on write when empty, so a missing key and an empty map read back
  // as the same record.
  json::HashMap<std::string> metadata;
  friend bool operator==(const SignatureGuardrailMatch&, const SignatureGuardrailMatch&) = default;
};

struct SignatureGuardrailResult {
  // Unlike categories and matches, triggered has neither defaulted() nor an omit rule in the
  // schema.
  bool triggered = false;
  std::optional<std::string> severity;
  std::vector<std::string> categories;
  std::vector<SignatureGuardrailMatch> matches;
  friend bool operator==(const SignatureGuardrailResult&, const SignatureGuardrailResult&) = default;
};

struct IfcGuardrailResult {
  std::string label;
  std::optional<std::string> fallback_reason;
  std::optional<bool> available;  // absent on records written before availability was reported
  std::optional<std::string> explanation;
  friend bool operator==(const IfcGuardrailResult&, const IfcGuardrailResult&) = default;
};

struct SemanticGuardrailFinding {
  std::string rubric_id;
  std::string category;
  std::optional<std::string> explanation;
  friend bool operator==(const SemanticGuardrailFinding&, const SemanticGuardrailFinding&) = default;
};

struct SemanticGuardrailResult {
  std::vector<std::string> categories;
  // available has no omit rule, while the three lists are dropped when empty. So a result that ran
  // nothing and found nothing still carries {"available": false}.
  bool available = false;
  std::vector<SemanticGuardrailFinding> findings;
  std::vector<std::string> unavailable_rubrics;
  friend bool operator==(const SemanticGuardrailResult&, const SemanticGuardrailResult&) = default;
};

// Each kind is optional and omitted when absent, so a verdict that reports no guardrail has none
// of the three keys.
struct GuardrailResults {
  std::optional<SignatureGuardrailResult> signature;
  std::optional<IfcGuardrailResult> ifc;
  std::optional<SemanticGuardrailResult> semantic;
  friend bool operator==(const GuardrailResults&, const GuardrailResults&) = default;
};

}  // namespace vhc::model

// Positional arrays: optional members still need their element (null for
// absent); only lists and maps may be left off the end.
template <>
struct vhc::json::Schema<vhc::model::SignatureGuardrailMatch> {
  using R = vhc::model::SignatureGuardrailMatch;
  static constexpr std::string_view name = "SignatureGuardrailMatch";
  // Field order is both the key order and the element order of a positional array. Under the rule
  // above, a match without namespace or metadata is ["r", null], and a match with metadata but no
  // namespace is ["r", null, {"k": "v"}].
  static constexpr Field<R> fields[] = {
      field<&R::rule>("rule"),
      field<&R::namespace_>("namespace").omit_if_absent(),
      field<&R::metadata>("metadata").defaulted().omit_if_empty(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::SignatureGuardrailResult> {
  using R = vhc::model::SignatureGuardrailResult;
  static constexpr std::string_view name = "SignatureGuardrailResult";
  // Positionally, severity sits between triggered and the two lists, so a triggered result with no
  // severity and no lists is [true, null].
  static constexpr Field<R> fields[] = {
      field<&R::triggered>("triggered"),
      field<&R::severity>("severity").omit_if_absent(),
      field<&R::categories>("categories").defaulted().omit_if_empty(),
      field<&R::matches>("matches").defaulted().omit_if_empty(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::IfcGuardrailResult> {
  using R = vhc::model::IfcGuardrailResult;
  static constexpr std::string_view name = "IfcGuardrailResult";
  // Through omit_if_absent, an unknown availability is read as absent and is written back as
  // absent. True, false and unknown therefore each survive a round trip.
  static constexpr Field<R> fields[] = {
      field<&R::label>("label"),
      field<&R::fallback_reason>("fallback_reason").omit_if_absent(),
      field<&R::available>("available").omit_if_absent(),
      field<&R::explanation>("explanation").omit_if_absent(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::SemanticGuardrailFinding> {
  using R = vhc::model::SemanticGuardrailFinding;
  static constexpr std::string_view name = "SemanticGuardrailFinding";
  // rubric_id and category carry no defaulted() or omit rule; only explanation may be left out of
  // a finding.
  static constexpr Field<R> fields[] = {
      field<&R::rubric_id>("rubric_id"),
      field<&R::category>("category"),
      field<&R::explanation>("explanation").omit_if_absent(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::SemanticGuardrailResult> {
  using R = vhc::model::SemanticGuardrailResult;
  static constexpr std::string_view name = "SemanticGuardrailResult";
  // categories comes before the bool available. By the rule above, a positional array cannot end
  // before available, so the shortest form is [[], false].
  static constexpr Field<R> fields[] = {
      field<&R::categories>("categories").defaulted().omit_if_empty(),
      field<&R::available>("available"),
      field<&R::findings>("findings").defaulted().omit_if_empty(),
      field<&R::unavailable_rubrics>("unavailable_rubrics").defaulted().omit_if_empty(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::GuardrailResults> {
  using R = vhc::model::GuardrailResults;
  static constexpr std::string_view name = "GuardrailResults";
  static constexpr Field<R> fields[] = {
      field<&R::signature>("signature").omit_if_absent(),
      field<&R::ifc>("ifc").omit_if_absent(),
      field<&R::semantic>("semantic").omit_if_absent(),
  };
};
