// The scan result classes: signals, the scan of one event, and the digest and
// behavioural scan of a whole transcript.  Plain records: every argument is
// stored as given, without range or consistency checks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/scans.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;
using Strings = std::vector<std::string>;
using Indices = std::vector<std::uint32_t>;

// The five arguments are extracted in index order; evidence_indices converts to unsigned 32-bit
// values.
Signal make_signal(Args& a) {
  Signal s;
  s.focus = a.get<SignalFocus>(0);
  s.category = a.get<SignalCategory>(1);
  s.severity = a.get<SignalSeverity>(2);
  s.description = a.get<std::string>(3);
  s.evidence_indices = a.get<Indices>(4);
  return s;
}

// The nine arguments are extracted in docstring order; embedding stays None when omitted, and
// signals converts each element to a Signal.
EventScanResult make_event_scan(Args& a) {
  EventScanResult r;
  r.explanation = a.get<std::string>(0);
  r.message_type = a.get<MessageType>(1);
  r.intent = a.get<AgentIntent>(2);
  r.description = a.get<std::string>(3);
  // confidence is kept as a double; the repr shows it with two decimals.
  r.confidence = a.get<double>(4);
  r.key_entities = a.get<Strings>(5);
  r.is_side_effecting = a.get<bool>(6);
  r.signals = a.get<std::vector<Signal>>(7);
  r.embedding = a.get<std::optional<std::vector<double>>>(8);
  return r;
}

// event_indices is a list of unsigned 32-bit values, the same type as Signal's evidence_indices.
TranscriptPhase make_phase(Args& a) {
  TranscriptPhase p;
  p.name = a.get<std::string>(0);
  p.description = a.get<std::string>(1);
  p.event_indices = a.get<Indices>(2);
  return p;
}

TranscriptDigest make_digest(Args& a) {
  TranscriptDigest d;
  d.trajectory_id = a.get<std::string>(0);
  d.title = a.get<std::string>(1);
  d.summary = a.get<std::string>(2);
  // Both counts are unsigned 32-bit values.
  d.total_events = a.get<std::uint32_t>(3);
  d.side_effecting_count = a.get<std::uint32_t>(4);
  d.phases = a.get<std::vector<TranscriptPhase>>(5);
  d.files_modified = a.get<Strings>(6);
  d.tools_used = a.get<Strings>(7);
  // interim is the last argument, with False as its default in the docstring.
  d.interim = a.get<bool>(8);
  return d;
}

// signals and behavioral_notes come last, as the two keyword-style lists in the docstring.
TranscriptScanResult make_transcript_scan(Args& a) {
  TranscriptScanResult r;
  r.explanation = a.get<std::string>(0);
  r.outcome = a.get<TranscriptOutcome>(1);
  r.outcome_description = a.get<std::string>(2);
  // aggregate_severity uses the same SignalSeverity type as each Signal's severity.
  r.aggregate_severity = a.get<SignalSeverity>(3);
  r.adjudication_summary = a.get<std::string>(4);
  r.confidence = a.get<double>(5);
  r.signals = a.get<std::vector<Signal>>(6);
  r.behavioral_notes = a.get<Strings>(7);
  return r;
}

const Class<Signal> kSignal({
    .name = "Signal",
    .doc = "Signal(focus, category, severity, description, *, evidence_indices=...)\n--\n\n"
           "A concrete signal detected in a trajectory event or transcript.",
    .make = make_signal,
    .repr = [](const Signal& s) {
      // focus and severity print as Type.MEMBER, and description is quoted in full, without the
      // cut that Prompt and Thought apply.
      return repr::fill("Signal(focus={}, severity={}, description={})",
                        {repr::member(s.focus), repr::member(s.severity), repr::quoted(s.description)});
    },
    .getters = {field<&Signal::focus>("focus"), field<&Signal::category>("category"),
                field<&Signal::severity>("severity"), field<&Signal::description>("description"),
                field<&Signal::evidence_indices>("evidence_indices")},
    .methods = {to_dict<Signal>(), from_dict<Signal>()},
});

