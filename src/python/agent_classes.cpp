// AgentCard, the slot that holds a ReAct or a coding card, and Agent.
#include <optional>
#include <string>

#include "model/agent.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;

// Relies on a card being coding whenever react() is null, since coding() is then dereferenced
// unchecked. Tools and assets appear as counts, not contents.
std::string agent_card_repr(const AgentCard& c) {
  if (const ReActAgentCard* r = c.react())
    return repr::fill("AgentCard.react(ReActAgentCard(model={}, tools={}))",
                      {repr::optional(r->model), std::to_string(r->tools.size())});
  const CodingAgentCard& k = *c.coding();
  return repr::fill("AgentCard.coding(CodingAgentCard(model={}, tools={}, assets={}))",
                    {repr::optional(k.model), std::to_string(k.capabilities.tools.size()),
                     std::to_string(k.assets.size())});
}

// The card is copied as it is: a ReAct card's sub-agents are not normalised again.
AgentCard react(Args& a) { return AgentCard{a.get<ReActAgentCard>(0)}; }
AgentCard coding(Args& a) { return AgentCard{a.get<CodingAgentCard>(0)}; }

std::string_view variant(const AgentCard& c) { return c.variant_name(); }
// react_card and coding_card return a copy of the held card, or nullopt (None) when the card is of
// the other kind.
std::optional<ReActAgentCard> react_card(const AgentCard& c) {
  if (const ReActAgentCard* r = c.react()) return *r;
  return std::nullopt;
}
std::optional<CodingAgentCard> coding_card(const AgentCard& c) {
  if (const CodingAgentCard* k = c.coding()) return *k;
  return std::nullopt;
}

// Has no .make entry, unlike Agent; the static methods react and coding wrap a card. to_dict is
// instantiated with Assets::Strip.
const Class<AgentCard> kAgentCard({
    .name = "AgentCard",
    .doc = "Agent card enum wrapping the card variant attached to an Agent.",
    .repr = agent_card_repr,
    .getters = {getter<&variant>("variant", "Returns the variant name: \"ReActAgentCard\" or \"CodingAgentCard\"."),
                getter<&react_card>("react_card", "If this is a ReActAgentCard, return it; otherwise None."),
                getter<&coding_card>("coding_card", "If this is a CodingAgentCard, return it; otherwise None.")},
    .methods = {static_method<&react>("react", "react(card)\n--\n\nCreate an AgentCard from a ReActAgentCard."),
                static_method<&coding>("coding", "coding(card)\n--\n\nCreate an AgentCard from a CodingAgentCard."),
                to_dict<AgentCard, Assets::Strip>(), from_dict<AgentCard>()},
});

// A platform of None or left out becomes the empty string, and a card of None or left out becomes
// a default AgentCard, so no stored field is absent.
Agent make_agent(Args& a) {
  Agent x;
  x.id = a.get<std::string>(0);
  x.provider = a.get<std::string>(1);
  x.platform = a.get<std::optional<std::string>>(2).value_or("");
  x.card = a.get<std::optional<AgentCard>>(3).value_or(AgentCard{});
  return x;
}

// The repr shows only id and provider. Like AgentCard, to_dict uses Assets::Strip.
const Class<Agent> kAgent({
    .name = "Agent",
    .doc = "Agent(id, provider, *, platform=None, card=None)\n--\n\n"
           "Agent represents a unique AI agent in the environment.",
    .make = make_agent,
    .repr = [](const Agent& x) {
      return repr::fill("Agent(id={}, provider={})", {repr::quoted(x.id), repr::quoted(x.provider)});
    },
    .getters = {field<&Agent::id>("id"), field<&Agent::provider>("provider"), field<&Agent::platform>("platform"),
                field<&Agent::card>("card")},
    .methods = {to_dict<Agent, Assets::Strip>(), from_dict<Agent>()},
});

}  // namespace
}  // namespace vhc::py
