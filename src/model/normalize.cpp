/*
 * Strips the provider's raw hook data from an incoming event envelope and copies a few of its
 * string facts into the agent's coding card. The lookup helpers treat anything but a non-empty
 * string as missing and any non-object as absent, so malformed parts are passed over and left for
 * the typed reader to judge. normalize_event_envelope refuses only an envelope that is not an
 * object; everything after that is best effort.
 */
#include "model/normalize.hpp"

#include <cstddef>

#include "text/unicode.hpp"

namespace vhc::model {
namespace {

// A value counts only as a non-empty string: anything else is as good as
// missing, on both the raw side and the card side.
const std::string* usable(const json::Value* v) {
  if (!v || !v->is_string() || v->as_string().empty()) return nullptr;
  return &v->as_string();
}

json::Object* object_at(json::Object& o, std::string_view key) {
  json::Value* v = o.find(key);
  return v && v->is_object() ? &v->as_object() : nullptr;
}

void set_if_missing(json::Object& o, std::string_view key, std::string_view value) {
  if (usable(o.find(key))) return;
  o.insert_or_assign(std::string(key), json::Value(value));
}

// Unicode White_Space trimmed from both ends.
std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    // decode_utf8 advances next past one code point, and begin moves only when that code point is
    // white space.
    if (!text::is_white_space(text::decode_utf8(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;  // back to the first byte of the last code point
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    if (!text::is_white_space(text::decode_utf8(s, next))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

struct ContextKey {
  std::string_view raw_key;
  std::string_view context_key;
  // Only hook_event_name is trimmed; the other values are copied as given.
  bool trim;
};
constexpr ContextKey kContextKeys[] = {
    {"initial_label", "vantrel.initial_label", false},
    {"hook_event_name", "codex.hook_event_name", true},
    {"permission_mode", "codex.permission_mode", false},
    {"transcript_path", "codex.transcript_path", false},
};

void fold_into_card(json::Object& envelope, const json::Object& raw) {
  json::Object* agent = object_at(envelope, "agent");
  json::Object* card = agent ? object_at(*agent, "card") : nullptr;
  json::Object* coding = card ? object_at(*card, "CodingAgentCard") : nullptr;
  if (!coding) return;

  if (const std::string* cwd = usable(raw.find("cwd"))) set_if_missing(*coding, "workspace_root", *cwd);

  // A card without normalized_context gains an empty object. One that exists but is not an object
  // is left in place, and nothing is folded into it.
  if (!coding->find("normalized_context")) coding->push_unique("normalized_context", json::Value(json::Object{}));
  json::Object* context = object_at(*coding, "normalized_context");
  if (!context) return;  // left for the card reader to judge
  for (const ContextKey& k : kContextKeys) {
    const std::string* value = usable(raw.find(k.raw_key));
    if (!value) continue;
    std::string_view v = k.trim ? trim_white_space(*value) : std::string_view(*value);
    // A value that trims to nothing is skipped, so a blank hook_event_name never overwrites
    // anything.
    if (!v.empty()) set_if_missing(*context, k.context_key, v);
  }
}

}  // namespace

UnnormalizedEventError::UnnormalizedEventError(std::string_view message)
    : json::DecodeError(std::string(kPrefix) + " " + std::string(message)), message_(message) {}

void normalize_event_envelope(json::Value& envelope) {
  if (!envelope.is_object()) throw UnnormalizedEventError("payload must be a JSON object event envelope.");
  json::Object& o = envelope.as_object();
  json::Value* found = o.find("raw");
  if (!found) return;
  // raw is moved out before the removal, because swap_remove puts the last key into its slot and
  // found would then point at that other value.
  json::Value raw = std::move(*found);
  o.swap_remove("raw");
  // Nothing is folded when raw is not an object, or when raw was the envelope's only key.
  if (raw.is_object() && !o.empty()) fold_into_card(o, raw.as_object());
}

}  // namespace vhc::model
