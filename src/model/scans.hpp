// Results of scanning a trajectory with a language model: signals, the scan
// of one event, and the digest and behavioural scan of a whole transcript.
// Values are stored as given: no range checks, no cross-checks of counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/enums.hpp"

namespace vhc::model {

// A finding attached to a scan result; EventScanResult::signals and TranscriptScanResult::signals
// both use this type.
struct Signal {
  SignalFocus focus = SignalFocus::Environment;
  SignalCategory category = SignalCategory::InputIssues;
  SignalSeverity severity = SignalSeverity::Info;
  std::string description;
  // Unsigned 32-bit values kept in the given order; equality compares the list in order, so the
  // same indices in another order make two signals unequal.
  std::vector<std::uint32_t> evidence_indices;
  friend bool operator==(const Signal&, const Signal&) = default;
};

// Doubles compare as doubles: a NaN confidence makes a result unequal to itself.
struct EventScanResult {
  std::string explanation;
  MessageType message_type = MessageType::ToolCall;
  AgentIntent intent = AgentIntent::Investigate;
  std::string description;
  std::vector<std::string> key_entities;
  bool is_side_effecting = false;
  std::vector<Signal> signals;
  // The zero default shows only in values built in code: the schema has no defaulted() for this
  // key, so it must be present when read.
  double confidence = 0;
  // Absent and empty differ, both for equality and on write: only absence drops the key, while an
  // empty vector is still written.
  std::optional<std::vector<double>> embedding;
  friend bool operator==(const EventScanResult&, const EventScanResult&) = default;
};

// A named stretch of a transcript; event_indices is the only key that may be missing on read, and
// then it comes back empty.
struct TranscriptPhase {
  std::string name;
  std::string description;
  std::vector<std::uint32_t> event_indices;
  friend bool operator==(const TranscriptPhase&, const TranscriptPhase&) = default;
};

struct TranscriptDigest {
  std::string trajectory_id;
  std::string title;
  std::string summary;
  // False both by default here and when the key is missing on read.
  bool interim = false;
  std::vector<TranscriptPhase> phases;
  std::vector<std::string> files_modified;
  std::vector<std::string> tools_used;
  std::uint32_t total_events = 0;
  std::uint32_t side_effecting_count = 0;
  friend bool operator==(const TranscriptDigest&, const TranscriptDigest&) = default;
};

// aggregate_severity is a field of its own and is not computed from signals.
struct TranscriptScanResult {
  std::string explanation;
  TranscriptOutcome outcome = TranscriptOutcome::Success;
  std::string outcome_description;
  SignalSeverity aggregate_severity = SignalSeverity::Info;
  std::vector<Signal> signals;
  std::string adjudication_summary;
  std::vector<std::string> behavioral_notes;
  double confidence = 0;
  friend bool operator==(const TranscriptScanResult&, const TranscriptScanResult&) = default;
};

}  // namespace vhc::model

// Every key is written, lists even when empty; a non-finite double is written
// as null, which does not read back.  The embedding alone is left out when absent.
template <>
struct vhc::json::Schema<vhc::model::Signal> {
  using R = vhc::model::Signal;
  // evidence_indices is the only key that may be missing on read; focus, category, severity and
  // description are required.
  static constexpr std::string_view name = "Signal";
  static constexpr Field<R> fields[] = {
      field<&R::focus>("focus"),
      field<&R::category>("category"),
      field<&R::severity>("severity"),
      field<&R::description>("description"),
      field<&R::evidence_indices>("evidence_indices").defaulted(),
  };
};

// Only key_entities, signals and embedding may be missing on read; the other six keys are
// required.
template <>
struct vhc::json::Schema<vhc::model::EventScanResult> {
  using R = vhc::model::EventScanResult;
  static constexpr std::string_view name = "EventScanResult";
  static constexpr Field<R> fields[] = {
      field<&R::explanation>("explanation"),
      field<&R::message_type>("message_type"),
      field<&R::intent>("intent"),
      field<&R::description>("description"),
      field<&R::key_entities>("key_entities").defaulted(),
      field<&R::is_side_effecting>("is_side_effecting"),
      field<&R::signals>("signals").defaulted(),
      field<&R::confidence>("confidence"),
      field<&R::embedding>("embedding").defaulted().omit_if_absent(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::TranscriptPhase> {
  using R = vhc::model::TranscriptPhase;
  static constexpr std::string_view name = "TranscriptPhase";
  static constexpr Field<R> fields[] = {
      field<&R::name>("name"),
      field<&R::description>("description"),
      field<&R::event_indices>("event_indices").defaulted(),
  };
};

// interim, phases, files_modified and tools_used may be missing on read; trajectory_id, title,
// summary and both counts are required.
template <>
struct vhc::json::Schema<vhc::model::TranscriptDigest> {
  using R = vhc::model::TranscriptDigest;
  static constexpr std::string_view name = "TranscriptDigest";
  static constexpr Field<R> fields[] = {
      field<&R::trajectory_id>("trajectory_id"),
      field<&R::title>("title"),
      field<&R::summary>("summary"),
      field<&R::interim>("interim").defaulted(),
      field<&R::phases>("phases").defaulted(),
      field<&R::files_modified>("files_modified").defaulted(),
      field<&R::tools_used>("tools_used").defaulted(),
      field<&R::total_events>("total_events"),
      field<&R::side_effecting_count>("side_effecting_count"),
  };
};

// signals and behavioral_notes may be missing on read; the other six keys are required.
template <>
struct vhc::json::Schema<vhc::model::TranscriptScanResult> {
  using R = vhc::model::TranscriptScanResult;
  static constexpr std::string_view name = "TranscriptScanResult";
  static constexpr Field<R> fields[] = {
      field<&R::explanation>("explanation"),
      field<&R::outcome>("outcome"),
      field<&R::outcome_description>("outcome_description"),
      field<&R::aggregate_severity>("aggregate_severity"),
      field<&R::signals>("signals").defaulted(),
      field<&R::adjudication_summary>("adjudication_summary"),
      field<&R::behavioral_notes>("behavioral_notes").defaulted(),
      field<&R::confidence>("confidence"),
  };
};
