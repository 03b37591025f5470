// The agent-card classes: the ReAct card with its sub-agent descriptors, and
// the coding-agent card with its metadata, capabilities, assets and settings.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/coding_card.hpp"
#include "model/react_card.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;
using OptStr = std::optional<std::string>;
using Strings = std::vector<std::string>;

// "None" and a left-out argument give the empty value.
template <class T>
T or_empty(Args& a, std::size_t i) {
  return a.get<std::optional<T>>(i).value_or(T{});
}

std::string count(const auto& list) { return std::to_string(list.size()); }

// ------------------------------------------------------------------ ReAct

ReActSubAgentDescriptor make_descriptor(Args& a) {
  ReActSubAgentDescriptor d;
  d.name = a.get<std::string>(0);
  d.parent_path = or_empty<Strings>(a, 1);
  d.description = or_empty<std::string>(a, 2);
  d.model = a.get<OptStr>(3);
  d.collaboration_mode = or_empty<std::string>(a, 4);
  d.owned_tool_names = or_empty<Strings>(a, 5);
  return d;
}

ReActAgentCard make_react_card(Args& a) {
  ReActAgentCard c;
  c.model = a.get<OptStr>(0);
  c.system_instruction = or_empty<std::string>(a, 1);
  c.tools = or_empty<std::vector<Tool>>(a, 2);
  c.sub_agents = or_empty<std::vector<ReActSubAgentDescriptor>>(a, 3);
  normalize_sub_agents(c.sub_agents);
  return c;
}

const Class<ReActSubAgentDescriptor> kReActSubAgentDescriptor({
    .name = "ReActSubAgentDescriptor",
    .doc = "ReActSubAgentDescriptor(*, name, parent_path=None, description=None, model=None, "
           "collaboration_mode=None, owned_tool_names=None)\n--\n\nStatic capability metadata for one ReAct sub-agent.",
    .make = make_descriptor,
    .repr = [](const ReActSubAgentDescriptor& d) {
      return repr::fill("ReActSubAgentDescriptor(name={}, parent_path={}, collaboration_mode={})",
                        {repr::quoted(d.name), repr::string_list(d.parent_path), repr::quoted(d.collaboration_mode)});
    },
    .getters = {field<&ReActSubAgentDescriptor::name>("name"),
                field<&ReActSubAgentDescriptor::parent_path>("parent_path"),
                field<&ReActSubAgentDescriptor::description>("description"),
                field<&ReActSubAgentDescriptor::model>("model"),
                field<&ReActSubAgentDescriptor::collaboration_mode>("collaboration_mode"),
                field<&ReActSubAgentDescriptor::owned_tool_names>("owned_tool_names")},
    .methods = {to_dict<ReActSubAgentDescriptor>(), from_dict<ReActSubAgentDescriptor>()},
});

const Class<ReActAgentCard> kReActAgentCard({
    .name = "ReActAgentCard",
    .doc = "ReActAgentCard(*, model=None, system_instruction=None, tools=None, sub_agents=None)\n--\n\n"
           "A lightweight agent card for ReAct-style agents.",
    .make = make_react_card,
    .repr = [](const ReActAgentCard& c) {
      return repr::fill("ReActAgentCard(model={}, tools={}, sub_agents={})",
                        {repr::optional(c.model), count(c.tools), count(c.sub_agents)});
    },
    .getters = {field<&ReActAgentCard::model>("model"),
                field<&ReActAgentCard::system_instruction>("system_instruction"),
                field<&ReActAgentCard::tools>("tools"), field<&ReActAgentCard::sub_agents>("sub_agents")},
    .methods = {to_dict<ReActAgentCard>(), from_dict<ReActAgentCard>()},
});

// ----------------------------------------------------------------- coding

CodingAgentCardCapabilities make_capabilities(Args& a) {
  CodingAgentCardCapabilities c;
  c.tools = or_empty<std::vector<Tool>>(a, 0);
  c.hook_commands = or_empty<Strings>(a, 1);
  c.slash_commands = or_empty<Strings>(a, 2);
  c.named_agents = or_empty<Strings>(a, 3);
  c.skills = or_empty<Strings>(a, 4);
  return c;
}

