// The policy classes of a verdict: the metadata of a deciding policy, the
// steering advice for the agent, and the provenance of the evaluated policy
// sets (decoded values only: no constructor, identity comparison).
#include <optional>
#include <string>
#include <vector>

#include "model/policy.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;
using OptStr = std::optional<std::string>;

// Every argument is keyword-style with a default in the docstring; escalate is a plain bool.
PolicyMetadata make_policy_metadata(Args& a) {
  PolicyMetadata p;
  p.policy_id = a.get<OptStr>(0);
  p.description = a.get<OptStr>(1);
  p.escalate = a.get<bool>(2);
  p.escalate_arg = a.get<OptStr>(3);
  // The field is a map rather than an optional, so the metadata=None default arrives through
  // get_or_empty.
  p.metadata = a.get_or_empty<json::HashMap<std::string>>(4);
  return p;
}

std::string policy_metadata_repr(const PolicyMetadata& p) {
  // Only policy_id appears in the repr; without one, the repr is the bare PolicyMetadata().
  if (!p.policy_id) return "PolicyMetadata()";
  return repr::fill("PolicyMetadata(policy_id={})", {repr::quoted(*p.policy_id)});
}

const Class<PolicyMetadata> kPolicyMetadata({
    .name = "PolicyMetadata",
    .doc = "PolicyMetadata(*, policy_id=None, description=None, escalate=False, escalate_arg=None, metadata=None)"
           "\n--\n\nCedar policy metadata.",
    .make = make_policy_metadata,
    .repr = policy_metadata_repr,
    .getters = {field<&PolicyMetadata::policy_id>("policy_id"),
                field<&PolicyMetadata::description>("description"),
                field<&PolicyMetadata::escalate>("escalate",
                                                 "Whether this policy requires escalation to a human or other oracle."),
                field<&PolicyMetadata::escalate_arg>("escalate_arg", "The argument passed to @escalate, if any."),
                field<&PolicyMetadata::metadata>("metadata")},
    .methods = {to_dict<PolicyMetadata>(), from_dict<PolicyMetadata>()},
});

Steering make_steering(Args& a) {
  Steering s;
  // instructions and explanation are not optionals, so their None defaults also go through
  // get_or_empty.
  s.instructions = a.get_or_empty<std::vector<std::string>>(0);
  s.explanation = a.get_or_empty<std::string>(1);
  return s;
}

const Class<Steering> kSteering({
    .name = "Steering",
    .doc = "Steering(*, instructions=None, explanation=None)\n--\n\n"
           "LLM-generated steering instructions (populated only in Steer mode on deny).",
    .make = make_steering,
    .repr = [](const Steering& s) {
      // instructions print as a count, not as their text: two instructions show as instructions=2,
      // and explanation is cut to 50 grapheme clusters.
      return repr::fill("Steering(instructions={}, explanation={})",
                        {repr::count(s.instructions), repr::truncated(s.explanation, 50)});
    },
    .getters = {field<&Steering::instructions>("instructions"), field<&Steering::explanation>("explanation")},
    .methods = {to_dict<Steering>(), from_dict<Steering>()},
});

// The provenance classes are read from the service's answer only; their
// docstrings carry no signature, and the summary of PolicyProvenance is the
// verdict's own text.
const Class<PolicyProvenance> kPolicyProvenance({
    .name = "PolicyProvenance",
    .doc = "Policy evaluation result (control event).",
    .equality = false,
    .getters = {field<&PolicyProvenance::name>("name"), field<&PolicyProvenance::labels>("labels")},
    .methods = {to_dict<PolicyProvenance>()},
});

// As with PolicyProvenance, to_dict is the only method; with no from_dict, a dict cannot be turned
// back into one.
const Class<PolicySetProvenance> kPolicySetProvenance({
    .name = "PolicySetProvenance",
    .doc = "Exact server-resolved policy-set revision evaluated for a decision.",
    .equality = false,
    .getters = {field<&PolicySetProvenance::name>("name"), field<&PolicySetProvenance::version>("version"),
                field<&PolicySetProvenance::revision>("revision"), field<&PolicySetProvenance::digest>("digest"),
                field<&PolicySetProvenance::labels>("labels"), field<&PolicySetProvenance::policies>("policies")},
    .methods = {to_dict<PolicySetProvenance>()},
});

}  // namespace
}  // namespace vhc::py
