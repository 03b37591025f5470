"""Payload classes and the envelope's attribution classes: constructors,
defaults, reprs, dict forms, refusals."""
import re

import pytest

from value_checks import check_pairwise_distinct, check_refusals, check_value_class

UUID = r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"


def samples(v):
    """One object of every class here, with its repr and its to_dict()."""
    return [
        (v.ToolCall("Bash", {"command": "ls", "n": 1.5}, call_id="c1"), 'ToolCall(tool="Bash", call_id="c1")',
         {"call_id": "c1", "tool": "Bash", "arguments": {"command": "ls", "n": 1.5}}),
        (v.ShellCommand("ls -la", call_id="c2"), 'ShellCommand(command="ls -la")',
         {"call_id": "c2", "command": "ls -la", "working_dir": None}),
        (v.WebFetch("/docs", "summarise", call_id="c3"), 'WebFetch(url="/docs")',
         {"call_id": "c3", "url": "/docs", "prompt": "summarise"}),
        (v.FileOperation(v.FileOpType.READ, "f", call_id="c4"), 'FileOperation(operation=FileOpType.READ, path="f")',
         {"call_id": "c4", "operation": "Read", "path": "f"}),
        (v.FileOperation(v.FileOpType("edit"), "f", content="b", old_content="a", call_id="c"),
         'FileOperation(operation=FileOpType.EDIT, path="f")',
         {"call_id": "c", "operation": "Edit", "path": "f", "content": "b", "old_content": "a"}),
        (v.Prompt.system("x"), 'Prompt(role=PromptRole.SYSTEM, content="x")', {"content": "x", "role": "System"}),
        (v.Prompt("hi", v.PromptRole("assistant")), 'Prompt(role=PromptRole.ASSISTANT, content="hi")',
         {"content": "hi", "role": "Assistant"}),
        (v.Thought("t"), 'Thought(thought="t")', {"thought": "t"}),
        (v.ToolOutput.from_error("c1", "boom"), 'ToolOutput(call_id="c1", success=false)',
         {"call_id": "c1", "success": False, "output": None, "error": "boom"}),
        (v.ToolOutput.from_success("c1", {"rows": [1, 2]}), 'ToolOutput(call_id="c1", success=true)',
         {"call_id": "c1", "success": True, "output": {"rows": [1, 2]}, "error": None}),
        (v.ShellCommandOutput("c1", -1, "", "e"), 'ShellCommandOutput(call_id="c1", exit_code=-1)',
         {"call_id": "c1", "exit_code": -1, "stdout": "", "stderr": "e"}),
        (v.WebFetchOutput("c1", "/x", 404, ""), 'WebFetchOutput(url="/x", code=404)',
         {"call_id": "c1", "url": "/x", "code": 404, "result": ""}),
        (v.FileOperationResult.from_success("c1"), 'FileOperationResult(call_id="c1", success=true)',
         {"call_id": "c1", "success": True, "content": None, "error": None}),
        (v.FileOperationResult.from_error("c1", "denied"), 'FileOperationResult(call_id="c1", success=false)',
         {"call_id": "c1", "success": False, "content": None, "error": "denied"}),
        (v.Snapshot(working_dir="/repo", open_files=("a.py",), variables={"n": 1}, snapshot_id="s"),
         'Snapshot(working_dir=Some("/repo"), git_branch=None)',
         {"snapshot_id": "s", "working_dir": "/repo", "open_files": ["a.py"], "git_branch": None, "variables": {"n": 1}}),
        (v.Actor.policy("p"), 'Actor(id="p", actor_type=ActorType.POLICY)', {"id": "p", "actor_type": "Policy"}),
        (v.Causality(correlation_id="c", parent_id="p"), 'Causality(correlation_id="c")',
         {"correlation_id": "c", "causation_id": None, "parent_id": "p"}),
        (v.ExecutionAttribution(agent_name="w", agent_path=("root", "w")),
         'ExecutionAttribution(agent_name="w", agent_path=["root", "w"])', {"agent_name": "w", "agent_path": ["root", "w"]}),
        (v.ExecutionAttribution(agent_name="a"), 'ExecutionAttribution(agent_name="a", agent_path=[])', {"agent_name": "a"}),
    ]


def test_repr_dict_and_round_trip(vhc):
    for obj, shown, as_dict in samples(vhc):
        check_value_class(obj, shown, as_dict)


def test_classes_never_equal_across_types(vhc):
    check_pairwise_distinct([o for o, _, _ in samples(vhc)])
    assert vhc.Thought("a") != "a" and vhc.Thought("a").__eq__("a") is NotImplemented
    with pytest.raises(TypeError):
        vhc.Thought("a") < vhc.Thought("b")


