// The card of a ReAct-style agent and the static description of its sub-agents.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/tool.hpp"

namespace vhc::model {

struct ReActSubAgentDescriptor {
  std::string name;
  std::vector<std::string> parent_path;
  std::string description;
  std::optional<std::string> model;
  std::string collaboration_mode;
  std::vector<std::string> owned_tool_names;
  friend bool operator==(const ReActSubAgentDescriptor&, const ReActSubAgentDescriptor&) = default;
};

struct ReActAgentCard {
  std::optional<std::string> model;
  std::string system_instruction;
  std::vector<Tool> tools;
  std::vector<ReActSubAgentDescriptor> sub_agents;
  friend bool operator==(const ReActAgentCard&, const ReActAgentCard&) = default;
};

// The canonical sub-agent list that a card built by hand carries: each
// descriptor's owned tool names sorted and unique, the descriptors sorted by
// (parent_path, name, description, model, collaboration_mode,
// owned_tool_names) in byte order, and exact duplicates dropped.  Readers do
// not apply it: a card read from JSON keeps the order it was given.
void normalize_sub_agents(std::vector<ReActSubAgentDescriptor>& sub_agents);

}  // namespace vhc::model

template <>
struct vhc::json::Schema<vhc::model::ReActSubAgentDescriptor> {
  using D = vhc::model::ReActSubAgentDescriptor;
  static constexpr std::string_view name = "ReActSubAgentDescriptor";
  static constexpr Field<D> fields[] = {
      field<&D::name>("name"),
      field<&D::parent_path>("parent_path").defaulted().omit_if_empty(),
      field<&D::description>("description").defaulted().omit_if_empty(),
      field<&D::model>("model").defaulted().omit_if_absent(),
      field<&D::collaboration_mode>("collaboration_mode").defaulted().omit_if_empty(),
      field<&D::owned_tool_names>("owned_tool_names").defaulted().omit_if_empty(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::ReActAgentCard> {
  using C = vhc::model::ReActAgentCard;
  static constexpr std::string_view name = "ReActAgentCard";
  static constexpr Field<C> fields[] = {
      field<&C::model>("model").defaulted().omit_if_absent(),
      field<&C::system_instruction>("system_instruction").defaulted().omit_if_empty(),
      field<&C::tools>("tools").defaulted().omit_if_empty(),
      field<&C::sub_agents>("sub_agents").defaulted().omit_if_empty(),
  };
};