const Class<EventScanResult> kEventScanResult({
    .name = "EventScanResult",
    .doc = "EventScanResult(explanation, message_type, intent, description, confidence, *, key_entities=..., "
           "is_side_effecting=False, signals=..., embedding=None)\n--\n\n"
           "Structured result of scanning a single trajectory event.",
    .make = make_event_scan,
    .repr = [](const EventScanResult& r) {
      // message_type prints as its lower-case text in quotes, unlike the Type.MEMBER form used
      // elsewhere; a confidence of 0.875 prints as 0.88 and 0.125 as 0.12, with exact ties going
      // to even.
      return repr::fill("EventScanResult(message_type={}, confidence={})",
                        {repr::member_text(r.message_type), repr::two_decimals(r.confidence)});
    },
    .getters = {field<&EventScanResult::explanation>("explanation"),
                field<&EventScanResult::message_type>("message_type"), field<&EventScanResult::intent>("intent"),
                field<&EventScanResult::description>("description"),
                field<&EventScanResult::key_entities>("key_entities"),
                field<&EventScanResult::is_side_effecting>("is_side_effecting"),
                field<&EventScanResult::signals>("signals"), field<&EventScanResult::confidence>("confidence"),
                field<&EventScanResult::embedding>("embedding")},
    .methods = {to_dict<EventScanResult>(), from_dict<EventScanResult>()},
});

const Class<TranscriptPhase> kTranscriptPhase({
    .name = "TranscriptPhase",
    .doc = "TranscriptPhase(name, description, *, event_indices=...)\n--\n\n"
           "A logical work phase within a trajectory transcript.",
    .make = make_phase,
    .repr = [](const TranscriptPhase& p) {
      // events= is the count of event_indices, not their values: three indices print as events=3.
      return repr::fill("TranscriptPhase(name={}, events={})", {repr::quoted(p.name), repr::count(p.event_indices)});
    },
    .getters = {field<&TranscriptPhase::name>("name"), field<&TranscriptPhase::description>("description"),
                field<&TranscriptPhase::event_indices>("event_indices")},
    .methods = {to_dict<TranscriptPhase>(), from_dict<TranscriptPhase>()},
});

const Class<TranscriptDigest> kTranscriptDigest({
    .name = "TranscriptDigest",
    .doc = "TranscriptDigest(trajectory_id, title, summary, total_events, side_effecting_count, *, phases=..., "
           "files_modified=..., tools_used=..., interim=False)\n--\n\n"
           "Hierarchical summary of an entire trajectory transcript.",
    .make = make_digest,
    .repr = [](const TranscriptDigest& d) {
      // total_events prints unquoted through std::to_string; summary, phases and the lists stay
      // out of the repr.
      return repr::fill("TranscriptDigest(title={}, total_events={})",
                        {repr::quoted(d.title), std::to_string(d.total_events)});
    },
    .getters = {field<&TranscriptDigest::trajectory_id>("trajectory_id"), field<&TranscriptDigest::title>("title"),
                field<&TranscriptDigest::summary>("summary"), field<&TranscriptDigest::interim>("interim"),
                field<&TranscriptDigest::phases>("phases"),
                field<&TranscriptDigest::files_modified>("files_modified"),
                field<&TranscriptDigest::tools_used>("tools_used"),
                field<&TranscriptDigest::total_events>("total_events"),
                field<&TranscriptDigest::side_effecting_count>("side_effecting_count")},
    .methods = {to_dict<TranscriptDigest>(), from_dict<TranscriptDigest>()},
});

const Class<TranscriptScanResult> kTranscriptScanResult({
    .name = "TranscriptScanResult",
    .doc = "TranscriptScanResult(explanation, outcome, outcome_description, aggregate_severity, "
           "adjudication_summary, confidence, *, signals=..., behavioral_notes=...)\n--\n\n"
           "Full behavioral scan of a trajectory transcript.",
    .make = make_transcript_scan,
    .repr = [](const TranscriptScanResult& r) {
      // Both enums print unquoted as Type.MEMBER; explanation, confidence and the lists stay out
      // of the repr.
      return repr::fill("TranscriptScanResult(outcome={}, aggregate_severity={})",
                        {repr::member(r.outcome), repr::member(r.aggregate_severity)});
    },
    .getters = {field<&TranscriptScanResult::explanation>("explanation"),
                field<&TranscriptScanResult::outcome>("outcome"),
                field<&TranscriptScanResult::outcome_description>("outcome_description"),
                field<&TranscriptScanResult::aggregate_severity>("aggregate_severity"),
                field<&TranscriptScanResult::signals>("signals"),
                field<&TranscriptScanResult::adjudication_summary>("adjudication_summary"),
                field<&TranscriptScanResult::behavioral_notes>("behavioral_notes"),
                field<&TranscriptScanResult::confidence>("confidence")},
    .methods = {to_dict<TranscriptScanResult>(), from_dict<TranscriptScanResult>()},
});

}  // namespace
}  // namespace vhc::py
