// The policies behind a verdict: the metadata of the policies that decided,
// steering advice for the agent, and the provenance of the evaluated policy
// sets.  Also the policy context block that deny messages carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace vhc::model {

struct PolicyMetadata {
  std::optional<std::string> policy_id;
  std::optional<std::string> description;
  bool escalate = false;
  std::optional<std::string> escalate_arg;
  json::HashMap<std::string> metadata;
  friend bool operator==(const PolicyMetadata&, const PolicyMetadata&) = default;
};

struct Steering {
  std::vector<std::string> instructions;
  std::string explanation;
  friend bool operator==(const Steering&, const Steering&) = default;
};

struct PolicyProvenance {
  std::string name;
  json::SortedMap<std::string> labels;
  friend bool operator==(const PolicyProvenance&, const PolicyProvenance&) = default;
};

struct PolicySetProvenance {
  std::string name;
  std::optional<std::int64_t> version;
  std::optional<std::string> revision;
  std::optional<std::string> digest;
  json::SortedMap<std::string> labels;
  std::vector<PolicyProvenance> policies;
  friend bool operator==(const PolicySetProvenance&, const PolicySetProvenance&) = default;
};

// One policy's lines: a "[Policy: id] description" header (as far as either
// is present), then "  key: value" per metadata entry in byte order of the
// keys.  Texts go in unchanged.  Nothing when there is no line at all.
std::optional<std::string> context_block(const PolicyMetadata& policy);

// The blocks of the policies that have one, joined by a line feed; nothing
// when none has a block.
std::optional<std::string> build_policy_context(const std::vector<PolicyMetadata>& policies);

}  // namespace vhc::model

template <>
struct vhc::json::Schema<vhc::model::PolicyMetadata> {
  using R = vhc::model::PolicyMetadata;
  static constexpr std::string_view name = "PolicyMetadata";
  static constexpr Field<R> fields[] = {
      field<&R::policy_id>("policy_id").omit_if_absent(),
      field<&R::description>("description").omit_if_absent(),
      field<&R::escalate>("escalate").defaulted().omit_if_false(),
      field<&R::escalate_arg>("escalate_arg").omit_if_absent(),
      field<&R::metadata>("metadata").defaulted().omit_if_empty(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::Steering> {
  using R = vhc::model::Steering;
  static constexpr std::string_view name = "Steering";
  static constexpr Field<R> fields[] = {
      field<&R::instructions>("instructions"),
      field<&R::explanation>("explanation"),
  };
};

template <>
struct vhc::json::Schema<vhc::model::PolicyProvenance> {
  using R = vhc::model::PolicyProvenance;
  static constexpr std::string_view name = "PolicyProvenance";
  static constexpr Field<R> fields[] = {
      field<&R::name>("name"),
      field<&R::labels>("labels").defaulted().omit_if_empty(),
  };
};

// Only the name is needed; every later position may be left off an array.
template <>
struct vhc::json::Schema<vhc::model::PolicySetProvenance> {
  using R = vhc::model::PolicySetProvenance;
  static constexpr std::string_view name = "PolicySetProvenance";
  static constexpr Field<R> fields[] = {
      field<&R::name>("name"),
      field<&R::version>("version").defaulted().omit_if_absent(),
      field<&R::revision>("revision").defaulted().omit_if_absent(),
      field<&R::digest>("digest").defaulted().omit_if_absent(),
      field<&R::labels>("labels").defaulted().omit_if_empty(),
      field<&R::policies>("policies").defaulted().omit_if_empty(),
  };
};
