/*
 * Starts a fresh causal chain: only correlation_id is set, from generate_prefixed_id with the
 * "corr-" prefix.
 */
#include "model/actor.hpp"

#include "model/ids.hpp"

namespace vhc::model {

Causality Causality::generate() { return Causality{generate_prefixed_id("corr-"), std::nullopt, std::nullopt}; }

}  // namespace vhc::model
