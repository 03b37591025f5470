/*
 * Checks how Tool, Parameter and SourceCode records move through JSON, using the rewrite, write,
 * read and expect_errors helpers from agent_json_util.hpp. Writing puts keys in a fixed order and
 * leaves out optional fields that are absent. Reading accepts either an object or a positional
 * array, and it treats null and unknown keys as absent. The same texts are read once directly and
 * once with the Buffered option. The two paths build equal records, but their messages for
 * over-long arrays differ.
 */
#include <gtest/gtest.h>

#include "agent_json_util.hpp"
#include "model/tool.hpp"

using namespace agent_test;
using vhc::model::Parameter;
using vhc::model::SourceCode;
using vhc::model::Tool;

// The input has description before name and no parameters key. The output puts name first and adds
// an empty parameters array. So key order comes from the record, parameters is written even when
// empty, and id and the other unset fields are left out.
TEST(AgentToolJson, WritesKeysInOrderAndOmitsAbsentOnes) {
  EXPECT_EQ(rewrite<Tool>(R"({"description":"d","name":"n"})"), R"({"name":"n","description":"d","parameters":[]})");

  // The initialiser order matches the written key order: id, name, description, parameters,
  // parameters_json_schema, response, response_json_schema, source. The two schema fields are
  // plain strings that hold JSON text, so they are written escaped rather than as nested objects.
  Tool t{"t1", "n", "d", {{"p", "q", "string"}}, "{\"type\":\"object\"}", "r", "{}", SourceCode{"py", "pass"}};
  const std::string full =
      R"({"id":"t1","name":"n","description":"d","parameters":[{"name":"p","description":"q","type":"string"}],)"
      R"("parameters_json_schema":"{\"type\":\"object\"}","response":"r","response_json_schema":"{}",)"
      R"("source":{"language":"py","code":"pass"}})";
  // With every optional field set, all eight keys are written in the order of the aggregate's
  // initialisers.
  EXPECT_EQ(write(t), full);
  // Reading the full text back, both directly and with Buffered, must give a Tool equal to t, so
  // the round trip loses nothing.
  EXPECT_EQ(read<Tool>(full), t);
  EXPECT_EQ(read<Tool>(full, Buffered), t);

  // Nulls and unknown keys read as absent; positional parameters read like objects.
  EXPECT_EQ(rewrite<Tool>(R"({"id":null,"name":"read_file","description":"Read a file",)"
                          R"("parameters":[["path","File path","string"]],"source":null,"extra":1})"),
            R"({"name":"read_file","description":"Read a file",)"
            R"("parameters":[{"name":"path","description":"File path","type":"string"}]})");
}

// In the array form, elements fill fields in declaration order. Trailing optional slots may be
// left off, so three strings set only id, name and description.
TEST(AgentToolJson, PositionalForm) {
  Tool short_tool;
  short_tool.id = "t1";
  short_tool.name = "n";
  short_tool.description = "d";
  EXPECT_EQ(read<Tool>(R"(["t1","n","d"])"), short_tool);

  Tool t = short_tool;
  t.id.reset();
  t.parameters = {{"a", "b", "c"}};
  t.response = "r";
  // A null in a positional slot leaves that optional field empty. Here the first slot leaves id
  // unset, the fifth leaves parameters_json_schema unset, and the sixth sets response to r.
  EXPECT_EQ(read<Tool>(R"([null,"n","d",[["a","b","c"]],null,"r"])"), t);
  // Parameter and SourceCode have no optional fields, so their array forms need every element:
  // three and two. The error table below shows shorter arrays refused.
  EXPECT_EQ(read<Parameter>(R"(["n","d","t"])"), (Parameter{"n", "d", "t"}));
  EXPECT_EQ(read<SourceCode>(R"(["py","x"])"), (SourceCode{"py", "x"}));
}

// Each pair is an input text and the exact message the reader must raise. The message names the
// missing field, the JSON kind and value found against the kind expected, or the array length
// against the struct's size.
TEST(AgentToolJson, ReadingErrors) {
  // parameters refuses null even though id and source accept it. A parameter key spelled
  // param_type is ignored as unknown, so type is reported missing. An array of three or more
  // elements with too few fields reports the struct's full length of 8.
  expect_errors<Tool>({
      {R"({})", "missing field `name`"},
      {R"({"name":"n"})", "missing field `description`"},
      {R"({"name":5,"description":6})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"n","description":"d","parameters":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"n","description":"d","parameters":{}})", "invalid type: map, expected a sequence"},
      {R"({"name":"n","description":"d","parameters_json_schema":{"type":"object"}})",
       "invalid type: map, expected a string"},
      {R"({"name":"n","description":"d","response":1})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"n","description":"d","parameters":[{"name":"p","description":"q"}]})", "missing field `type`"},
      {R"({"name":"n","description":"d","parameters":[{"name":"p","description":"q","param_type":"s"}]})",
       "missing field `type`"},
      {R"({"name":"n","description":"d","parameters":[["p","q","string",1]]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"name":"n","description":"d","parameters":[["path","File path"]]})",
       "invalid length 2, expected struct Parameter with 3 elements"},
      {R"({"name":"n","description":"d","parameters":["p"]})", "invalid type: string \"p\", expected struct Parameter"},
      {R"({"name":"n","description":"d","source":{"language":"py"}})", "missing field `code`"},
      {R"({"name":"n","description":"d","source":["py"]})",
       "invalid length 1, expected struct SourceCode with 2 elements"},
      {R"({"name":"n","description":"d","source":"x"})", "invalid type: string \"x\", expected struct SourceCode"},
      {R"([])", "invalid length 1, expected struct Tool with 8 elements"},
      {R"(["n"])", "invalid length 1, expected struct Tool with 8 elements"},
      {R"(["n","d"])", "invalid length 2, expected struct Tool with 8 elements"},
      {R"([null,"n","d",[],null,null,null,null,0])", "invalid length 9, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct Tool"},
  });
  // Read with Buffered, the same over-long arrays report the exact expected count instead of
  // expected fewer elements in array, for Tool, Parameter and SourceCode alike.
  expect_errors<Tool>({
      {R"([null,"n","d",[],null,null,null,null,0])", "invalid length 9, expected 8 elements in sequence"},
      {R"({"name":"n","description":"d","parameters":[["p","q","s",1]]})",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"name":"n","description":"d","source":["py","x",1]})", "invalid length 3, expected 2 elements in sequence"},
  }, Buffered);
  // Read on its own, Parameter still requires description when name and type are present, and a
  // bare null is not a record.
  expect_errors<Parameter>({
      {R"({"name":"p","type":"s"})", "missing field `description`"},
      {R"(null)", "invalid type: null, expected struct Parameter"},
  });
}
