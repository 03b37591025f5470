import importlib
import importlib.util
import sys

import pytest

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
