// The tool classes: Parameter, SourceCode and Tool.
#include <optional>
#include <string>
#include <vector>

#include "model/tool.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;
using OptStr = std::optional<std::string>;

// Arguments convert in signature order, so the first bad one is the one reported.
Tool make_tool(Args& a) {
  // Indices follow the docstring: 0 to 2 are the positional name, description and parameters; 3 to
  // 7 are the keyword-only options, each defaulting to None.
  Tool t;
  t.name = a.get<std::string>(0);
  t.description = a.get<std::string>(1);
  // parameters is read as a list of Parameter values; an element of any other type fails
  // conversion at this argument.
  t.parameters = a.get<std::vector<Parameter>>(2);
  t.id = a.get<OptStr>(3);
  t.parameters_json_schema = a.get<OptStr>(4);
  t.response = a.get<OptStr>(5);
  t.response_json_schema = a.get<OptStr>(6);
  // source stays empty when None or left out; otherwise it must convert to a SourceCode.
  t.source = a.get<std::optional<SourceCode>>(7);
  return t;
}

// All three parameters are required positional strings, read in the order name, description,
// param_type.
const Class<Parameter> kParameter({
    .name = "Parameter",
    .doc = "Parameter(name, description, param_type)\n--\n\nA tool parameter definition.",
    .make = [](Args& a) { return Parameter{a.get<std::string>(0), a.get<std::string>(1), a.get<std::string>(2)}; },
    .repr = [](const Parameter& p) {
      // The description is not shown in the repr.
      return repr::fill("Parameter(name={}, type={})", {repr::quoted(p.name), repr::quoted(p.param_type)});
    },
    .getters = {field<&Parameter::name>("name"), field<&Parameter::description>("description"),
                field<&Parameter::param_type>("param_type")},
    .methods = {to_dict<Parameter>(), from_dict<Parameter>()},
});

// Both language and code are required positional strings; the repr shows only the language.
const Class<SourceCode> kSourceCode({
    .name = "SourceCode",
    .doc = "SourceCode(language, code)\n--\n\nSource code attached to a tool.",
    .make = [](Args& a) { return SourceCode{a.get<std::string>(0), a.get<std::string>(1)}; },
    .repr = [](const SourceCode& s) { return repr::fill("SourceCode(language={})", {repr::quoted(s.language)}); },
    .getters = {field<&SourceCode::language>("language"), field<&SourceCode::code>("code")},
    .methods = {to_dict<SourceCode>(), from_dict<SourceCode>()},
});

// The keyword names in this docstring are what the calls are matched against, so they must stay in
// the same order as the indices read in make_tool.
const Class<Tool> kTool({
    .name = "Tool",
    .doc = "Tool(name, description, parameters, *, id=None, parameters_json_schema=None, response=None, "
           "response_json_schema=None, source=None)\n--\n\nA tool exposed by an agent.",
    .make = make_tool,
    .repr = [](const Tool& t) {
      // Parameters are shown only as a count, for example "parameters=3".
      return repr::fill("Tool(name={}, parameters={})", {repr::quoted(t.name), std::to_string(t.parameters.size())});
    },
    .getters = {field<&Tool::id>("id"), field<&Tool::name>("name"), field<&Tool::description>("description"),
                field<&Tool::parameters>("parameters"),
                field<&Tool::parameters_json_schema>("parameters_json_schema"),
                field<&Tool::response>("response"), field<&Tool::response_json_schema>("response_json_schema"),
                field<&Tool::source>("source")},
    .methods = {to_dict<Tool>(), from_dict<Tool>()},
});

}  // namespace
}  // namespace vhc::py
