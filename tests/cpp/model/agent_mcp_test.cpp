/*
 * Tests the JSON codec of MCP server configurations: a map from server name to a value tagged by
 * its "type" key. Writing turns aliases into canonical tags, such as streamable-http into http and
 * websocket into ws. It also sorts server, header and env keys, fills in empty args, env and
 * headers, and drops absent optional keys. Reading picks the transport from the tag. The error
 * tests show that tags are case-sensitive and that a numeric tag is rejected on the value path but
 * taken as an index from 0 to 3 on the buffered path.
 */
#include <gtest/gtest.h>

#include "agent_json_util.hpp"
#include "model/mcp.hpp"

using namespace agent_test;
using vhc::model::McpServerConfigValue;
using vhc::model::McpServers;
using vhc::model::McpTransport;

TEST(AgentMcpJson, WritesCanonicalTagsInServerNameOrder) {
  // Aliases are written under their canonical tag; servers, headers and env
  // keys in byte order; absent optional keys left out, false kept.
  EXPECT_EQ(rewrite<McpServers>(
                R"({"web":{"alwaysLoad":false,"type":"streamable-http","url":"endpoint-1","timeout":null},)"
                R"("fs":["stdio","npx",["-y","server-fs"]]})"),
            R"({"fs":{"type":"stdio","command":"npx","args":["-y","server-fs"],"env":{}},)"
            R"("web":{"type":"http","url":"endpoint-1","headers":{},"alwaysLoad":false}})");
  // Byte order puts uppercase first, so "A" precedes "a" and "Z" precedes "z". The tag may also
  // come after other keys, as in server "a".
  EXPECT_EQ(rewrite<McpServers>(R"({"b":{"type":"websocket","url":"u"},"A":{"type":"sse","url":"u",)"
                                R"("headers":{"z":"1","Z":"2"}},"a":{"command":"c","type":"stdio","env":{"b":"","a":""}}})"),
            R"({"A":{"type":"sse","url":"u","headers":{"Z":"2","z":"1"}},)"
            R"("a":{"type":"stdio","command":"c","args":[],"env":{"a":"","b":""}},)"
            R"("b":{"type":"ws","url":"u","headers":{}}})");
  // headersHelper and timeout hold any JSON and come back unchanged; unknown keys are dropped.
  EXPECT_EQ(rewrite<McpServers>(R"({"s":{"type":"http","url":"u","cwd":"d","timeout":30,)"
                                R"("headersHelper":{"cmd":["x",1.5]},"alwaysLoad":true}})"),
            R"({"s":{"type":"http","url":"u","headers":{},"headersHelper":{"cmd":["x",1.5]},"timeout":30,)"
            R"("alwaysLoad":true}})");
}

// Each tag spelling, and the positional array whose first item is the tag, maps to one
// McpTransport.
TEST(AgentMcpJson, VariantFollowsTheTag) {
  struct {
    const char* text;
    McpTransport transport;
  } cases[] = {
      {R"({"type":"stdio","command":"c"})", McpTransport::Stdio},
      {R"({"type":"http","url":"u"})", McpTransport::Http},
      {R"({"url":"u","type":"streamable-http"})", McpTransport::Http},
      {R"({"type":"sse","url":"u"})", McpTransport::Sse},
      {R"({"type":"websocket","url":"u"})", McpTransport::WebSocket},
      {R"(["ws","u"])", McpTransport::WebSocket},
  };
  for (const auto& c : cases) EXPECT_EQ(read<McpServerConfigValue>(c.text).transport(), c.transport) << c.text;
  // Equal records under different transports are different servers.
  EXPECT_NE(read<McpServerConfigValue>(R"({"type":"sse","url":"u"})"),
            read<McpServerConfigValue>(R"({"type":"http","url":"u"})"));
  // The alias reads as the same value as its canonical tag, so the two compare equal.
  EXPECT_EQ(read<McpServerConfigValue>(R"({"type":"streamable-http","url":"u"})"),
            read<McpServerConfigValue>(R"({"type":"http","url":"u"})"));
}

