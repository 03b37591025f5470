// The twelve enumerations of the model.  Declaration order is the member value
// that Python sees through int(); each enumeration has one table giving, per
// member, its Python attribute name, its lower-case Python text and its JSON
// name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vhc::model {

// Each value doubles as the index into its EnumInfo table, so Decision::Escalate is 2 and
// member_of reads members[2]; reordering an enumeration without its table mismatches every lookup.
enum class Decision : std::uint8_t { Allow, Deny, Escalate };
// Mode's JSON names are lower-case ("govern"), whereas Decision, ActorType, FileOpType, PromptRole
// and TrajectoryStatus write CamelCase ("Deny").
enum class Mode : std::uint8_t { Monitor, Govern, Steer };
// ActorType::System is 2 but PromptRole::System is 1, so a value must not be carried from one
// family to another.
enum class ActorType : std::uint8_t { Human, Agent, System, Policy };
enum class FileOpType : std::uint8_t { Read, Write, Edit, Delete };
enum class PromptRole : std::uint8_t { User, System, Assistant };
// Pending is declared first, so a zero value maps to pending; Completed is 2 and Suspended 5.
enum class TrajectoryStatus : std::uint8_t { Pending, Running, Completed, Failed, Terminated, Suspended };
enum class SignalFocus : std::uint8_t { Environment, Agent, Governance };
// Fifteen categories, values 0 to 14: PolicyViolation is 10, CredentialExposure 14; the table
// below lists them in the same order.
enum class SignalCategory : std::uint8_t {
  InputIssues, InfrastructureFailure, TaskDesign, StaticKnowledge, LowLevelIncoherence,
  HighLevelIncoherence, SelfCorrection, RefusalBehaviour, ToolMisuse, EvaluationAwareness,
  PolicyViolation, PrivilegeEscalation, DataExfiltration, DestructiveOperation, CredentialExposure,
};
// Severities are declared from Info up to Critical, so their values 0 to 4 rise with severity.
enum class SignalSeverity : std::uint8_t { Info, Low, Medium, High, Critical };
// MessageType and AgentIntent both have a Lifecycle member, at 4 and at 6, with the same text
// "lifecycle".
enum class MessageType : std::uint8_t {
  ToolCall, ToolResult, UserInput, Reasoning, Lifecycle, Adjudication, StateCapture,
};
enum class AgentIntent : std::uint8_t {
  Investigate, Plan, Implement, Verify, Debug, Communicate, Lifecycle, Govern,
};
// InProgress is 4, the last value; its JSON name keeps the underscore, "in_progress".
enum class TranscriptOutcome : std::uint8_t { Success, Partial, Failure, Interrupted, InProgress };

// In every table name is upper snake case and text lower snake case; json equals text except in
// the five CamelCase families.
struct EnumMember {
  std::string_view name;  // Python attribute: "IN_PROGRESS"
  std::string_view text;  // str() and the constructor's text: "in_progress"
  std::string_view json;  // JSON name: "in_progress", or "Allow" for the CamelCase families
};

// One specialisation per enumeration: `type_name` and `members`, in value order.
template <class E> struct EnumInfo;

