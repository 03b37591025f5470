// Action payloads: what the agent does.  The Action category of an event.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "json/record.hpp"
#include "json/tagged_variant.hpp"
#include "json/value.hpp"
#include "model/enums.hpp"

namespace vhc::model {

// The defaulted equality compares arguments with json::operator==, so argument objects holding the
// same members in another order are equal, while an argument of 1 differs from one of 1.0.
struct ToolCall {
  std::string call_id;
  std::string tool;
  json::Value arguments;
  friend bool operator==(const ToolCall&, const ToolCall&) = default;
};

// working_dir is optional, yet its schema field below carries no omit_if_absent.
struct ShellCommand {
  std::string call_id;
  std::string command;
  std::optional<std::string> working_dir;
  friend bool operator==(const ShellCommand&, const ShellCommand&) = default;
};

struct WebFetch {
  std::string call_id;
  std::string url;
  std::string prompt;
  friend bool operator==(const WebFetch&, const WebFetch&) = default;
};

// operation starts as Read when not set; content and old_content are left out of written JSON when
// absent, per the schema below.
struct FileOperation {
  std::string call_id;
  FileOpType operation = FileOpType::Read;
  std::string path;
  std::optional<std::string> content;
  std::optional<std::string> old_content;
  friend bool operator==(const FileOperation&, const FileOperation&) = default;
};

using Action = std::variant<ToolCall, ShellCommand, WebFetch, FileOperation>;

}  // namespace vhc::model

namespace vhc::json {

// Each Schema names the type and binds every member to its JSON key through field<>.
template <>
struct Schema<model::ToolCall> {
  using T = model::ToolCall;
  static constexpr std::string_view name = "ToolCall";
  static constexpr Field<T> fields[] = {
      field<&T::call_id>("call_id"),
      field<&T::tool>("tool"),
      field<&T::arguments>("arguments"),
  };
};

template <>
struct Schema<model::ShellCommand> {
  using T = model::ShellCommand;
  static constexpr std::string_view name = "ShellCommand";
  static constexpr Field<T> fields[] = {
      field<&T::call_id>("call_id"),
      field<&T::command>("command"),
      field<&T::working_dir>("working_dir"),
  };
};

template <>
struct Schema<model::WebFetch> {
  using T = model::WebFetch;
  static constexpr std::string_view name = "WebFetch";
  static constexpr Field<T> fields[] = {
      field<&T::call_id>("call_id"),
      field<&T::url>("url"),
      field<&T::prompt>("prompt"),
  };
};

template <>
struct Schema<model::FileOperation> {
  using T = model::FileOperation;
  static constexpr std::string_view name = "FileOperation";
  static constexpr Field<T> fields[] = {
      field<&T::call_id>("call_id"),
      field<&T::operation>("operation"),
      field<&T::path>("path"),
      field<&T::content>("content").omit_if_absent(),
      field<&T::old_content>("old_content").omit_if_absent(),
  };
};

// Actions are adjacently tagged: the alternative's name goes under "type" and its fields under
// "data", e.g. {"type": "WebFetch", "data": {...}}.
template <>
struct AdjacentUnion<model::Action> {
  static constexpr std::string_view expecting = "adjacently tagged enum Action";
  static constexpr std::string_view tag = "type", content = "data";
  // Entry i belongs to alternative i of the Action variant, so a new alternative needs an entry at
  // the same index here and in event_types: index 3 is FileOperation, whose event type is
  // "file_operation".
  static constexpr std::string_view names[] = {"ToolCall", "ShellCommand", "WebFetch", "FileOperation"};
  // The Python `event_type` of each payload.
  static constexpr std::string_view event_types[] = {"tool_call", "shell_command", "web_fetch", "file_operation"};
};

}  // namespace vhc::json