TEST(AgentMcpJson, ReadingErrors) {
  // Builds the unknown-variant text, which lists all six accepted tag spellings.
  auto unknown_of = [](std::string name) {
    return "unknown variant `" + name + "`, expected one of `stdio`, `http`, `streamable-http`, `sse`, `websocket`, `ws`";
  };
  const std::string unknown_http = unknown_of("HTTP"), unknown_stdio = unknown_of("Stdio"),
                    unknown_grpc = unknown_of("grpc");
  // On the value path, a bare string or null server fails before any tag is looked at. An empty
  // array reports a missing type, while an array holding only the tag reports length 0, so the tag
  // item is not counted as a field. The snake_case always_load is an unknown key and is ignored.
  expect_errors<McpServers>({
      {R"([])", "invalid type: sequence, expected a map"},
      {R"(null)", "invalid type: null, expected a map"},
      {R"({"fs":"npx"})", "invalid type: string \"npx\", expected internally tagged enum McpServerConfigValue"},
      {R"({"fs":null})", "invalid type: null, expected internally tagged enum McpServerConfigValue"},
      {R"({"fs":{"command":"x"}})", "missing field `type`"},
      {R"({"fs":[]})", "missing field `type`"},
      {R"({"fs":{"type":"stdio"}})", "missing field `command`"},
      {R"({"fs":{"type":"sse"}})", "missing field `url`"},
      {R"({"fs":{"type":"HTTP","url":"u"}})", unknown_http.c_str()},
      {R"({"fs":{"type":"Stdio","command":"c"}})", unknown_stdio.c_str()},
      {R"({"fs":{"type":"grpc","url":"u"}})", unknown_grpc.c_str()},
      {R"({"fs":{"type":1,"url":"u"}})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"fs":{"type":null,"url":"u"}})", "invalid type: null, expected variant identifier"},
      {R"({"fs":{"type":"stdio","command":"x","args":null}})", "invalid type: null, expected a sequence"},
      {R"({"fs":{"type":"stdio","command":"x","env":null}})", "invalid type: null, expected a map"},
      {R"({"fs":{"type":"stdio","command":"c","env":{"K":1}}})", "invalid type: integer `1`, expected a string"},
      {R"({"fs":{"type":"http","url":"u","headers":null}})", "invalid type: null, expected a map"},
      {R"({"fs":{"type":"http","url":"u","alwaysLoad":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"fs":{"type":"http","url":"u","always_load":"yes"}})", "ok"},
      // A key repeated in text keeps its last value.
      {R"({"fs":{"type":"stdio","type":"sse","command":"c"}})", "missing field `url`"},
      {R"({"fs":["stdio"]})", "invalid length 0, expected struct StdioMcpServerConfig with 3 elements"},
      {R"({"fs":["sse"]})", "invalid length 0, expected struct UrlMcpServerConfig with 5 elements"},
      {R"({"fs":["stdio","c",[],{},1]})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"fs":["http","u",{},null,null,true,1]})", "invalid length 6, expected 5 elements in sequence"},
      {R"({"fs":{"type":"stdio","command":"c"},"gs":{"type":7}})", "invalid type: integer `7`, expected variant identifier"},
  });
  // Only the buffered path takes a variant index.
  expect_errors<McpServers>({
      {R"({"fs":{"type":1,"url":"u"}})", "ok"},
      {R"({"fs":{"type":3,"url":"u"}})", "ok"},
      {R"({"fs":{"type":4,"url":"u"}})", "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {R"({"fs":{"type":-1,"url":"u"}})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"fs":{"type":1.0,"url":"u"}})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"fs":[0,"c"]})", "ok"},
  }, Buffered);
  // Index 3 reads as WebSocket, and the earlier case [0,"c"] reads with index 0 and a command.
  EXPECT_EQ(read<McpServers>(R"({"s":{"type":3,"url":"u"}})", Buffered).at("s").transport(), McpTransport::WebSocket);
}