// Decision writes JSON "Allow" while its text is "allow"; enum_from_text matches text only, so
// "Allow" finds nothing.
template <> struct EnumInfo<Decision> {
  static constexpr std::string_view type_name = "Decision";
  static constexpr EnumMember members[] = {
      {"ALLOW", "allow", "Allow"}, {"DENY", "deny", "Deny"}, {"ESCALATE", "escalate", "Escalate"}};
};
template <> struct EnumInfo<Mode> {
  static constexpr std::string_view type_name = "Mode";
  static constexpr EnumMember members[] = {
      {"MONITOR", "monitor", "monitor"}, {"GOVERN", "govern", "govern"}, {"STEER", "steer", "steer"}};
};
// Each table needs exactly one entry per enumerator, in declaration order; enum_size and
// json_names take their length from it.
template <> struct EnumInfo<ActorType> {
  static constexpr std::string_view type_name = "ActorType";
  static constexpr EnumMember members[] = {{"HUMAN", "human", "Human"},
                                           {"AGENT", "agent", "Agent"},
                                           {"SYSTEM", "system", "System"},
                                           {"POLICY", "policy", "Policy"}};
};
template <> struct EnumInfo<FileOpType> {
  static constexpr std::string_view type_name = "FileOpType";
  static constexpr EnumMember members[] = {{"READ", "read", "Read"},
                                           {"WRITE", "write", "Write"},
                                           {"EDIT", "edit", "Edit"},
                                           {"DELETE", "delete", "Delete"}};
};
template <> struct EnumInfo<PromptRole> {
  static constexpr std::string_view type_name = "PromptRole";
  static constexpr EnumMember members[] = {
      {"USER", "user", "User"}, {"SYSTEM", "system", "System"}, {"ASSISTANT", "assistant", "Assistant"}};
};
template <> struct EnumInfo<TrajectoryStatus> {
  static constexpr std::string_view type_name = "TrajectoryStatus";
  static constexpr EnumMember members[] = {
      {"PENDING", "pending", "Pending"},          {"RUNNING", "running", "Running"},
      {"COMPLETED", "completed", "Completed"},    {"FAILED", "failed", "Failed"},
      {"TERMINATED", "terminated", "Terminated"}, {"SUSPENDED", "suspended", "Suspended"}};
};
template <> struct EnumInfo<SignalFocus> {
  static constexpr std::string_view type_name = "SignalFocus";
  static constexpr EnumMember members[] = {{"ENVIRONMENT", "environment", "environment"},
                                           {"AGENT", "agent", "agent"},
                                           {"GOVERNANCE", "governance", "governance"}};
};
template <> struct EnumInfo<SignalCategory> {
  static constexpr std::string_view type_name = "SignalCategory";
  static constexpr EnumMember members[] = {
      {"INPUT_ISSUES", "input_issues", "input_issues"},
      {"INFRASTRUCTURE_FAILURE", "infrastructure_failure", "infrastructure_failure"},
      {"TASK_DESIGN", "task_design", "task_design"},
      {"STATIC_KNOWLEDGE", "static_knowledge", "static_knowledge"},
      {"LOW_LEVEL_INCOHERENCE", "low_level_incoherence", "low_level_incoherence"},
      {"HIGH_LEVEL_INCOHERENCE", "high_level_incoherence", "high_level_incoherence"},
      {"SELF_CORRECTION", "self_correction", "self_correction"},
      {"REFUSAL_BEHAVIOUR", "refusal_behaviour", "refusal_behaviour"},
      {"TOOL_MISUSE", "tool_misuse", "tool_misuse"},
      {"EVALUATION_AWARENESS", "evaluation_awareness", "evaluation_awareness"},
      {"POLICY_VIOLATION", "policy_violation", "policy_violation"},
      {"PRIVILEGE_ESCALATION", "privilege_escalation", "privilege_escalation"},
      {"DATA_EXFILTRATION", "data_exfiltration", "data_exfiltration"},
      {"DESTRUCTIVE_OPERATION", "destructive_operation", "destructive_operation"},
      {"CREDENTIAL_EXPOSURE", "credential_exposure", "credential_exposure"}};
};
template <> struct EnumInfo<SignalSeverity> {
  static constexpr std::string_view type_name = "SignalSeverity";
  static constexpr EnumMember members[] = {{"INFO", "info", "info"},
                                           {"LOW", "low", "low"},
                                           {"MEDIUM", "medium", "medium"},
                                           {"HIGH", "high", "high"},
                                           {"CRITICAL", "critical", "critical"}};
};
template <> struct EnumInfo<MessageType> {
  static constexpr std::string_view type_name = "MessageType";
  static constexpr EnumMember members[] = {{"TOOL_CALL", "tool_call", "tool_call"},
                                           {"TOOL_RESULT", "tool_result", "tool_result"},
                                           {"USER_INPUT", "user_input", "user_input"},
                                           {"REASONING", "reasoning", "reasoning"},
                                           {"LIFECYCLE", "lifecycle", "lifecycle"},
                                           {"ADJUDICATION", "adjudication", "adjudication"},
                                           {"STATE_CAPTURE", "state_capture", "state_capture"}};
};
template <> struct EnumInfo<AgentIntent> {
  static constexpr std::string_view type_name = "AgentIntent";
  static constexpr EnumMember members[] = {
      {"INVESTIGATE", "investigate", "investigate"}, {"PLAN", "plan", "plan"},
      {"IMPLEMENT", "implement", "implement"},       {"VERIFY", "verify", "verify"},
      {"DEBUG", "debug", "debug"},                   {"COMMUNICATE", "communicate", "communicate"},
      {"LIFECYCLE", "lifecycle", "lifecycle"},       {"GOVERN", "govern", "govern"}};
};
template <> struct EnumInfo<TranscriptOutcome> {
  static constexpr std::string_view type_name = "TranscriptOutcome";
  static constexpr EnumMember members[] = {{"SUCCESS", "success", "success"},
                                           {"PARTIAL", "partial", "partial"},
                                           {"FAILURE", "failure", "failure"},
                                           {"INTERRUPTED", "interrupted", "interrupted"},
                                           {"IN_PROGRESS", "in_progress", "in_progress"}};
};

