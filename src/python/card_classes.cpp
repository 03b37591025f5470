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

// ------------------------------------------------------------------ ReAct

ReActSubAgentDescriptor make_descriptor(Args& a) {
  // Argument slots follow the keyword order in the class doc: 0 name, 1 parent_path, 2
  // description, 3 model, 4 collaboration_mode, 5 owned_tool_names. Only name is read with get.
  // The doc gives every other slot a None default, and get_or_empty reads those.
  ReActSubAgentDescriptor d;
  d.name = a.get<std::string>(0);
  d.parent_path = a.get_or_empty<Strings>(1);
  d.description = a.get_or_empty<std::string>(2);
  // Read as std::optional, so an absent model stays distinct from an empty string.
  d.model = a.get<OptStr>(3);
  d.collaboration_mode = a.get_or_empty<std::string>(4);
  d.owned_tool_names = a.get_or_empty<Strings>(5);
  return d;
}

// Slots 0 to 3 match the doc's order: model, system_instruction, tools, sub_agents. The tool and
// descriptor lists are read as their native types.
ReActAgentCard make_react_card(Args& a) {
  ReActAgentCard c;
  c.model = a.get<OptStr>(0);
  c.system_instruction = a.get_or_empty<std::string>(1);
  c.tools = a.get_or_empty<std::vector<Tool>>(2);
  c.sub_agents = a.get_or_empty<std::vector<ReActSubAgentDescriptor>>(3);
  // The list is normalized before the card is returned. Getters, repr and to_dict therefore only
  // ever see the normalized list, never the list as passed.
  normalize_sub_agents(c.sub_agents);
  return c;
}

// The doc begins with a signature line followed by "\n--\n\n", which CPython reads as the text
// signature. The "*" makes every argument keyword-only. Each getter name matches its member, and
// that is the name set to_dict and from_dict use.
const Class<ReActSubAgentDescriptor> kReActSubAgentDescriptor({
    .name = "ReActSubAgentDescriptor",
    .doc = "ReActSubAgentDescriptor(*, name, parent_path=None, description=None, model=None, "
           "collaboration_mode=None, owned_tool_names=None)\n--\n\nStatic capability metadata for one ReAct sub-agent.",
    .make = make_descriptor,
    .repr = [](const ReActSubAgentDescriptor& d) {
      // Only name, parent_path and collaboration_mode appear. description, model and
      // owned_tool_names are left out of the repr.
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
      // tools and sub_agents show as counts, not contents. For example, a card with two tools and
      // one sub-agent shows tools as 2 and sub_agents as 1.
      return repr::fill("ReActAgentCard(model={}, tools={}, sub_agents={})",
                        {repr::optional(c.model), repr::count(c.tools), repr::count(c.sub_agents)});
    },
    .getters = {field<&ReActAgentCard::model>("model"),
                field<&ReActAgentCard::system_instruction>("system_instruction"),
                field<&ReActAgentCard::tools>("tools"), field<&ReActAgentCard::sub_agents>("sub_agents")},
    .methods = {to_dict<ReActAgentCard>(), from_dict<ReActAgentCard>()},
});

// ----------------------------------------------------------------- coding

CodingAgentCardCapabilities make_capabilities(Args& a) {
  // All five slots are optional lists. A capabilities object made with no arguments has every list
  // empty.
  CodingAgentCardCapabilities c;
  c.tools = a.get_or_empty<std::vector<Tool>>(0);
  c.hook_commands = a.get_or_empty<Strings>(1);
  c.slash_commands = a.get_or_empty<Strings>(2);
  c.named_agents = a.get_or_empty<Strings>(3);
  c.skills = a.get_or_empty<Strings>(4);
  return c;
}

