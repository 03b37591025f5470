/*
 * Reads and writes an AgentCard as a one-key object whose key is the variant name and whose value
 * is the card; read dispatches on the index of the matched name.
 */
#include "model/agent.hpp"

#include "json/unions.hpp"

namespace vhc::json {

using model::AgentCard;

AgentCard Codec<AgentCard>::read(Value&& v, Ctx c) {
  return read_external_newtype(std::move(v), c, Variants{AgentCard::variant_names},
                               [](std::size_t variant, Value&& data, Ctx inner) {
                                 // Index 0 is "ReActAgentCard" in variant_names; any other index
                                 // reads a coding card.
                                 if (variant == 0) return AgentCard{Codec<model::ReActAgentCard>::read(std::move(data), inner)};
                                 return AgentCard{Codec<model::CodingAgentCard>::read(std::move(data), inner)};
                               });
}

Value Codec<AgentCard>::write(const AgentCard& card) {
  Object o;
  o.push_unique(std::string(card.variant_name()),
                std::visit([](const auto& c) { return Codec<std::decay_t<decltype(c)>>::write(c); }, card.card));
  return Value(std::move(o));
}

}  // namespace vhc::json
