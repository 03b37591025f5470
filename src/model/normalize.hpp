// The hook-envelope normaliser: runs on every envelope handed in as JSON (a
// dict, JSON text, a hook adapter's payload) before the Event reader sees it.
// It removes the provider's raw hook data ("raw") and folds a few of its facts
// into the agent's coding card.
#pragma once

#include <string>
#include <string_view>

#include "json/errors.hpp"
#include "json/value.hpp"

namespace vhc::model {

// The one refusal: an envelope that is not a JSON object.  what() is the
// fixed prefix, a blank and the message, as Event.from_dict and from_json
// raise it; the harness client raises the message alone.
class UnnormalizedEventError : public json::DecodeError {
 public:
  static constexpr std::string_view kPrefix =
      "E_UNNORMALIZED_TRAJECTORY_EVENT: event payload must be a normalized trajectory event envelope. "
      "Upgrade the Vantrel harness client and map provider hook data into typed event fields.";
  explicit UnnormalizedEventError(std::string_view message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Changes `envelope` in place; on failure it is left as it was.  "raw" is
// removed (the last key moves into its place); when raw is an object and the
// agent's card is a coding card:
//   raw.cwd             -> card.workspace_root, unless that is a non-empty string
//   raw.initial_label   -> normalized_context["vantrel.initial_label"]
//   raw.hook_event_name -> normalized_context["codex.hook_event_name"] (trimmed)
//   raw.permission_mode -> normalized_context["codex.permission_mode"]
//   raw.transcript_path -> normalized_context["codex.transcript_path"]
// each only from a non-empty string, and only over a missing, empty or
// non-string value.
void normalize_event_envelope(json::Value& envelope);

}  // namespace vhc::model
