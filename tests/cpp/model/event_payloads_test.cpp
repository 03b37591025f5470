// The JSON of the action, observation and state payloads: key order and
// omissions when written, required keys, field kinds and the positional form
// when read, and the two places where the buffered path differs.
#include <gtest/gtest.h>

#include "event_json_helpers.hpp"
#include "model/actions.hpp"
#include "model/observations.hpp"
#include "model/snapshot.hpp"

using namespace vhc::model;
using event_tests::check_rows;
using event_tests::reread;

namespace {
// Each alias binds reread to one payload type, so each row names the type it reads.
constexpr auto tool_call = &reread<ToolCall>;
constexpr auto shell = &reread<ShellCommand>;
constexpr auto fetch = &reread<WebFetch>;
constexpr auto file_op = &reread<FileOperation>;
constexpr auto prompt = &reread<Prompt>;
constexpr auto thought = &reread<Thought>;
constexpr auto tool_output = &reread<ToolOutput>;
constexpr auto shell_output = &reread<ShellCommandOutput>;
constexpr auto fetch_output = &reread<WebFetchOutput>;
constexpr auto file_result = &reread<FileOperationResult>;
constexpr auto snapshot = &reread<Snapshot>;
}  // namespace

// tool_call keeps arguments exactly as given, including null, arrays and 1.0, but requires the
// key. Unknown keys are dropped and the rest are written in the record's order.
TEST(EventPayloadJson, ActionsWrittenAndRead) {
  // shell writes working_dir as null when it is absent, while file_op leaves out content and
  // old_content when they are absent or null. Arrays must fill every slot, optional ones too.
  // operation accepts a string or a single-key map with null. A {} value is refused directly but
  // accepted buffered. Over-long arrays also get different messages in the two modes.
  check_rows({
      // arguments kept exactly: key order, kinds, null
      {tool_call, R"({"call_id":"call-1","tool":"Bash","arguments":{"command":"ls","timeout":30,"x":1.0}})", "="},
      {tool_call, R"({"arguments":null,"extra":[1],"tool":"t","call_id":"c"})", R"({"call_id":"c","tool":"t","arguments":null})"},
      {tool_call, R"({"call_id":"c","tool":"t","arguments":[1,"two",{"x":false}]})", "="},
      {tool_call, R"({"call_id":"c","tool":"t"})", "missing field `arguments`"},
      {tool_call, R"({"call_id":5,"tool":"t","arguments":{}})", "invalid type: integer `5`, expected a string"},
      {tool_call, R"(["call-1","Bash",{}])", R"({"call_id":"call-1","tool":"Bash","arguments":{}})"},
      {tool_call, R"(["call-1","Bash"])", "invalid length 2, expected struct ToolCall with 3 elements"},
      // working_dir always written, null when absent
      {shell, R"({"call_id":"c","command":"ls"})", R"({"call_id":"c","command":"ls","working_dir":null})"},
      {shell, R"({"command":"ls"})", "missing field `call_id`"},
      {shell, R"({"call_id":"c","command":"ls","working_dir":3})", "invalid type: integer `3`, expected a string"},
      {shell, R"(["c","ls",null])", R"({"call_id":"c","command":"ls","working_dir":null})"},
      {shell, R"(["c","ls"])", "invalid length 2, expected struct ShellCommand with 3 elements"},
      {fetch, R"({"call_id":"call-3","url":"","prompt":"summarise"})", "="},
      {fetch, R"({"call_id":"c","url":"/x"})", "missing field `prompt`"},
      {fetch, "true", "invalid type: boolean `true`, expected struct WebFetch"},
      {fetch, "null", "invalid type: null, expected struct WebFetch"},
      // content and old_content left out when absent, never null
      {file_op, R"({"call_id":"call-4","operation":"Read","path":"README.md"})", "="},
      {file_op, R"({"call_id":"c","operation":"Edit","path":"p","content":"new","old_content":"old"})", "="},
      {file_op, R"({"call_id":"c","operation":"Write","path":"p","content":null})",
       R"({"call_id":"c","operation":"Write","path":"p"})"},
      {file_op, R"({"call_id":"c","path":"p"})", "missing field `operation`"},
      {file_op, R"({"call_id":"c","operation":"Delete"})", "missing field `path`"},
      {file_op, R"({})", "missing field `call_id`"},
      {file_op, R"({"call_id":"c","operation":"read","path":"p"})",
       "unknown variant `read`, expected one of `Read`, `Write`, `Edit`, `Delete`"},
      {file_op, R"({"call_id":"c","operation":2,"path":"p"})", "invalid type: integer `2`, expected string or map"},
      {file_op, R"({"call_id":"c","operation":{"Edit":null},"path":"p"})",
       R"({"call_id":"c","operation":"Edit","path":"p"})"},
      {file_op, R"({"call_id":"c","operation":{"Edit":{}},"path":"p"})", "invalid type: map, expected unit"},
      {file_op, R"({"call_id":"c","operation":{"Edit":{}},"path":"p"})", R"({"call_id":"c","operation":"Edit","path":"p"})",
       true},
      {file_op, R"(["c","Read","p"])", "invalid length 3, expected struct FileOperation with 5 elements"},
      {file_op, R"(["c","Read","p",null,null])", R"({"call_id":"c","operation":"Read","path":"p"})"},
      {file_op, R"(["c","Read","p",null,null,0])", "invalid length 6, expected fewer elements in array"},
      {file_op, R"(["c","Read","p",null,null,0])", "invalid length 6, expected 5 elements in sequence", true},
  });
}