def test_generated_ids(vhc):
    ids = [
        vhc.ToolCall("Bash", {}).call_id, vhc.ShellCommand("ls").call_id, vhc.WebFetch("u", "p").call_id,
        vhc.FileOperation(vhc.FileOpType.READ, "f").call_id, vhc.FileOperation.read("f").call_id,
        vhc.FileOperation.delete("f").call_id,
    ]
    for i in ids:
        assert re.fullmatch("call-" + UUID, i)
    assert len(set(ids)) == len(ids)
    assert re.fullmatch("snap-" + UUID, vhc.Snapshot().snapshot_id)
    assert re.fullmatch("corr-" + UUID, vhc.Causality().correlation_id)
    assert vhc.Snapshot() != vhc.Snapshot()
    # A given id, even empty, is kept.
    assert vhc.ToolCall("t", {}, call_id="").call_id == ""
    assert vhc.Snapshot(snapshot_id="").snapshot_id == ""
    assert vhc.Causality(correlation_id="").correlation_id == ""
    assert vhc.Causality(correlation_id="c", causation_id=None) == vhc.Causality(correlation_id="c")


NO_RANDOM_BYTES = ("PanicException", "could not retrieve random bytes for uuid: Input/output error (os error 5)")


def test_a_given_id_does_not_spare_the_random_draw(without_entropy):
    # These constructors draw their identifier's random bytes on every call
    # and only then keep the caller's; FileOperation draws only when it has
    # to make one.
    drawing = ['ToolCall("t", {}, call_id="x")', 'ShellCommand("ls", call_id="x")', 'WebFetch("u", "p", call_id="x")',
               'Snapshot(snapshot_id="s")', 'Causality(correlation_id="c")', 'ToolCall("t", {})',
               'FileOperation(FileOpType.READ, "f")', 'FileOperation.read("f")',
               # a snapshot reads its variables only after the draw
               'Snapshot(variables={1: 2}, snapshot_id="s")']
    outcomes = without_entropy(*drawing, 'FileOperation(FileOpType.READ, "f", call_id="x").call_id',
                               'ToolCall("t", 2**64)', 'Snapshot(variables=[("a", 1)])')
    assert outcomes == [NO_RANDOM_BYTES] * len(drawing) + [
        ("ok", "x"),
        # The arguments are extracted and converted before anything is drawn.
        ("ValueError", "integer out of range for JSON number: 18446744073709551616 is outside signed or "
                       "unsigned 64-bit range"),
        ("TypeError", "argument 'variables': 'list' object is not an instance of 'dict'")]


def test_static_constructors(vhc):
    F = vhc.FileOperation
    w, e = F.write("f", "x"), F.edit("f", "a", "b")
    assert (w.operation, w.content, w.old_content) == (vhc.FileOpType.WRITE, "x", None)
    assert (e.operation, e.content, e.old_content) == (vhc.FileOpType.EDIT, "b", "a")
    assert F.read("a").operation is vhc.FileOpType.READ and F.delete("a").content is None
    assert vhc.Prompt.user("hi").role is vhc.PromptRole.USER
    assert [vhc.Actor.human("u").actor_type, vhc.Actor.agent("u").actor_type, vhc.Actor.system("u").actor_type] == [
        vhc.ActorType.HUMAN, vhc.ActorType.AGENT, vhc.ActorType.SYSTEM]
    assert vhc.Actor("u", vhc.ActorType("human")) == vhc.Actor.human("u")
    assert type(vhc.Actor.human("u").human("v")) is vhc.Actor
    t = vhc.ToolOutput("c1", True, None)
    assert t.output is None and t.error is None
    assert vhc.FileOperationResult("c1", True, content="text", error="late") != vhc.FileOperationResult.from_success("c1")


def test_getters_return_copies(vhc):
    args = {"a": [1, 2]}
    call = vhc.ToolCall("t", args)
    got = call.arguments
    got["a"].append(3)
    assert call.arguments == args and call.arguments is not call.arguments
    snap = vhc.Snapshot(open_files=["a"], variables={"k": {"x": 1}})
    snap.open_files.append("b")
    snap.variables["k"]["x"] = 2
    assert snap.open_files == ["a"] and snap.variables == {"k": {"x": 1}}
    ex = vhc.ExecutionAttribution(agent_name="a", agent_path=["p"])
    ex.agent_path.append("q")
    assert ex.agent_path == ["p"]
    with pytest.raises(AttributeError):
        call.call_id = "x"
    with pytest.raises(AttributeError):
        call.extra = 1


def test_json_content_is_exact(vhc):
    T = vhc.ToolCall
    assert T("t", {"a": 1, "b": 2}, call_id="c") == T("t", {"b": 2, "a": 1}, call_id="c")
    assert T("t", {"a": 1}, call_id="c") != T("t", {"a": 1.0}, call_id="c")
    assert T("t", [1, 2], call_id="c") != T("t", [2, 1], call_id="c")
    assert T("t", None).arguments is None and T("t", None).to_dict()["arguments"] is None
    assert T("t", 2**64 - 1).arguments == 2**64 - 1
    assert T("t", (1, "a")).arguments == [1, "a"]
    assert vhc.Snapshot(variables={"t": (1, 2), "n": float("nan"), "b": True}).variables == {
        "t": [1, 2], "n": "nan", "b": True}
    a = vhc.Snapshot(variables={"x": 1, "y": 2}, snapshot_id="s")
    assert a == vhc.Snapshot(variables={"y": 2, "x": 1}, snapshot_id="s")


