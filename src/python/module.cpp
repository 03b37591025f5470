// Module entry and import body.
//
// Classes and functions register themselves from their own files (a static
// py::Class, EnumClass or py::Function); the body adds the ones present in the
// fixed order of kNames below, each name appended to __all__ before it is set.
// Import builds type objects and registers the shutdown hook only: it starts
// no thread, opens no file and makes no connection.
#include <string_view>

#include "python/asyncio_bridge.hpp"
#include "python/errors.hpp"
#include "python/methods.hpp"
#include "python/testing.hpp"
#include "python/types.hpp"
#include "text/fault.hpp"

namespace vhc::py {
namespace {

constexpr std::string_view kNames[] = {
    "Decision", "Mode", "ActorType", "FileOpType", "PromptRole", "TrajectoryStatus",
    "Parameter", "SourceCode", "Tool", "ReActSubAgentDescriptor", "ReActAgentCard",
    "AgentCardMetadata", "CodingAgentCardCapabilities", "CodingAgentCardAsset",
    "CodingAgentCardSettingsSnapshot", "CodingAgentCard", "AgentCard", "Agent", "Actor",
    "Causality", "ExecutionAttribution", "PolicyMetadata", "PolicyProvenance",
    "PolicySetProvenance", "Steering", "SignatureGuardrailMatch", "SignatureGuardrailResult",
    "IfcGuardrailResult", "SemanticGuardrailFinding", "SemanticGuardrailResult",
    "GuardrailResults", "ToolCall", "ShellCommand", "WebFetch", "FileOperation", "Prompt",
    "Thought", "ToolOutput", "ShellCommandOutput", "WebFetchOutput", "FileOperationResult",
    "Started", "Completed", "Failed", "Terminated", "Suspended", "Resumed", "Adjudicated",
    "SignalFocus", "SignalCategory", "SignalSeverity", "MessageType", "AgentIntent",
    "TranscriptOutcome", "Signal", "EventScanResult", "TranscriptPhase", "TranscriptDigest",
    "TranscriptScanResult", "Scanned", "Snapshot", "Event", "HarnessClient",
    "update_env_file", "admit_provider_call_id",
};

const Registration* find_registration(std::string_view name) {
  for (const Registration& r : registrations())
    if (!r.testing && name == r.name) return &r;
  return nullptr;
}

// Appends `name` to __all__ (made when missing), then sets the attribute.
void module_add(PyObject* module, PyObject* name, PyObject* value) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError{};
    clear_error();
    all = check_ref(PyList_New(0));
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw PythonError{};
  } else if (!PyList_Check(all.get())) {
    throw_type_check(all.get(), "list");
  }
  if (PyList_Append(all.get(), name) < 0) {
    clear_error();
    throw Fault("could not append __name__ to __all__");
  }
  all = Ref();
  if (PyObject_SetAttr(module, name, value) < 0) throw PythonError{};
}

}  // namespace

Ref make_object(PyObject* module, const Registration& r) {
  if (r.type) return Ref::borrow(reinterpret_cast<PyObject*>(r.type->get()));
  prepare_call(nullptr, r.call);
  Ref module_name = check_ref(PyModule_GetNameObject(module));
  return check_ref(PyCMethod_New(r.function, module, module_name.get(), nullptr));
}

namespace {

// A class or function file that names itself wrongly, or twice, must not
// slip through as a silently missing attribute.
void check_registrations() {
  const auto& all = registrations();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Registration& r = all[i];
    for (std::size_t j = 0; j < i; ++j)
      if (all[j].testing == r.testing && std::string_view(all[j].name) == r.name)
        throw Fault(std::string("name registered twice: ") + r.name);
    if (r.testing) continue;
    bool known = false;
    for (std::string_view n : kNames) known = known || n == r.name;
    if (!known) throw Fault(std::string("registered name is not in the module table: ") + r.name);
  }
}

// Its caches (asyncio lookups, the release queue, the type objects) are the
// process's, so the module lives in the main interpreter only.  The slot below
// says so, but CPython enforces it only in subinterpreters that ask for that
// check; the others are refused here.
void refuse_subinterpreter(PyObject* module) {
  if (PyInterpreterState_Get() == PyInterpreterState_Main()) return;
  PyErr_Format(PyExc_ImportError, "module %s does not support loading in subinterpreters", PyModule_GetName(module));
  throw PythonError{};
}

int exec_module(PyObject* module) {
  return guard(-1, [&] {
    if (!module) throw_pending();
    if (!PyModule_Check(module)) throw_type_check(module, "module");
    refuse_subinterpreter(module);
    check_registrations();
    for (std::string_view name : kNames) {
      const Registration* r = find_registration(name);
      if (!r) continue;
      Ref object = make_object(module, *r);
      Ref key = r->type ? required_ref(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())))
                        : check_ref(PyObject_GetAttrString(object.get(), "__name__"));
      if (!PyUnicode_Check(key.get())) throw_type_check(key.get(), "str");
      module_add(module, key.get(), object.get());
    }
    add_testing_hooks(module);
    bridge::register_exit_hook();
    return 0;
  });
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "vantrel_harness_client",
    "Python module: `vantrel_harness_client`",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace vhc::py

PyMODINIT_FUNC PyInit_vantrel_harness_client() { return PyModuleDef_Init(&vhc::py::module_def); }
