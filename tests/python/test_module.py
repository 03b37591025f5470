import ctypes
import importlib
import importlib.util
import json
import sys

import pytest

from client_support import child_env, harness_server, run_python

NAMES = [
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
]
FUNCTIONS = {"update_env_file", "admit_provider_call_id"}


def test_all_follows_the_registration_table(vhc):
    assert len(NAMES) == 65
    assert vhc.__all__ == NAMES
    for name in NAMES:
        obj = getattr(vhc, name)
        if name in FUNCTIONS:
            assert obj.__module__ == "vantrel_harness_client"
            assert obj.__self__ is vhc
        else:
            assert obj.__module__ == "builtins"
            assert obj.__name__ == obj.__qualname__ == name
            assert repr(obj) == f"<class 'builtins.{name}'>"
    assert "_testing" not in vhc.__all__


def test_signatures_and_docstrings(vhc, hooks):
    assert vhc.Decision.__text_signature__ == "(value)"
    assert vhc.Decision.__doc__ == "Policy evaluation decision."
    assert hooks.Opaque.__text_signature__ is None
    assert hooks.Opaque.__doc__ == "A class without constructor, comparison or methods."
    assert hooks.Sample.to_dict.__text_signature__ == "($self)"
    assert hooks.Sample.from_dict.__text_signature__ == "(data)"
    assert hooks.Sample.blank.__doc__ == "An empty sample."
    assert hooks.Sample.kind.__doc__ == '"flagged" or "plain".'
    assert hooks.Sample.name.__doc__ is None
    # Module functions are bound to the module, like the two public ones.
    assert hooks.quoted.__self__ is vhc
    assert hooks.quoted.__module__ == "vantrel_harness_client"
    assert hooks.quoted.__text_signature__ == "(text)"


def test_class_objects_and_instances(vhc, hooks):
    with pytest.raises(TypeError, match="cannot create 'builtins.Opaque' instances"):
        hooks.Opaque()
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (vhc.Decision,), {})
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (hooks.Sample,), {})
    s = hooks.Sample("n", vhc.Decision.ALLOW)
    for action in (lambda: setattr(s, "name", "x"), lambda: delattr(s, "name"),
                   lambda: setattr(s, "extra", 1)):
        with pytest.raises(AttributeError):
            action()
    assert s.name == "n"
    # The class objects themselves stay open.
    hooks.Sample.extra_attribute = 1
    del hooks.Sample.extra_attribute


def _fresh_module():
    spec = importlib.util.find_spec("vantrel_harness_client")
    return spec, importlib.util.module_from_spec(spec)


def test_reimport_keeps_the_class_objects(vhc):
    try:
        del sys.modules["vantrel_harness_client"]
        again = importlib.import_module("vantrel_harness_client")
        assert again is not vhc
        assert again.Decision is vhc.Decision
        assert again.Decision.ALLOW is vhc.Decision.ALLOW
        assert again.__all__ == vhc.__all__
    finally:
        sys.modules["vantrel_harness_client"] = vhc


def test_existing_all_is_extended_or_refused(vhc):
    spec, module = _fresh_module()
    module.__all__ = ["before"]
    spec.loader.exec_module(module)
    assert module.__all__ == ["before"] + vhc.__all__

    spec, module = _fresh_module()
    module.__all__ = ("before",)
    with pytest.raises(TypeError, match=r"^'tuple' object is not an instance of 'list'$"):
        spec.loader.exec_module(module)
    assert not hasattr(module, "Decision")


SUBINTERPRETERS = r"""
import asyncio, json, os
import _testcapi, _xxsubinterpreters as interpreters
import vantrel_harness_client as vhc
from client_support import envelope

TRY_IMPORT = '''
import json
try:
    import vantrel_harness_client
    outcome = "imported"
except ImportError as e:
    outcome = str(e)
with open(OUT, "a") as f:
    f.write(json.dumps(outcome) + "\\n")
'''
code = TRY_IMPORT.replace("OUT", repr(os.environ["OUT"]))
for isolated in (False, True):
    interp = interpreters.create(isolated=isolated)
    interpreters.run_string(interp, code)
    interpreters.destroy(interp)
_testcapi.run_in_subinterp(code)

async def main():
    client = vhc.HarnessClient(os.environ["ENDPOINT"], "tok")
    return (await client.adjudicate(envelope())).decision
print(asyncio.run(main()))
"""


def test_subinterpreters_refuse_the_import(tmp_path):
    """The module's caches belong to the process: any subinterpreter gets a
    clean ImportError, and the main interpreter goes on as before."""
    out = tmp_path / "outcomes"
    with harness_server() as endpoint:
        done = run_python(SUBINTERPRETERS, child_env(tmp_path, ENDPOINT=endpoint, OUT=str(out)))
    assert done.returncode == 0, done.stderr
    assert done.stdout == "allow\n"
    refused = "module vantrel_harness_client does not support loading in subinterpreters"
    assert [json.loads(line) for line in out.read_text().splitlines()] == [refused] * 3


class _ModuleDefSlot(ctypes.Structure):
    _fields_ = [("slot", ctypes.c_int), ("value", ctypes.c_void_p)]


class _ModuleDef(ctypes.Structure):
    _fields_ = [("ob_refcnt", ctypes.c_ssize_t), ("ob_type", ctypes.c_void_p), ("m_init", ctypes.c_void_p),
                ("m_index", ctypes.c_ssize_t), ("m_copy", ctypes.c_void_p), ("m_name", ctypes.c_char_p),
                ("m_doc", ctypes.c_char_p), ("m_size", ctypes.c_ssize_t), ("m_methods", ctypes.c_void_p),
                ("m_slots", ctypes.POINTER(_ModuleDefSlot))]


def _exec_slot(vhc):
    """The module's execution slot, called the way the interpreter would."""
    init = ctypes.PyDLL(vhc.__file__).PyInit_vantrel_harness_client
    init.restype = ctypes.POINTER(_ModuleDef)
    definition = init().contents
    assert definition.m_name == b"vantrel_harness_client"
    slots, count = definition.m_slots, 0
    while slots[count].slot != 0:  # the {0, NULL} end
        count += 1
    exec_slots = [slots[i].value for i in range(count) if slots[i].slot == 2]  # Py_mod_exec
    assert len(exec_slots) == 1
    return ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(exec_slots[0])


def test_exec_slot_checks_its_argument(vhc):
    exec_slot = _exec_slot(vhc)
    # No module and no pending exception: the interpreter's own complaint,
    # not an internal fault.
    with pytest.raises(SystemError) as info:
        exec_slot(ctypes.py_object())
    assert type(info.value) is SystemError
    assert str(info.value) == "attempted to fetch exception but none was set"
    with pytest.raises(TypeError, match=r"^'int' object is not an instance of 'module'$"):
        exec_slot(5)