// The inline content fields stay absent: only readers fill them.
CodingAgentCardAsset make_asset(Args& a) {
  // All five slots use get, matching the doc, where no asset argument has a default.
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
  // Slots 0 to 2 (scope, path, content_sha256) are required. The three permission and hook lists
  // may be omitted.
  CodingAgentCardSettingsSnapshot s;
  s.scope = a.get<std::string>(0);
  s.path = a.get<std::string>(1);
  s.content_sha256 = a.get<std::string>(2);
  s.allow_permissions = a.get_or_empty<Strings>(3);
  s.deny_permissions = a.get_or_empty<Strings>(4);
  s.hook_commands = a.get_or_empty<Strings>(5);
  return s;
}

// metadata (0), workspace_root (1), execution_mode (2) and capabilities (3) are read with get and
// have no default in the doc. The nested metadata and capabilities must be given as objects of
// their own classes.
CodingAgentCard make_coding_card(Args& a) {
  CodingAgentCard c;
  c.metadata = a.get<AgentCardMetadata>(0);
  c.workspace_root = a.get<std::string>(1);
  c.execution_mode = a.get<std::string>(2);
  c.capabilities = a.get<CodingAgentCardCapabilities>(3);
  c.model = a.get<OptStr>(4);
  c.system_instruction = a.get_or_empty<std::string>(5);
  c.assets = a.get_or_empty<std::vector<CodingAgentCardAsset>>(6);
  c.settings = a.get_or_empty<std::vector<CodingAgentCardSettingsSnapshot>>(7);
  c.normalized_context = a.get_or_empty<std::map<std::string, std::string>>(8);  // sorted by key
  return c;
}

// The braced initializer fills schema_version from slot 0 and hook_version from slot 1, in the
// struct's member order.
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

// Every list shows as a count, so the repr stays one short line however many commands or skills
// the card lists.
const Class<CodingAgentCardCapabilities> kCodingAgentCardCapabilities({
    .name = "CodingAgentCardCapabilities",
    .doc = "CodingAgentCardCapabilities(*, tools=None, hook_commands=None, slash_commands=None, named_agents=None, "
           "skills=None)\n--\n\nCapabilities section of a CodingAgentCard.",
    .make = make_capabilities,
    .repr = [](const CodingAgentCardCapabilities& c) {
      return repr::fill(
          "CodingAgentCardCapabilities(tools={}, hook_commands={}, slash_commands={}, named_agents={}, skills={})",
          {repr::count(c.tools), repr::count(c.hook_commands), repr::count(c.slash_commands),
           repr::count(c.named_agents), repr::count(c.skills)});
    },
    .getters = {field<&CodingAgentCardCapabilities::tools>("tools"),
                field<&CodingAgentCardCapabilities::hook_commands>("hook_commands"),
                field<&CodingAgentCardCapabilities::slash_commands>("slash_commands"),
                field<&CodingAgentCardCapabilities::named_agents>("named_agents"),
                field<&CodingAgentCardCapabilities::skills>("skills")},
    .methods = {to_dict<CodingAgentCardCapabilities>(), from_dict<CodingAgentCardCapabilities>()},
});

// to_dict carries Assets::Strip here and on CodingAgentCard, the two classes that hold assets.
// from_dict takes no such option on any class.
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

// The repr names only scope and path. The hash and the three lists are left out.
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

// to_dict takes the same Assets::Strip option as CodingAgentCardAsset, and the card's assets list
// is made of that class.
const Class<CodingAgentCard> kCodingAgentCard({
    .name = "CodingAgentCard",
    .doc = "CodingAgentCard(*, metadata, workspace_root, execution_mode, capabilities, model=None, "
           "system_instruction=None, assets=None, settings=None, normalized_context=None)\n--\n\n"
           "Universal capability document for a coding agent runtime (SBOM-like).",
    .make = make_coding_card,
    .repr = [](const CodingAgentCard& c) {
      // The tools count comes from the nested capabilities, not from a field of the card itself.
      return repr::fill(
          "CodingAgentCard(model={}, workspace_root={}, execution_mode={}, tools={}, assets={}, settings={})",
          {repr::optional(c.model), repr::quoted(c.workspace_root), repr::quoted(c.execution_mode),
           repr::count(c.capabilities.tools), repr::count(c.assets), repr::count(c.settings)});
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
