/*
 * Decides whether a provider call id taken off the wire by a hook adapter may be kept. It reuses
 * the event model's own problem check and counts each refusal on the telemetry claims counter. An
 * adapter name becomes an AdapterKind only by exact match against the fixed token table, so the
 * counter's adapter label is always one of those tokens.
 */
#include "client/provenance.hpp"

#include <string>

#include "client/telemetry.hpp"
#include "model/event.hpp"

namespace vhc::client {
namespace {

// Looked up for every refusal rather than kept: refusals are rare, and a
// provider installed later in the process still sees them.
void count_refusal(std::string_view adapter, std::string_view reason) {
  // With no provider installed, meter() hands back a meter whose counter records nothing, so the
  // refusal goes uncounted.
  auto counter = telemetry::meter("vantrel.trajectory.provenance")
                     ->u64_counter({"vantrel.trajectory.provenance.claims",
                                    "Provider call id claim outcomes for action events "
                                    "(outcome=claimed|duplicate_delivery|collision|invalid_key). "
                                    "`collision` is alert-worthy: it means a provider reused one "
                                    "call id for differing payloads and the key no longer resolves.",
                                    "{claim}",
                                    {}});
  counter->add(1, {{"adapter", std::string(adapter)},
                   {"outcome", std::string("invalid_key")},
                   {"reason", std::string(reason)}});
}

}  // namespace

// This is a linear scan. The index found is the one token() later reads, so parse("codex") gives
// back "codex", and text differing in case or padding finds nothing.
std::optional<AdapterKind> AdapterKind::parse(std::string_view text) {
  for (std::size_t i = 0; i < kAdapterTokens.size(); ++i)
    if (kAdapterTokens[i] == text) return AdapterKind(i);
  return std::nullopt;
}

bool admit_provider_call_id(AdapterKind adapter, std::string_view value) {
  std::string_view problem = model::provider_call_id_problem(value);
  if (problem.empty()) return true;
  count_refusal(adapter.token(), problem);
  return false;
}

}  // namespace vhc::client