// Prompt roles follow the same enum rules: exact case, or a single-key map with null. A {} value
// is accepted only when buffered, and a map with two keys is refused.
TEST(EventPayloadJson, ObservationsWrittenAndRead) {
  // exit_code must be an integer within i32. -2147483648 passes, one beyond either end fails, and
  // 1.0 and null are refused. tool_output writes error, and file_result writes content and error,
  // as null when absent. Thought's array form has exactly one slot.
  check_rows({
      {prompt, R"({"content":"Fix the failing test","role":"User"})", "="},
      {prompt, R"({"content":"hi","role":"user"})", "unknown variant `user`, expected one of `User`, `System`, `Assistant`"},
      {prompt, R"({"role":"User"})", "missing field `content`"},
      {prompt, R"({"content":"hi"})", "missing field `role`"},
      {prompt, R"({"content":"hi","role":{"Assistant":null}})", R"({"content":"hi","role":"Assistant"})"},
      {prompt, R"({"content":"hi","role":{"System":{}}})", R"({"content":"hi","role":"System"})", true},
      {prompt, R"({"content":"hi","role":{"User":null,"System":null}})", "invalid value: map, expected map with a single key"},
      {thought, R"(["run the tests first"])", R"({"thought":"run the tests first"})"},
      {thought, R"(["a","b"])", "invalid length 2, expected fewer elements in array"},
      {thought, R"(["a","b"])", "invalid length 2, expected 1 element in sequence", true},
      {thought, R"([])", "invalid length 0, expected struct Thought with 1 element"},
      {tool_output, R"({"call_id":"call-1","success":true,"output":{"files":["a.py"],"count":1},"error":null})", "="},
      {tool_output, R"({"call_id":"c","success":false,"output":null})",
       R"({"call_id":"c","success":false,"output":null,"error":null})"},
      {tool_output, R"({"call_id":"c","success":true})", "missing field `output`"},
      {tool_output, R"({"call_id":"c","success":1,"output":1})", "invalid type: integer `1`, expected a boolean"},
      {tool_output, R"(["c",true,{}])", "invalid length 3, expected struct ToolOutput with 4 elements"},
      {shell_output, R"({"call_id":"call-2","exit_code":-2147483648,"stdout":"ok","stderr":""})", "="},
      {shell_output, R"({"call_id":"c","exit_code":2147483648,"stdout":"","stderr":""})",
       "invalid value: integer `2147483648`, expected i32"},
      {shell_output, R"({"call_id":"c","exit_code":-2147483649,"stdout":"","stderr":""})",
       "invalid value: integer `-2147483649`, expected i32"},
      {shell_output, R"({"call_id":"c","exit_code":1.0,"stdout":"","stderr":""})",
       "invalid type: floating point `1.0`, expected i32"},
      {shell_output, R"({"call_id":"c","exit_code":null,"stdout":"","stderr":""})", "invalid type: null, expected i32"},
      {shell_output, R"({"call_id":"c","exit_code":0,"stdout":""})", "missing field `stderr`"},
      {shell_output, R"(["c",0,"out","err"])", R"({"call_id":"c","exit_code":0,"stdout":"out","stderr":"err"})"},
      {fetch_output, R"({"call_id":"call-3","url":"/docs","code":404,"result":""})", "="},
      {fetch_output, R"({"call_id":"c","url":"/x","result":"r"})", "missing field `code`"},
      {fetch_output, "3", "invalid type: integer `3`, expected struct WebFetchOutput"},
      {file_result, R"({"call_id":"c","success":true})", R"({"call_id":"c","success":true,"content":null,"error":null})"},
      {file_result, R"({"call_id":"c"})", "missing field `success`"},
      {file_result, R"(["c",true,null,null])", R"({"call_id":"c","success":true,"content":null,"error":null})"},
  });
}

