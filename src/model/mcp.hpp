// MCP server configurations of a coding agent's settings file.  An entry is
// tagged by its own "type" key; the three URL transports share one record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace vhc::model {

enum class McpTransport : std::uint8_t { Stdio, Http, Sse, WebSocket };

// A server started as a process.
struct StdioMcpServerConfig {
  std::string command;
  std::vector<std::string> args;
  json::SortedMap<std::string> env;
  friend bool operator==(const StdioMcpServerConfig&, const StdioMcpServerConfig&) = default;
};

// A server reached by URL.  headers_helper and timeout are kept as the JSON
// they were given, whatever its kind; null is never stored (it means absent).
struct UrlMcpServerConfig {
  std::string url;
  json::SortedMap<std::string> headers;
  std::optional<json::Value> headers_helper;
  std::optional<json::Value> timeout;
  std::optional<bool> always_load;
  friend bool operator==(const UrlMcpServerConfig&, const UrlMcpServerConfig&) = default;
};

struct McpServerConfigValue {
  // The alternative's index is the transport (McpTransport order).
  std::variant<StdioMcpServerConfig, UrlMcpServerConfig, UrlMcpServerConfig, UrlMcpServerConfig> config;

  McpTransport transport() const { return static_cast<McpTransport>(config.index()); }
  friend bool operator==(const McpServerConfigValue&, const McpServerConfigValue&) = default;
};

// Server name -> configuration, in byte order of the names.
using McpServers = json::SortedMap<McpServerConfigValue>;

}  // namespace vhc::model

template <>
struct vhc::json::Schema<vhc::model::StdioMcpServerConfig> {
  using S = vhc::model::StdioMcpServerConfig;
  static constexpr std::string_view name = "StdioMcpServerConfig";
  static constexpr Field<S> fields[] = {
      field<&S::command>("command"),
      field<&S::args>("args").defaulted(),
      field<&S::env>("env").defaulted(),
  };
};

template <>
struct vhc::json::Schema<vhc::model::UrlMcpServerConfig> {
  using U = vhc::model::UrlMcpServerConfig;
  static constexpr std::string_view name = "UrlMcpServerConfig";
  static constexpr Field<U> fields[] = {
      field<&U::url>("url"),
      field<&U::headers>("headers").defaulted(),
      field<&U::headers_helper>("headersHelper").defaulted().omit_if_absent(),
      field<&U::timeout>("timeout").defaulted().omit_if_absent(),
      field<&U::always_load>("alwaysLoad").defaulted().omit_if_absent(),
  };
};

template <>
struct vhc::json::Codec<vhc::model::McpServerConfigValue> {
  static vhc::model::McpServerConfigValue read(Value&& v, Ctx c);
  // {"type": <written tag>, ...the record's keys}
  static Value write(const vhc::model::McpServerConfigValue& m);
};