def test_truncated_reprs(vhc):
    assert repr(vhc.ShellCommand("x" * 60)) == f'ShellCommand(command="{"x" * 60}")'
    assert repr(vhc.ShellCommand("x" * 61)) == f'ShellCommand(command="{"x" * 60}...")'
    assert repr(vhc.Thought("e\u0301" * 51)) == 'Thought(thought="' + "e\\u{301}" * 50 + '...")'
    assert repr(vhc.Prompt.user("\U0001F1EB\U0001F1F7" * 50)) == (
        'Prompt(role=PromptRole.USER, content="' + "\U0001F1EB\U0001F1F7" * 50 + '")')
    long = "r" * 300
    assert repr(vhc.WebFetch(long, "p")) == f'WebFetch(url="{long}")'


def refusals(v):
    F, big = v.FileOpType, 2**64
    return [
        (lambda: v.ToolCall(1, {}), TypeError, "argument 'tool': 'int' object is not an instance of 'str'"),
        (lambda: v.ToolCall("t", {"n": big}, call_id=5), TypeError,
         "argument 'call_id': 'int' object is not an instance of 'str'"),
        (lambda: v.ToolCall("t", {"n": big}), ValueError,
         "integer out of range for JSON number: 18446744073709551616 is outside signed or unsigned 64-bit range"),
        (lambda: v.FileOperation("read", "f"), TypeError,
         "argument 'operation': 'str' object is not an instance of 'FileOpType'"),
        (lambda: v.Prompt("hi", "user"), TypeError, "argument 'role': 'str' object is not an instance of 'PromptRole'"),
        (lambda: v.ToolOutput("c1", 1, None), TypeError, "argument 'success': 'int' object is not an instance of 'bool'"),
        (lambda: v.ToolOutput.from_success("c1", {1: 2}), TypeError, "'int' object is not an instance of 'str'"),
        (lambda: v.ShellCommandOutput("c", 2**31, "", ""), OverflowError, "out of range integral type conversion attempted"),
        (lambda: v.WebFetchOutput("c", "u", 1.5, ""), TypeError, None),
        (lambda: v.Actor("u", "human"), TypeError, "argument 'actor_type': 'str' object is not an instance of 'ActorType'"),
        (lambda: v.Causality("c"), TypeError, None),
        (lambda: v.ExecutionAttribution(agent_name="a", agent_path="a/b"), TypeError, None),
        (lambda: v.Snapshot(variables={1: 2}), TypeError, "'int' object is not an instance of 'str'"),
        (lambda: v.Snapshot(variables=[("a", 1)]), TypeError, "argument 'variables': 'list' object is not an instance of 'dict'"),
        # every argument is extracted before the variables are read
        (lambda: v.Snapshot(variables={1: 2}, snapshot_id=5), TypeError,
         "argument 'snapshot_id': 'int' object is not an instance of 'str'"),
        (lambda: v.Snapshot(open_files="abc"), TypeError, None),
        # from_dict applies no constructor rule and reads JSON names only
        (lambda: v.ToolCall.from_dict({"tool": "t", "arguments": {}}), ValueError, "missing field `call_id`"),
        (lambda: v.Prompt.from_dict({"content": "hi", "role": "user"}), ValueError,
         "unknown variant `user`, expected one of `User`, `System`, `Assistant`"),
        (lambda: v.Actor.from_dict({"id": "p", "actor_type": "policy"}), ValueError,
         "unknown variant `policy`, expected one of `Human`, `Agent`, `System`, `Policy`"),
        (lambda: v.Causality.from_dict({}), ValueError, "missing field `correlation_id`"),
        (lambda: v.WebFetchOutput.from_dict({"call_id": "c", "url": "u", "code": 1.5, "result": ""}), ValueError,
         "invalid type: floating point `1.5`, expected i32"),
        (lambda: v.Snapshot.from_dict({"snapshot_id": "s", "variables": {}}), ValueError, "missing field `open_files`"),
        (lambda: v.Thought.from_dict({1: "x"}), TypeError, "'int' object is not an instance of 'str'"),
    ]


def test_refusals(vhc):
    check_refusals(refusals(vhc))


def test_boundaries_of_the_fields(vhc):
    assert vhc.ShellCommandOutput("c", -2**31, "", "").exit_code == -2**31
    assert vhc.ShellCommandOutput("c", True, "", "").exit_code == 1
    assert vhc.Causality.from_dict({"correlation_id": "c"}).parent_id is None
    assert vhc.ExecutionAttribution.from_dict({"agent_name": "a"}) == vhc.ExecutionAttribution(agent_name="a")
    assert vhc.ShellCommand("ls").working_dir is None
