// The capability document of a coding-agent runtime, gathered by its hook:
// versions, capabilities, the files found (assets) and the settings read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/mcp.hpp"
#include "model/tool.hpp"

namespace vhc::model {

// Both lists follow the CodingAgentCardAsset schema below: the five identity keys, then its four
// filtered_out content keys in the same order, so renaming a key in one place means renaming it in
// the other.
inline constexpr std::string_view kAssetIdentityKeys[] = {"scope", "kind", "name", "path", "content_sha256"};
inline constexpr std::string_view kAssetContentKeys[] = {"content_media_type", "content", "content_size_bytes",
                                                         "content_truncated"};
inline constexpr json::MemberFilter kInlineAssetContent{kAssetIdentityKeys, kAssetContentKeys};

// Both versions are kept as the caller's text; nothing here parses them or compares them beyond
// equality.
struct AgentCardMetadata {
  std::string schema_version;
  std::string hook_version;
  friend bool operator==(const AgentCardMetadata&, const AgentCardMetadata&) = default;
};

// No capability list is marked defaulted or omit_if_empty in its schema, unlike the optional
// collections of the card and its settings.
struct CodingAgentCardCapabilities {
  std::vector<Tool> tools;
  std::vector<std::string> hook_commands;
  std::vector<std::string> slash_commands;
  std::vector<std::string> named_agents;
  std::vector<std::string> skills;
  friend bool operator==(const CodingAgentCardCapabilities&, const CodingAgentCardCapabilities&) = default;
};

// The content fields are filled only by readers: no constructor argument and
// no getter reaches them.  They travel on the wire and take part in equality;
// the Python dict and text forms strip them, from every object of an asset's
// shape (kInlineAssetContent).
struct CodingAgentCardAsset {
  // The first five members match kAssetIdentityKeys; the rest describe the asset's inline content.
  std::string scope;
  std::string kind;
  std::string name;
  std::string path;
  std::string content_sha256;  // the caller's text, never computed or checked
  std::optional<std::string> content_media_type;
  std::optional<std::string> content;
  // Optional and unsigned, so a size of zero stays distinct from an absent size.
  std::optional<std::uint64_t> content_size_bytes;
  // Written only when true (omit_if_false), and read as false when the key is missing (defaulted).
  bool content_truncated = false;
  friend bool operator==(const CodingAgentCardAsset&, const CodingAgentCardAsset&) = default;
};

struct CodingAgentCardSettingsSnapshot {
  std::string scope;
  std::string path;
  std::string content_sha256;
  std::vector<std::string> allow_permissions;
  std::vector<std::string> deny_permissions;
  std::vector<std::string> hook_commands;
  McpServers mcp_servers;  // filled only by readers
  friend bool operator==(const CodingAgentCardSettingsSnapshot&, const CodingAgentCardSettingsSnapshot&) = default;
};

struct CodingAgentCard {
  AgentCardMetadata metadata;
  // Read as absent when the key is missing, and left out of written JSON when absent.
  std::optional<std::string> model;
  std::string workspace_root;
  std::string execution_mode;
  // Defaulted and omit_if_empty, so an empty instruction is not written and a missing key reads
  // back as empty.
  std::string system_instruction;
  CodingAgentCardCapabilities capabilities;
  // assets and settings carry no defaulted(), unlike the other collections of the card.
  std::vector<CodingAgentCardAsset> assets;
  std::vector<CodingAgentCardSettingsSnapshot> settings;
  // Left out of written JSON when empty and read as empty when the key is missing.
  json::SortedMap<std::string> normalized_context;
  friend bool operator==(const CodingAgentCard&, const CodingAgentCard&) = default;
};

}  // namespace vhc::model

template <>
struct vhc::json::Schema<vhc::model::AgentCardMetadata> {
  using M = vhc::model::AgentCardMetadata;
  static constexpr std::string_view name = "AgentCardMetadata";
  static constexpr Field<M> fields[] = {
      field<&M::schema_version>("schema_version"),
      field<&M::hook_version>("hook_version"),
  };
};

template <>
struct vhc::json::Schema<vhc::model::CodingAgentCardCapabilities> {
  using C = vhc::model::CodingAgentCardCapabilities;
  static constexpr std::string_view name = "CodingAgentCardCapabilities";
  static constexpr Field<C> fields[] = {
      field<&C::tools>("tools"),
      field<&C::hook_commands>("hook_commands"),
      field<&C::slash_commands>("slash_commands"),
      field<&C::named_agents>("named_agents"),
      field<&C::skills>("skills"),
  };
};

// The four content fields are defaulted, so an asset without them reads with absent values and
// content_truncated false; filtered_out marks exactly the keys listed in kAssetContentKeys.
template <>
struct vhc::json::Schema<vhc::model::CodingAgentCardAsset> {
  using A = vhc::model::CodingAgentCardAsset;
  static constexpr std::string_view name = "CodingAgentCardAsset";
  static constexpr Field<A> fields[] = {
      field<&A::scope>("scope"),
      field<&A::kind>("kind"),
      field<&A::name>("name"),
      field<&A::path>("path"),
      field<&A::content_sha256>("content_sha256"),
      // the kInlineAssetContent keys, last
      field<&A::content_media_type>("content_media_type").defaulted().omit_if_absent().filtered_out(),
      field<&A::content>("content").defaulted().omit_if_absent().filtered_out(),
      field<&A::content_size_bytes>("content_size_bytes").defaulted().omit_if_absent().filtered_out(),
      field<&A::content_truncated>("content_truncated").defaulted().omit_if_false().filtered_out(),
  };
};

// Only mcp_servers may be missing on read or be left out when empty; the other six keys have no
// such modifier.
template <>
struct vhc::json::Schema<vhc::model::CodingAgentCardSettingsSnapshot> {
  using S = vhc::model::CodingAgentCardSettingsSnapshot;
  static constexpr std::string_view name = "CodingAgentCardSettingsSnapshot";
  static constexpr Field<S> fields[] = {
      field<&S::scope>("scope"),
      field<&S::path>("path"),
      field<&S::content_sha256>("content_sha256"),
      field<&S::allow_permissions>("allow_permissions"),
      field<&S::deny_permissions>("deny_permissions"),
      field<&S::hook_commands>("hook_commands"),
      field<&S::mcp_servers>("mcp_servers").defaulted().omit_if_empty(),
  };
};

// Three keys may be missing on read and are dropped when absent or empty: model,
// system_instruction and normalized_context; the other six carry no modifier.
template <>
struct vhc::json::Schema<vhc::model::CodingAgentCard> {
  using C = vhc::model::CodingAgentCard;
  static constexpr std::string_view name = "CodingAgentCard";
  static constexpr Field<C> fields[] = {
      field<&C::metadata>("metadata"),
      field<&C::model>("model").defaulted().omit_if_absent(),
      field<&C::workspace_root>("workspace_root"),
      field<&C::execution_mode>("execution_mode"),
      field<&C::system_instruction>("system_instruction").defaulted().omit_if_empty(),
      field<&C::capabilities>("capabilities"),
      field<&C::assets>("assets"),
      field<&C::settings>("settings"),
      field<&C::normalized_context>("normalized_context").defaulted().omit_if_empty(),
  };
};
