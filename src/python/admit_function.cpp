// admit_provider_call_id: the lenient entry for provider call ids that hook
// adapters take off the wire, where the Event constructor would raise.
#include <optional>
#include <string>

#include "client/provenance.hpp"
#include "python/args.hpp"
#include "python/errors.hpp"
#include "python/methods.hpp"

namespace vhc::py {
namespace {

constexpr const char kAdmitDoc[] =
    "admit_provider_call_id(adapter, value)\n--\n\n"
    "Admit an upstream provider call identity at an SDK adapter boundary.\n\n"
    "The doctrine split lives here, not in the `Event` constructor: an absent\n"
    "value (``None``) admits nothing and records nothing, a present-but-invalid\n"
    "value (empty, whitespace-only, NUL-bearing, oversized) records\n"
    "``invalid_key`` under the adapter's label and degrades to ``None`` so the\n"
    "event still flows unkeyed, and a valid value returns unchanged for\n"
    "``Event(provider_call_id=...)``. Passing a raw upstream value straight to\n"
    "the constructor instead of through this function turns a degraded-provider\n"
    "condition into a raised exception \u2014 the constructor's contract is\n"
    "programmatic misuse, not wire-quality triage.\n\n"
    "``adapter`` must be a closed [`AdapterKind`] token (e.g. ``\"google_adk\"``);\n"
    "an unknown token raises ``ValueError`` so mislabeled metrics cannot ship.";

// The adapter token is parsed before value is looked at, so an unknown token raises ValueError
// even when value is None. A present value that client::admit_provider_call_id rejects is reset to
// nullopt, which returns None. A None value passes through without that call. For example,
// ("google_adk", None) returns None without checking anything.
std::optional<std::string> admit_provider_call_id(Args& args) {
  auto adapter = args.get<std::string>(0);
  auto value = args.get<std::optional<std::string>>(1);
  auto kind = client::AdapterKind::parse(adapter);
  if (!kind) throw_error(PyExc_ValueError, "Unknown adapter token: " + adapter);
  if (value && !client::admit_provider_call_id(*kind, *value)) value.reset();
  return value;
}

// Exposed under the Python name admit_provider_call_id. In CPython's docstring convention, the
// "--" line separates the signature line from the description.
const Function kAdmit = function<&admit_provider_call_id>("admit_provider_call_id", kAdmitDoc);

}  // namespace
}  // namespace vhc::py