// The inline content fields stay absent: only readers fill them.
CodingAgentCardAsset make_asset(Args& a) {
  CodingAgentCardAsset x;
  x.scope = a.get<std::string>(0);
  x.kind = a.get<std::string>(1);
  x.name = a.get<std::string>(2);
  x.path = a.get<std::string>(3);
  x.content_sha256 = a.get<std::string>(4);
  return x;
}

// The MCP server map stays empty: only readers fill it.
CodingAgentCardSettingsSnapshot make_snapshot(Args& a) {
  CodingAgentCardSettingsSnapshot s;
  s.scope = a.get<std::string>(0);
  s.path = a.get<std::string>(1);
  s.content_sha256 = a.get<std::string>(2);
  s.allow_permissions = or_empty<Strings>(a, 3);
  s.deny_permissions = or_empty<Strings>(a, 4);
  s.hook_commands = or_empty<Strings>(a, 5);
  return s;
}

CodingAgentCard make_coding_card(Args& a) {
  CodingAgentCard c;
  c.metadata = a.get<AgentCardMetadata>(0);
  c.workspace_root = a.get<std::string>(1);
  c.execution_mode = a.get<std::string>(2);
  c.capabilities = a.get<CodingAgentCardCapabilities>(3);
  c.model = a.get<OptStr>(4);
  c.system_instruction = or_empty<std::string>(a, 5);
  c.assets = or_empty<std::vector<CodingAgentCardAsset>>(a, 6);
  c.settings = or_empty<std::vector<CodingAgentCardSettingsSnapshot>>(a, 7);
  c.normalized_context = or_empty<std::map<std::string, std::string>>(a, 8);  // sorted by key
  return c;
}

const Class<AgentCardMetadata> kAgentCardMetadata({
    .name = "AgentCardMetadata",
    .doc = "AgentCardMetadata(*, schema_version, hook_version)\n--\n\n"
           "Metadata for a CodingAgentCard (schema and hook versions).",
    .make = [](Args& a) { return AgentCardMetadata{a.get<std::string>(0), a.get<std::string>(1)}; },
    .repr = [](const AgentCardMetadata& m) {
      return repr::fill("AgentCardMetadata(schema_version={}, hook_version={})",
                        {repr::quoted(m.schema_version), repr::quoted(m.hook_version)});
    },
    .getters = {field<&AgentCardMetadata::schema_version>("schema_version"),
                field<&AgentCardMetadata::hook_version>("hook_version")},
    .methods = {to_dict<AgentCardMetadata>(), from_dict<AgentCardMetadata>()},
});

const Class<CodingAgentCardCapabilities> kCodingAgentCardCapabilities({
    .name = "CodingAgentCardCapabilities",
    .doc = "CodingAgentCardCapabilities(*, tools=None, hook_commands=None, slash_commands=None, named_agents=None, "
           "skills=None)\n--\n\nCapabilities section of a CodingAgentCard.",
    .make = make_capabilities,
    .repr = [](const CodingAgentCardCapabilities& c) {
      return repr::fill(
          "CodingAgentCardCapabilities(tools={}, hook_commands={}, slash_commands={}, named_agents={}, skills={})",
          {count(c.tools), count(c.hook_commands), count(c.slash_commands), count(c.named_agents), count(c.skills)});
    },
    .getters = {field<&CodingAgentCardCapabilities::tools>("tools"),
                field<&CodingAgentCardCapabilities::hook_commands>("hook_commands"),
                field<&CodingAgentCardCapabilities::slash_commands>("slash_commands"),
                field<&CodingAgentCardCapabilities::named_agents>("named_agents"),
                field<&CodingAgentCardCapabilities::skills>("skills")},
    .methods = {to_dict<CodingAgentCardCapabilities>(), from_dict<CodingAgentCardCapabilities>()},
});

