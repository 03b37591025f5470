// The agent behind an event, and its card: a ReAct card or a coding card.
#pragma once

#include <string>
#include <variant>

#include "json/record.hpp"
#include "model/coding_card.hpp"
#include "model/react_card.hpp"

namespace vhc::model {

struct AgentCard {
  // Alternative 0 is written {"ReActAgentCard": ...}, 1 {"CodingAgentCard": ...}.
  std::variant<ReActAgentCard, CodingAgentCard> card;

  static constexpr std::string_view variant_names[] = {"ReActAgentCard", "CodingAgentCard"};
  std::string_view variant_name() const { return variant_names[card.index()]; }
  const ReActAgentCard* react() const { return std::get_if<ReActAgentCard>(&card); }
  const CodingAgentCard* coding() const { return std::get_if<CodingAgentCard>(&card); }
  friend bool operator==(const AgentCard&, const AgentCard&) = default;
};

struct Agent {
  std::string id;        // the caller's; never generated or checked
  std::string provider;
  std::string platform;
  AgentCard card;        // an empty ReAct card unless given
  friend bool operator==(const Agent&, const Agent&) = default;
};

}  // namespace vhc::model

template <>
struct vhc::json::Codec<vhc::model::AgentCard> {
  static vhc::model::AgentCard read(Value&& v, Ctx c);
  static Value write(const vhc::model::AgentCard& card);
  template <class W>
  static void write_to(const vhc::model::AgentCard& card, W& w) {
    auto s = w.begin_object(1);
    w.key(s, card.variant_name());
    std::visit([&](const auto& c) { json::write_to(c, w); }, card.card);
    w.end_object(s);
  }
};

template <>
struct vhc::json::Schema<vhc::model::Agent> {
  using A = vhc::model::Agent;
  static constexpr std::string_view name = "Agent";
  static constexpr Field<A> fields[] = {
      field<&A::id>("id"),
      field<&A::provider>("provider"),
      field<&A::platform>("platform"),
      field<&A::card>("card"),
  };
};
