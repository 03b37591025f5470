// Adjudicated: the verdict every adjudication returns, and a control payload
// an event can carry.  Its policy sources are filled only by decoding.
#include <optional>
#include <string>
#include <vector>

#include "model/adjudicated.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;

// Reads the arguments by slot index in the order of the `doc` signature: 0 decision (the only
// required one), 1 mode, 2 reason, 3 metadata, 4 guardrails, 5 steering. `prepare` parses the
// signature from `doc`, so an index changed here must change there too.
Adjudicated make_adjudicated(Args& a) {
  Adjudicated v;
  v.decision = a.get<Decision>(0);
  // An absent or None mode gives Mode::Monitor, so a constructed verdict always has a mode.
  v.mode = a.get<std::optional<Mode>>(1).value_or(Mode::Monitor);
  v.reason = a.get<std::optional<std::string>>(2);
  v.metadata = a.get_or_empty<std::vector<PolicyMetadata>>(3);
  v.guardrails = a.get<std::optional<GuardrailResults>>(4);
  v.steering = a.get<std::optional<Steering>>(5);
  return v;
}

// Backs the allow/deny/escalate static methods. Only `decision` is set; every other field keeps
// the struct's default, so `mode` is not forced to Monitor the way the constructor forces it.
template <Decision D>
Adjudicated verdict() {
  Adjudicated v;
  v.decision = D;
  return v;
}

// Uses only the metadata list, and returns whatever build_policy_context gives for it, empty
// optional included.
std::optional<std::string> format_policy_context(const Adjudicated& v) { return build_policy_context(v.metadata); }

// The default reason is converted first, even when the verdict has a reason.
std::string adjudicated_deny_message(const Adjudicated& v, Args& a) {
  std::string default_reason = a.get<std::string>(0);
  return deny_message(v, default_reason);
}

// Constructing this object at load time registers the class and sets TypeSlot<Adjudicated>::def.
// `policy_sources` has a getter but no constructor argument.
const Class<Adjudicated> kAdjudicated({
    .name = "Adjudicated",
    .doc = "Adjudicated(decision, *, mode=None, reason=None, metadata=None, guardrails=None, steering=None)\n--\n\n"
           "Policy evaluation result (control event).",
    .make = make_adjudicated,
    .repr = [](const Adjudicated& v) {
      // Only decision and mode are shown, so two verdicts that differ in reason or metadata print
      // alike; == still compares the whole struct through operator==.
      return repr::fill("Adjudicated(decision={}, mode={})", {repr::member(v.decision), repr::member(v.mode)});
    },
    .getters = {field<&Adjudicated::decision>("decision"), field<&Adjudicated::mode>("mode"),
                field<&Adjudicated::reason>("reason"), field<&Adjudicated::metadata>("metadata"),
                field<&Adjudicated::guardrails>("guardrails"), field<&Adjudicated::steering>("steering"),
                field<&Adjudicated::policy_sources>("policy_sources")},
    .methods =
        {
            method<&format_policy_context>(
                "format_policy_context",
                "format_policy_context($self)\n--\n\nFormat policy metadata into a structured context string."),
            method<&adjudicated_deny_message>(
                "deny_message",
                "deny_message($self, default_reason)\n--\n\nBuild a deny message with policy context appended."),
            to_dict<Adjudicated>(),
            static_method<&verdict<Decision::Allow>>("allow", "allow()\n--\n\nCreate an allow decision."),
            static_method<&verdict<Decision::Deny>>("deny", "deny()\n--\n\nCreate a deny decision."),
            static_method<&verdict<Decision::Escalate>>("escalate", "escalate()\n--\n\nCreate an escalate decision."),
            from_dict<Adjudicated>(),
        },
});

}  // namespace
}  // namespace vhc::py