const Class<CodingAgentCardAsset> kCodingAgentCardAsset({
    .name = "CodingAgentCardAsset",
    .doc = "CodingAgentCardAsset(*, scope, kind, name, path, content_sha256)\n--\n\n"
           "A capability-bearing artifact discovered during agent introspection.",
    .make = make_asset,
    .repr = [](const CodingAgentCardAsset& x) {
      return repr::fill("CodingAgentCardAsset(scope={}, kind={}, name={})",
                        {repr::quoted(x.scope), repr::quoted(x.kind), repr::quoted(x.name)});
    },
    .getters = {field<&CodingAgentCardAsset::scope>("scope"), field<&CodingAgentCardAsset::kind>("kind"),
                field<&CodingAgentCardAsset::name>("name"), field<&CodingAgentCardAsset::path>("path"),
                field<&CodingAgentCardAsset::content_sha256>("content_sha256")},
    .methods = {to_dict<CodingAgentCardAsset, Assets::Strip>(), from_dict<CodingAgentCardAsset>()},
});

const Class<CodingAgentCardSettingsSnapshot> kCodingAgentCardSettingsSnapshot({
    .name = "CodingAgentCardSettingsSnapshot",
    .doc = "CodingAgentCardSettingsSnapshot(*, scope, path, content_sha256, allow_permissions=None, "
           "deny_permissions=None, hook_commands=None)\n--\n\nA settings snapshot from an agent runtime configuration.",
    .make = make_snapshot,
    .repr = [](const CodingAgentCardSettingsSnapshot& s) {
      return repr::fill("CodingAgentCardSettingsSnapshot(scope={}, path={})",
                        {repr::quoted(s.scope), repr::quoted(s.path)});
    },
    .getters = {field<&CodingAgentCardSettingsSnapshot::scope>("scope"),
                field<&CodingAgentCardSettingsSnapshot::path>("path"),
                field<&CodingAgentCardSettingsSnapshot::content_sha256>("content_sha256"),
                field<&CodingAgentCardSettingsSnapshot::allow_permissions>("allow_permissions"),
                field<&CodingAgentCardSettingsSnapshot::deny_permissions>("deny_permissions"),
                field<&CodingAgentCardSettingsSnapshot::hook_commands>("hook_commands")},
    .methods = {to_dict<CodingAgentCardSettingsSnapshot>(), from_dict<CodingAgentCardSettingsSnapshot>()},
});

const Class<CodingAgentCard> kCodingAgentCard({
    .name = "CodingAgentCard",
    .doc = "CodingAgentCard(*, metadata, workspace_root, execution_mode, capabilities, model=None, "
           "system_instruction=None, assets=None, settings=None, normalized_context=None)\n--\n\n"
           "Universal capability document for a coding agent runtime (SBOM-like).",
    .make = make_coding_card,
    .repr = [](const CodingAgentCard& c) {
      return repr::fill(
          "CodingAgentCard(model={}, workspace_root={}, execution_mode={}, tools={}, assets={}, settings={})",
          {repr::optional(c.model), repr::quoted(c.workspace_root), repr::quoted(c.execution_mode),
           count(c.capabilities.tools), count(c.assets), count(c.settings)});
    },
    .getters = {field<&CodingAgentCard::metadata>("metadata"), field<&CodingAgentCard::model>("model"),
                field<&CodingAgentCard::workspace_root>("workspace_root"),
                field<&CodingAgentCard::execution_mode>("execution_mode"),
                field<&CodingAgentCard::system_instruction>("system_instruction"),
                field<&CodingAgentCard::capabilities>("capabilities"), field<&CodingAgentCard::assets>("assets"),
                field<&CodingAgentCard::settings>("settings"),
                field<&CodingAgentCard::normalized_context>("normalized_context")},
    .methods = {to_dict<CodingAgentCard, Assets::Strip>(), from_dict<CodingAgentCard>()},
});

}  // namespace
}  // namespace vhc::py
