/*
 * Reads and writes MCP server configurations tagged by a "type" key. Reading resolves the tag
 * through a name table to one of four variant indices, with two extra names aliasing existing
 * transports, and hands the remaining data to that alternative's record codec. Writing emits the
 * canonical tag for the variant index, followed by the record's own keys.
 */
#include "model/mcp.hpp"

#include "json/unions.hpp"

namespace vhc::json {

using model::McpServerConfigValue;
using model::StdioMcpServerConfig;
using model::UrlMcpServerConfig;

namespace {

// Read names, in the order the unknown-variant text lists them, and the
// variant each selects; "streamable-http" and "websocket" are read-only aliases.
constexpr std::string_view kNames[] = {"stdio", "http", "streamable-http", "sse", "websocket", "ws"};
// Parallel to kNames: "streamable-http" selects 1 like "http", and "websocket" selects 3 like
// "ws". The 4 in kSpec counts variants, not names.
constexpr std::uint8_t kVariantOf[] = {0, 1, 1, 2, 3, 3};
constexpr std::string_view kWrittenTag[] = {"stdio", "http", "sse", "ws"};

const InternalSpec kSpec{"internally tagged enum McpServerConfigValue", "type", Variants{kNames, kVariantOf, 4}};

template <std::size_t I>
McpServerConfigValue read_variant(Value&& data, Ctx c) {
  using R = std::variant_alternative_t<I, decltype(McpServerConfigValue::config)>;
  return McpServerConfigValue{decltype(McpServerConfigValue::config)(std::in_place_index<I>,
                                                                     Codec<R>::read(std::move(data), c))};
}

}  // namespace

McpServerConfigValue Codec<McpServerConfigValue>::read(Value&& v, Ctx c) {
  // The switch turns the runtime index into the constant that std::in_place_index needs. The three
  // URL alternatives share one type, so only the index tells them apart.
  return read_internal_tagged(std::move(v), c, kSpec, [](std::size_t variant, Value&& data, Ctx inner) {
    switch (variant) {
      case 0: return read_variant<0>(std::move(data), inner);
      case 1: return read_variant<1>(std::move(data), inner);
      case 2: return read_variant<2>(std::move(data), inner);
      default: return read_variant<3>(std::move(data), inner);
    }
  });
}

Value Codec<McpServerConfigValue>::write(const McpServerConfigValue& m) {
  Object o;
  o.reserve(6);
  // "type" goes in before the record's keys, and an alias always comes out as its canonical tag:
  // an entry read as "websocket" is written back as "ws".
  o.push_unique("type", Value(kWrittenTag[m.config.index()]));
  std::visit([&](const auto& record) { write_record_into(record, o); }, m.config);
  return Value(std::move(o));
}

}  // namespace vhc::json
