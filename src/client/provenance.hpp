// Provider call ids that hook adapters take off the wire.  A usable id becomes
// the event's key; an unusable one is counted under the adapter's label and
// dropped, so the event still flows without a key.  The checks are the
// Event constructor's own (model/event.hpp), which raises on them instead.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vhc::client {

// The adapters that may claim a provider call id.  The token is both the
// name a caller passes and the label written into the claims counter, so only
// these texts can ever reach it.
inline constexpr std::array<std::string_view, 14> kAdapterTokens = {
    "claude_code", "claude_cowork", "codex",      "vscode_copilot_chat", "cursor_generic",
    "cursor_legacy", "opencode",    "openhands",  "hermes",              "copilot_cli",
    "gemini_cli",  "antigravity",   "google_adk", "unknown",
};

class AdapterKind {
 public:
  // The adapter whose token is exactly `text` (case-sensitive bytes).
  static std::optional<AdapterKind> parse(std::string_view text);
  std::string_view token() const { return kAdapterTokens[index_]; }

 private:
  explicit AdapterKind(std::size_t index) : index_(index) {}
  std::size_t index_;
};

// True when `value` may be kept as a provider call id.  A refusal adds one to
// "vantrel.trajectory.provenance.claims" with `adapter`, `outcome` =
// "invalid_key" and `reason` (the Event constructor's reason text).
bool admit_provider_call_id(AdapterKind adapter, std::string_view value);

}  // namespace vhc::client
