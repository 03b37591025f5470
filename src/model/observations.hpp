// Observation payloads: what the agent sees or produces, and the results of
// the actions.  The Observation category of an event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "json/record.hpp"
#include "json/tagged_variant.hpp"
#include "json/value.hpp"
#include "model/enums.hpp"

namespace vhc::model {

// None of these schemas marks a field defaulted() or gives it an omit rule, unlike the guardrail
// records. The member initialisers only set what a default-constructed payload holds.
struct Prompt {
  std::string content;
  PromptRole role = PromptRole::User;
  friend bool operator==(const Prompt&, const Prompt&) = default;
};

struct Thought {
  std::string thought;
  friend bool operator==(const Thought&, const Thought&) = default;
};

struct ToolOutput {
  std::string call_id;
  // output keeps whatever JSON kind it was given. error sits beside success, and nothing here ties
  // the two together.
  bool success = false;
  json::Value output;
  std::optional<std::string> error;
  friend bool operator==(const ToolOutput&, const ToolOutput&) = default;
};

struct ShellCommandOutput {
  std::string call_id;
  // The text members are named stdout_text and stderr_text because stdout and stderr are standard
  // C library macros; the schema restores the JSON keys "stdout" and "stderr".
  std::int32_t exit_code = 0;
  std::string stdout_text;
  std::string stderr_text;
  friend bool operator==(const ShellCommandOutput&, const ShellCommandOutput&) = default;
};

struct WebFetchOutput {
  std::string call_id;
  std::string url;
  std::int32_t code = 0;
  std::string result;
  friend bool operator==(const WebFetchOutput&, const WebFetchOutput&) = default;
};

struct FileOperationResult {
  std::string call_id;
  bool success = false;
  // content and error are each optional, independently of success.
  std::optional<std::string> content;
  std::optional<std::string> error;
  friend bool operator==(const FileOperationResult&, const FileOperationResult&) = default;
};

using Observation =
    std::variant<Prompt, Thought, ToolOutput, ShellCommandOutput, WebFetchOutput, FileOperationResult>;

}  // namespace vhc::model

namespace vhc::json {

template <>
struct Schema<model::Prompt> {
  using T = model::Prompt;
  static constexpr std::string_view name = "Prompt";
  static constexpr Field<T> fields[] = {field<&T::content>("content"), field<&T::role>("role")};
};

template <>
struct Schema<model::Thought> {
  using T = model::Thought;
  static constexpr std::string_view name = "Thought";
  static constexpr Field<T> fields[] = {field<&T::thought>("thought")};
};

template <>
struct Schema<model::ToolOutput> {
  using T = model::ToolOutput;
  static constexpr std::string_view name = "ToolOutput";
  static constexpr Field<T> fields[] = {
      field<&T::call_id>("call_id"),
      field<&T::success>("success"),
      field<&T::output>("output"),
      field<&T::error>("error"),
  };
};

template <>
struct Schema<model::ShellCommandOutput> {
  using T = model::ShellCommandOutput;
  static constexpr std::string_view name = "ShellCommandOutput";
  static constexpr Field<T> fields[] = {
      field<&T::call_id>("call_id"),
      field<&T::exit_code>("exit_code"),
      field<&T::stdout_text>("stdout"),
      field<&T::stderr_text>("stderr"),
  };
};

template <>
struct Schema<model::WebFetchOutput> {
  using T = model::WebFetchOutput;
  static constexpr std::string_view name = "WebFetchOutput";
  static constexpr Field<T> fields[] = {
      field<&T::call_id>("call_id"),
      field<&T::url>("url"),
      field<&T::code>("code"),
      field<&T::result>("result"),
  };
};

template <>
struct Schema<model::FileOperationResult> {
  using T = model::FileOperationResult;
  static constexpr std::string_view name = "FileOperationResult";
  static constexpr Field<T> fields[] = {
      field<&T::call_id>("call_id"),
      field<&T::success>("success"),
      field<&T::content>("content"),
      field<&T::error>("error"),
  };
};

// An Observation is written as {"type": name, "data": payload}. names and event_types run parallel
// to the variant's alternatives, so index 3 is ShellCommandOutput, tagged "ShellCommandOutput"
// with event type "shell_command_output". Reordering the variant means reordering both arrays.
template <>
struct AdjacentUnion<model::Observation> {
  static constexpr std::string_view expecting = "adjacently tagged enum Observation";
  static constexpr std::string_view tag = "type", content = "data";
  static constexpr std::string_view names[] = {"Prompt",         "Thought",        "ToolOutput",
                                               "ShellCommandOutput", "WebFetchOutput", "FileOperationResult"};
  static constexpr std::string_view event_types[] = {"prompt",          "thought",          "tool_output",
                                                     "shell_command_output", "web_fetch_output", "file_operation_result"};
};

}  // namespace vhc::json