// Snapshot writes working_dir and git_branch as null when absent and drops unknown keys. It
// requires snapshot_id, open_files and variables, with variables a map and open_files a sequence
// of strings.
TEST(EventPayloadJson, SnapshotWrittenAndRead) {
  // The array form needs all five slots, and a sixth gets the same two error wordings, direct and
  // buffered, as the other records.
  check_rows({
      {snapshot, R"({"snapshot_id":"snap-1","working_dir":"/repo","open_files":["a.py","b.py"],"git_branch":null,"variables":{"n":1}})", "="},
      {snapshot, R"({"snapshot_id":"s","open_files":[],"variables":{},"extra":[1,2]})",
       R"({"snapshot_id":"s","working_dir":null,"open_files":[],"git_branch":null,"variables":{}})"},
      {snapshot, R"({"open_files":[],"variables":{}})", "missing field `snapshot_id`"},
      {snapshot, R"({"snapshot_id":"s","variables":{}})", "missing field `open_files`"},
      {snapshot, R"({"snapshot_id":"s","open_files":[]})", "missing field `variables`"},
      {snapshot, R"({"snapshot_id":"s","open_files":[],"variables":null})", "invalid type: null, expected a map"},
      {snapshot, R"({"snapshot_id":"s","open_files":5,"variables":{}})", "invalid type: integer `5`, expected a sequence"},
      {snapshot, R"({"snapshot_id":"s","open_files":[1],"variables":{}})", "invalid type: integer `1`, expected a string"},
      {snapshot, R"(["s",null,[],null,{}])", R"({"snapshot_id":"s","working_dir":null,"open_files":[],"git_branch":null,"variables":{}})"},
      {snapshot, R"(["s",null,[]])", "invalid length 3, expected struct Snapshot with 5 elements"},
      {snapshot, R"(["s",null,[],null,{},0])", "invalid length 6, expected fewer elements in array"},
      {snapshot, R"(["s",null,[],null,{},0])", "invalid length 6, expected 5 elements in sequence", true},
      {snapshot, "7", "invalid type: integer `7`, expected struct Snapshot"},
  });
}

// variables compare as a map with key order ignored at every level, but numbers compare by kind,
// so integer 1 and 1.0 differ.
TEST(EventPayloadJson, SnapshotVariablesCompareAsAMapAndKeepValuesExactly) {
  // Reads through the codec with a default context, not buffered.
  auto read = [](std::string_view text) {
    return vhc::json::Codec<Snapshot>::read(vhc::json::parse(text), {});
  };
  Snapshot a = read(R"({"snapshot_id":"s","open_files":[],"variables":{"b":1,"a":{"y":2,"x":3}}})");
  Snapshot b = read(R"({"snapshot_id":"s","open_files":[],"variables":{"a":{"x":3,"y":2},"b":1}})");
  Snapshot c = read(R"({"snapshot_id":"s","open_files":[],"variables":{"a":{"x":3,"y":2},"b":1.0}})");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);  // 1 and 1.0 differ
  // Writing keeps keys in the order they were read, b before a and y before x, even though
  // equality ignores that order.
  EXPECT_EQ(reread<Snapshot>(vhc::json::write_compact(vhc::json::Codec<Snapshot>::write(a))),
            R"({"snapshot_id":"s","working_dir":null,"open_files":[],"git_branch":null,"variables":{"b":1,"a":{"y":2,"x":3}}})");
}
