// The action, observation and state payload classes.
#include <optional>
#include <string>

#include "model/actions.hpp"
#include "model/ids.hpp"
#include "model/observations.hpp"
#include "model/snapshot.hpp"
#include "python/kit.hpp"

namespace vhc::py {
namespace {

using namespace vhc::model;

// Shared by the success getters of ToolOutput and FileOperationResult, so both classes show the
// same getter note.
constexpr const char* kSuccessNote = "Read through the get_success accessor; the get_ prefix is dropped.";
// Shared in the same way by the error getters of those two classes.
constexpr const char* kErrorNote = "Read through the get_error accessor; the get_ prefix is dropped.";

// ------------------------------------------------------------------ actions

// The JSON argument is converted after the others, and its errors are raised
// without the argument prefix.
ToolCall make_tool_call(Args& a) {
  ToolCall t;
  t.tool = a.get<std::string>(0);
  // call_id (index 2) is extracted before arguments (index 1) so that the JSON conversion runs
  // last; when both are bad, the call_id error is the one raised.
  auto call_id = a.get<std::optional<std::string>>(2);
  t.arguments = a.get<json::Value>(1);
  // The id comes from given_or_generated_id with the "call-" prefix, as in ShellCommand and
  // WebFetch; make_file_operation branches on its own instead.
  t.call_id = given_or_generated_id(std::move(call_id), "call-");
  return t;
}

// Arguments are extracted in index order 0, 1, 2, so the first one that fails to convert is the
// error the caller sees.
ShellCommand make_shell_command(Args& a) {
  ShellCommand s;
  s.command = a.get<std::string>(0);
  // working_dir stays None when omitted; no directory check is made here.
  s.working_dir = a.get<std::optional<std::string>>(1);
  s.call_id = given_or_generated_id(a.get<std::optional<std::string>>(2), "call-");
  return s;
}

WebFetch make_web_fetch(Args& a) {
  WebFetch w;
  // url and prompt are both required strings, stored without parsing the URL.
  w.url = a.get<std::string>(0);
  w.prompt = a.get<std::string>(1);
  w.call_id = given_or_generated_id(a.get<std::optional<std::string>>(2), "call-");
  return w;
}

FileOperation make_file_operation(Args& a) {
  FileOperation f;
  // operation must convert to FileOpType; content and old_content are kept whatever the operation
  // is, so a Read built here may still carry content.
  f.operation = a.get<FileOpType>(0);
  f.path = a.get<std::string>(1);
  f.content = a.get<std::optional<std::string>>(2);
  f.old_content = a.get<std::optional<std::string>>(3);
  // Unlike the other actions, a file operation draws random bytes only for
  // an identifier it has to make.
  auto call_id = a.get<std::optional<std::string>>(4);
  // generate_prefixed_id runs only in the branch with no call_id, so a given id moves straight
  // into the field.
  f.call_id = call_id ? std::move(*call_id) : generate_prefixed_id("call-");
  return f;
}

// Shared by the four static constructors; each result gets a fresh "call-" id, since none of them
// accepts a call_id. The braces follow FileOperation's member order: call_id, operation, path,
// content, old_content.
FileOperation file_op(FileOpType op, std::string path, std::optional<std::string> content = std::nullopt,
                      std::optional<std::string> old_content = std::nullopt) {
  return FileOperation{generate_prefixed_id("call-"), op, std::move(path), std::move(content), std::move(old_content)};
}
// read(path) and delete(path) leave content and old_content None.
FileOperation file_read(Args& a) { return file_op(FileOpType::Read, a.get<std::string>(0)); }
FileOperation file_write(Args& a) {
  // path is extracted into a local first because the order in which function arguments are
  // evaluated is unspecified; this keeps path's error ahead of content's.
  std::string path = a.get<std::string>(0);
  return file_op(FileOpType::Write, std::move(path), a.get<std::string>(1));
}
FileOperation file_edit(Args& a) {
  std::string path = a.get<std::string>(0);
  // The Python order is edit(path, old_content, new_content), but file_op takes the new text
  // before the old, so the old text waits in a local: edit("a", "x", "y") gives content "y" and
  // old_content "x".
  std::string old_content = a.get<std::string>(1);
  return file_op(FileOpType::Edit, std::move(path), a.get<std::string>(2), std::move(old_content));
}
FileOperation file_delete(Args& a) { return file_op(FileOpType::Delete, a.get<std::string>(0)); }

// Each doc starts with "signature\n--\n\n", the CPython form from which the text signature is
// read; the summary follows it.
const Class<ToolCall> kToolCall({
    .name = "ToolCall",
    .doc = "ToolCall(tool, arguments, *, call_id=None)\n--\n\nGeneric tool/function invocation.",
    .make = make_tool_call,
    .repr = [](const ToolCall& t) {
      // arguments are left out of the repr: ToolCall("search", {}, call_id="c1") shows as
      // ToolCall(tool="search", call_id="c1").
      return repr::fill("ToolCall(tool={}, call_id={})", {repr::quoted(t.tool), repr::quoted(t.call_id)});
    },
    .getters = {field<&ToolCall::call_id>("call_id"), field<&ToolCall::tool>("tool"),
                field<&ToolCall::arguments>("arguments")},
    .methods = {to_dict<ToolCall>(), from_dict<ToolCall>()},
});

// The repr shows only the command, cut to 60 grapheme clusters with "..." when longer, so a long
// script stays one short line.
const Class<ShellCommand> kShellCommand({
    .name = "ShellCommand",
    .doc = "ShellCommand(command, *, working_dir=None, call_id=None)\n--\n\nShell command execution.",
    .make = make_shell_command,
    .repr = [](const ShellCommand& s) { return repr::fill("ShellCommand(command={})", {repr::truncated(s.command, 60)}); },
    .getters = {field<&ShellCommand::call_id>("call_id"), field<&ShellCommand::command>("command"),
                field<&ShellCommand::working_dir>("working_dir")},
    .methods = {to_dict<ShellCommand>(), from_dict<ShellCommand>()},
});

// The repr shows the url quoted in full, without truncation, and omits prompt and call_id.
const Class<WebFetch> kWebFetch({
    .name = "WebFetch",
    .doc = "WebFetch(url, prompt, *, call_id=None)\n--\n\nWeb fetch operation.",
    .make = make_web_fetch,
    .repr = [](const WebFetch& w) { return repr::fill("WebFetch(url={})", {repr::quoted(w.url)}); },
    .getters = {field<&WebFetch::call_id>("call_id"), field<&WebFetch::url>("url"),
                field<&WebFetch::prompt>("prompt")},
    .methods = {to_dict<WebFetch>(), from_dict<WebFetch>()},
});

// read, write, edit and delete are static constructors that build through file_op; only the main
// constructor accepts a call_id.
const Class<FileOperation> kFileOperation({
    .name = "FileOperation",
    .doc = "FileOperation(operation, path, *, content=None, old_content=None, call_id=None)\n--\n\n"
           "File system operation.",
    .make = make_file_operation,
    .repr = [](const FileOperation& f) {
      // operation prints unquoted as the enum's type name, a dot and the member name, while path
      // is quoted.
      return repr::fill("FileOperation(operation={}, path={})", {repr::member(f.operation), repr::quoted(f.path)});
    },
    .getters = {field<&FileOperation::call_id>("call_id"), field<&FileOperation::operation>("operation"),
                field<&FileOperation::path>("path"), field<&FileOperation::content>("content"),
                field<&FileOperation::old_content>("old_content")},
    .methods =
        {
            to_dict<FileOperation>(),
            static_method<&file_read>("read", "read(path)\n--\n\nCreate a read operation."),
            static_method<&file_write>("write", "write(path, content)\n--\n\nCreate a write operation."),
            static_method<&file_edit>("edit", "edit(path, old_content, new_content)\n--\n\nCreate an edit operation."),
            static_method<&file_delete>("delete", "delete(path)\n--\n\nCreate a delete operation."),
            from_dict<FileOperation>(),
        },
});

// ------------------------------------------------------------- observations

Prompt make_prompt(Args& a) {
  // content (index 0) is extracted before role (index 1); role is required and has no default.
  std::string content = a.get<std::string>(0);
  return Prompt{std::move(content), a.get<PromptRole>(1)};
}
// user and system take only the content and fix the role.
Prompt prompt_user(Args& a) { return Prompt{a.get<std::string>(0), PromptRole::User}; }
Prompt prompt_system(Args& a) { return Prompt{a.get<std::string>(0), PromptRole::System}; }

const Class<Prompt> kPrompt({
    .name = "Prompt",
    .doc = "Prompt(content, role)\n--\n\nUser or system prompt input.",
    .make = make_prompt,
    .repr = [](const Prompt& p) {
      // role comes first in the repr, and content is cut to 50 grapheme clusters.
      return repr::fill("Prompt(role={}, content={})", {repr::member(p.role), repr::truncated(p.content, 50)});
    },
    .getters = {field<&Prompt::content>("content"), field<&Prompt::role>("role")},
    .methods =
        {
            to_dict<Prompt>(),
            static_method<&prompt_user>("user", "user(content)\n--\n\nCreate a user prompt."),
            static_method<&prompt_system>("system", "system(content)\n--\n\nCreate a system prompt."),
            from_dict<Prompt>(),
        },
});

// A single required string, so the constructor is an inline lambda with no extraction order to
// keep.
const Class<Thought> kThought({
    .name = "Thought",
    .doc = "Thought(thought)\n--\n\nInternal reasoning (no side effects).",
    .make = [](Args& a) { return Thought{a.get<std::string>(0)}; },
    .repr = [](const Thought& t) { return repr::fill("Thought(thought={})", {repr::truncated(t.thought, 50)}); },
    .getters = {field<&Thought::thought>("thought")},
    .methods = {to_dict<Thought>(), from_dict<Thought>()},
});

ToolOutput make_tool_output(Args& a) {
  ToolOutput t;
  t.call_id = a.get<std::string>(0);
  t.success = a.get<bool>(1);
  // error (index 3) is extracted before output (index 2) so that the JSON conversion runs last,
  // the same rule as for make_tool_call's arguments.
  t.error = a.get<std::optional<std::string>>(3);
  t.output = a.get<json::Value>(2);
  return t;
}
// from_success sets success true and error None; the output JSON is its second argument.
ToolOutput tool_output_success(Args& a) {
  std::string call_id = a.get<std::string>(0);
  return ToolOutput{std::move(call_id), true, a.get<json::Value>(1), std::nullopt};
}
ToolOutput tool_output_error(Args& a) {
  std::string call_id = a.get<std::string>(0);
  // from_error stores a default-constructed json::Value as output and the message as error.
  return ToolOutput{std::move(call_id), false, json::Value(), a.get<std::string>(1)};
}

const Class<ToolOutput> kToolOutput({
    .name = "ToolOutput",
    .doc = "ToolOutput(call_id, success, output, *, error=None)\n--\n\nGeneric tool output.",
    .make = make_tool_output,
    .repr = [](const ToolOutput& t) {
      // boolean prints lower-case true/false, not Python's True/False: ToolOutput(call_id="c1",
      // success=false).
      return repr::fill("ToolOutput(call_id={}, success={})", {repr::quoted(t.call_id), repr::boolean(t.success)});
    },
    .getters = {field<&ToolOutput::call_id>("call_id"), field<&ToolOutput::success>("success", kSuccessNote),
                field<&ToolOutput::output>("output"), field<&ToolOutput::error>("error", kErrorNote)},
    .methods =
        {
            to_dict<ToolOutput>(),
            static_method<&tool_output_success>("from_success",
                                                "from_success(call_id, output)\n--\n\nCreate a successful tool output."),
            static_method<&tool_output_error>("from_error", "from_error(call_id, error)\n--\n\nCreate an error tool output."),
            from_dict<ToolOutput>(),
        },
});

ShellCommandOutput make_shell_output(Args& a) {
  ShellCommandOutput s;
  s.call_id = a.get<std::string>(0);
  // exit_code is read as a signed 32-bit integer, so negative codes such as -1 are kept.
  s.exit_code = a.get<std::int32_t>(1);
  // The members are stdout_text and stderr_text; the getters expose them as stdout and stderr, the
  // names the constructor's docstring uses.
  s.stdout_text = a.get<std::string>(2);
  s.stderr_text = a.get<std::string>(3);
  return s;
}

const Class<ShellCommandOutput> kShellCommandOutput({
    .name = "ShellCommandOutput",
    .doc = "ShellCommandOutput(call_id, exit_code, stdout, stderr)\n--\n\nShell command output.",
    .make = make_shell_output,
    .repr = [](const ShellCommandOutput& s) {
      // exit_code prints unquoted through std::to_string: ShellCommandOutput(call_id="c1",
      // exit_code=-1).
      return repr::fill("ShellCommandOutput(call_id={}, exit_code={})",
                        {repr::quoted(s.call_id), std::to_string(s.exit_code)});
    },
    .getters = {field<&ShellCommandOutput::call_id>("call_id"), field<&ShellCommandOutput::exit_code>("exit_code"),
                field<&ShellCommandOutput::stdout_text>("stdout"), field<&ShellCommandOutput::stderr_text>("stderr")},
    .methods = {to_dict<ShellCommandOutput>(), from_dict<ShellCommandOutput>()},
});

WebFetchOutput make_fetch_output(Args& a) {
  WebFetchOutput w;
  w.call_id = a.get<std::string>(0);
  w.url = a.get<std::string>(1);
  // code is a 32-bit integer stored as given; it is not checked against any status range.
  w.code = a.get<std::int32_t>(2);
  w.result = a.get<std::string>(3);
  return w;
}

const Class<WebFetchOutput> kWebFetchOutput({
    .name = "WebFetchOutput",
    .doc = "WebFetchOutput(call_id, url, code, result)\n--\n\nWeb fetch output.",
    .make = make_fetch_output,
    .repr = [](const WebFetchOutput& w) {
      // The repr shows url and code only; the result body is left out.
      return repr::fill("WebFetchOutput(url={}, code={})", {repr::quoted(w.url), std::to_string(w.code)});
    },
    .getters = {field<&WebFetchOutput::call_id>("call_id"), field<&WebFetchOutput::url>("url"),
                field<&WebFetchOutput::code>("code"), field<&WebFetchOutput::result>("result")},
    .methods = {to_dict<WebFetchOutput>(), from_dict<WebFetchOutput>()},
});

FileOperationResult make_file_result(Args& a) {
  FileOperationResult f;
  f.call_id = a.get<std::string>(0);
  f.success = a.get<bool>(1);
  // content and error are both optional and are stored independently of success.
  f.content = a.get<std::optional<std::string>>(2);
  f.error = a.get<std::optional<std::string>>(3);
  return f;
}
FileOperationResult file_result_success(Args& a) {
  // from_success takes only call_id; content and error both stay None.
  return FileOperationResult{a.get<std::string>(0), true, std::nullopt, std::nullopt};
}
FileOperationResult file_result_error(Args& a) {
  // from_error leaves content None and stores the message as error.
  std::string call_id = a.get<std::string>(0);
  return FileOperationResult{std::move(call_id), false, std::nullopt, a.get<std::string>(1)};
}

const Class<FileOperationResult> kFileOperationResult({
    .name = "FileOperationResult",
    .doc = "FileOperationResult(call_id, success, *, content=None, error=None)\n--\n\nFile operation result.",
    .make = make_file_result,
    .repr = [](const FileOperationResult& f) {
      return repr::fill("FileOperationResult(call_id={}, success={})", {repr::quoted(f.call_id), repr::boolean(f.success)});
    },
    .getters = {field<&FileOperationResult::call_id>("call_id"),
                field<&FileOperationResult::success>("success", kSuccessNote),
                field<&FileOperationResult::content>("content"),
                field<&FileOperationResult::error>("error", kErrorNote)},
    .methods =
        {
            to_dict<FileOperationResult>(),
            static_method<&file_result_success>("from_success", "from_success(call_id)\n--\n\nCreate a successful result."),
            static_method<&file_result_error>("from_error", "from_error(call_id, error)\n--\n\nCreate an error result."),
            from_dict<FileOperationResult>(),
        },
});

// -------------------------------------------------------------------- state

// `variables`: anything but a dict is an argument error, raised while the
// arguments are extracted; null stands for None or omitted.
PyObject* variables_argument(PyObject* o) {
  // An omitted argument (null) and None both come back as null, which make_snapshot reads as no
  // variables.
  if (!o || o == Py_None) return nullptr;
  // The message names the argument, and type_check_message supplies the rest of the text.
  if (!PyDict_Check(o)) throw_error(PyExc_TypeError, "argument 'variables': " + type_check_message(o, "dict"));
  return o;
}

// The entries, read once the arguments are extracted and the id is drawn: a
// key that is not a str, or a value the converter refuses, raises its own
// error unprefixed.
json::HashMap<json::Value> snapshot_variables(PyObject* dict) {
  json::HashMap<json::Value> out;
  // The whole dict is converted to a JSON object first, so any key or value error is raised before
  // a single entry is stored.
  json::Object variables = python_dict_to_json(dict);
  out.entries.reserve(variables.size());
  // Members are moved out of the converted object into the map rather than copied; the reserve
  // sized to the member count avoids regrowth.
  for (json::Member& m : variables.members()) out.push_unique(std::move(m.first), std::move(m.second));
  return out;
}

Snapshot make_snapshot(Args& a) {
  Snapshot s;
  s.working_dir = a.get<std::optional<std::string>>(0);
  s.git_branch = a.get<std::optional<std::string>>(1);
  // open_files keeps its default when None or omitted.
  if (auto files = a.get<std::optional<std::vector<std::string>>>(2)) s.open_files = std::move(*files);
  // variables is taken as the raw object at index 3 and type-checked now, with the other
  // arguments, before any id is drawn.
  PyObject* variables = variables_argument(a[3]);
  auto snapshot_id = a.get<std::optional<std::string>>(4);
  // An id is drawn on every call, even when snapshot_id is given; the draw comes after all
  // arguments are extracted and before the entries are converted.
  s.snapshot_id = generate_prefixed_id("snap-");
  if (variables) s.variables = snapshot_variables(variables);
  // A given snapshot_id then replaces the drawn one.
  if (snapshot_id) s.snapshot_id = std::move(*snapshot_id);
  return s;
}

const Class<Snapshot> kSnapshot({
    .name = "Snapshot",
    .doc = "Snapshot(*, working_dir=None, git_branch=None, open_files=None, variables=None, snapshot_id=None)\n--\n\n"
           "Full environment snapshot.",
    .make = make_snapshot,
    .repr = [](const Snapshot& s) {
      // optional prints None or Some("..."): Snapshot(working_dir=Some("/tmp"), git_branch=None).
      return repr::fill("Snapshot(working_dir={}, git_branch={})", {repr::optional(s.working_dir), repr::optional(s.git_branch)});
    },
    .getters = {field<&Snapshot::snapshot_id>("snapshot_id"), field<&Snapshot::working_dir>("working_dir"),
                field<&Snapshot::open_files>("open_files"), field<&Snapshot::git_branch>("git_branch"),
                field<&Snapshot::variables>("variables")},
    .methods = {to_dict<Snapshot>(), from_dict<Snapshot>()},
});

}  // namespace
}  // namespace vhc::py
