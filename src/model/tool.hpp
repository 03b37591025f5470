// The tools an agent offers: each with its parameters and, optionally, the
// source code behind it.  Schemas and response are opaque texts: nothing here
// parses or checks them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace vhc::model {

struct Parameter {
  std::string name;
  std::string description;
  std::string param_type;  // "type" on the wire
  friend bool operator==(const Parameter&, const Parameter&) = default;
};

struct SourceCode {
  std::string language;
  std::string code;
  friend bool operator==(const SourceCode&, const SourceCode&) = default;
};

struct Tool {
  std::optional<std::string> id;  // the caller's; never generated
  std::string name;
  std::string description;
  std::vector<Parameter> parameters;
  std::optional<std::string> parameters_json_schema;
  std::optional<std::string> response;
  std::optional<std::string> response_json_schema;
  // Held by value inside the optional, so two Tools with sources compare equal only when both
  // language and code match under the defaulted operator==.
  std::optional<SourceCode> source;
  friend bool operator==(const Tool&, const Tool&) = default;
};

}  // namespace vhc::model

// Each Schema specialisation gives a record's name and its fields in order, and the strings passed
// to field<> are the keys used on the wire.
template <>
struct vhc::json::Schema<vhc::model::Parameter> {
  using P = vhc::model::Parameter;
  static constexpr std::string_view name = "Parameter";
  static constexpr Field<P> fields[] = {
      field<&P::name>("name"),
      field<&P::description>("description"),
      field<&P::param_type>("type"),
  };
};

// SourceCode marks neither member, unlike the optional members of Tool.
template <>
struct vhc::json::Schema<vhc::model::SourceCode> {
  using S = vhc::model::SourceCode;
  static constexpr std::string_view name = "SourceCode";
  static constexpr Field<S> fields[] = {
      field<&S::language>("language"),
      field<&S::code>("code"),
  };
};

template <>
struct vhc::json::Schema<vhc::model::Tool> {
  using T = vhc::model::Tool;
  static constexpr std::string_view name = "Tool";
  // Only name and description go unmarked. id and every std::optional member are both defaulted
  // and omit_if_absent, while parameters is defaulted alone, since a vector has no absent state of
  // its own.
  static constexpr Field<T> fields[] = {
      field<&T::id>("id").defaulted().omit_if_absent(),
      field<&T::name>("name"),
      field<&T::description>("description"),
      field<&T::parameters>("parameters").defaulted(),
      field<&T::parameters_json_schema>("parameters_json_schema").defaulted().omit_if_absent(),
      field<&T::response>("response").defaulted().omit_if_absent(),
      field<&T::response_json_schema>("response_json_schema").defaulted().omit_if_absent(),
      field<&T::source>("source").defaulted().omit_if_absent(),
  };
};