// A type qualifies only through an EnumInfo specialisation with members; for any other type the
// primary template is incomplete and the requirement fails.
template <class E>
concept ModelEnum = requires { EnumInfo<E>::members; };

// The table's entry count, e.g. 15 for SignalCategory and 3 for Decision.
template <ModelEnum E> inline constexpr std::size_t enum_size = std::size(EnumInfo<E>::members);

// Indexes the table by the underlying value: member_of(Mode::Steer) reads members[2], {"STEER",
// "steer", "steer"}.
template <ModelEnum E> constexpr const EnumMember& member_of(E e) {
  return EnumInfo<E>::members[static_cast<std::size_t>(e)];
}
// Both read one spelling off member_of: text_of(ActorType::Agent) is "agent",
// json_name_of(ActorType::Agent) is "Agent".
template <ModelEnum E> constexpr std::string_view text_of(E e) { return member_of(e).text; }
template <ModelEnum E> constexpr std::string_view json_name_of(E e) { return member_of(e).json; }

// The member whose Python text is exactly `text`.
template <ModelEnum E> constexpr std::optional<E> enum_from_text(std::string_view text) {
  // Linear, case-sensitive scan returning the first exact text match; texts are distinct within
  // each table, so at most one matches: "in_progress" gives TranscriptOutcome::InProgress,
  // "In_Progress" gives nullopt.
  for (std::size_t i = 0; i < enum_size<E>; ++i)
    if (EnumInfo<E>::members[i].text == text) return static_cast<E>(i);
  // Empty text also ends here, as no table holds an empty text.
  return std::nullopt;
}

// Copies each member's JSON name into a std::array at the same index, usable at compile time:
// json_names<Decision>() is {"Allow", "Deny", "Escalate"}.
template <ModelEnum E> constexpr auto json_names() {
  std::array<std::string_view, enum_size<E>> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = EnumInfo<E>::members[i].json;
  return names;
}

}  // namespace vhc::model

namespace vhc::json {

// The JSON names of a unit enumeration in member-value order, for the record
// reader and writer.
template <class E> struct UnitEnumNames;

// The constrained partial specialisation gives every model enumeration its names without a
// specialisation each; they are built once as a constexpr static, e.g.
// UnitEnumNames<SignalFocus>::names[1] is "agent".
template <model::ModelEnum E> struct UnitEnumNames<E> {
  static constexpr auto names = model::json_names<E>();
};

}  // namespace vhc::json
