"""The lifecycle control payloads: constructors, defaults, reprs, equality,
dict forms both ways and refusals."""
import pytest

from value_checks import check_pairwise_distinct, check_refusals, check_value_class

ASSET = {"scope": "project", "kind": "instructions", "name": "notes.md", "path": "/repo/notes.md",
         "content_sha256": "h1"}


def samples(v):
    """One object per case, with its repr and its to_dict()."""
    agent = v.Agent("a1", "p")
    return [
        (v.Started(agent), 'Started(agent_id="a1")', {"agent": agent.to_dict(), "task": None}),
        (v.Started(v.Agent('a"\u0301', "p"), task="fix"), 'Started(agent_id="a\\"\\u{301}")',
         {"agent": v.Agent('a"\u0301', "p").to_dict(), "task": "fix"}),
        (v.Completed(), "Completed()", {"summary": None}),
        (v.Completed(summary="done"), 'Completed(summary="done")', {"summary": "done"}),
        (v.Completed(summary=""), 'Completed(summary="")', {"summary": ""}),
        (v.Failed("boom\n"), 'Failed(reason="boom\\n")', {"reason": "boom\n"}),
        (v.Terminated("timeout", "operator"), 'Terminated(reason="timeout", terminated_by="operator")',
         {"reason": "timeout", "terminated_by": "operator"}),
        (v.Suspended("quota"), 'Suspended(reason="quota")', {"reason": "quota"}),
        (v.Resumed("ops"), 'Resumed(resumed_by="ops")', {"resumed_by": "ops"}),
    ]


def test_repr_dict_and_round_trip(vhc):
    for obj, shown, as_dict in samples(vhc):
        check_value_class(obj, shown, as_dict)


def test_equality_by_class_and_fields(vhc):
    check_pairwise_distinct([o for o, _, _ in samples(vhc)])
    assert vhc.Failed("x") != vhc.Suspended("x")
    assert vhc.Failed("x").to_dict() == vhc.Suspended("x").to_dict()
    assert vhc.Failed("\u00e9") != vhc.Failed("e\u0301")
    assert vhc.Terminated("a", "b") != vhc.Terminated("a", "c")
    assert vhc.Started(vhc.Agent("a", "p"), task="t") != vhc.Started(vhc.Agent("a", "p"))
    assert vhc.Started(vhc.Agent("a", "p")) != vhc.Started(vhc.Agent("a", "q"))
    assert vhc.Resumed("ops") != "ops" and vhc.Resumed("ops").__eq__("ops") is NotImplemented
    with pytest.raises(TypeError):
        vhc.Failed("a") < vhc.Failed("b")


def test_same_shape_reads_as_either_class(vhc):
    s = vhc.Suspended.from_dict(vhc.Failed("x").to_dict())
    assert type(s) is vhc.Suspended and s.reason == "x"
    assert vhc.Completed.from_dict({}).summary is None
    assert vhc.Completed.from_dict({"summary": None, "other": 1}) == vhc.Completed()
    assert vhc.Terminated.from_dict(["r", "by"]) == vhc.Terminated("r", "by")


def test_started_holds_its_own_agent(vhc):
    agent = vhc.Agent("a1", "p", platform="cli")
    s = vhc.Started(agent, task="t")
    first, second = s.agent, s.agent
    assert first == agent == second and first is not second and first is not agent
    assert s.task == "t" and vhc.Started(agent).task is None
    long = "x" * 500
    for obj in (vhc.Failed(long), vhc.Suspended(long), vhc.Terminated(long, long)):
        assert repr(obj).count(long) == (2 if isinstance(obj, vhc.Terminated) else 1)


def test_started_strips_inline_asset_content(vhc):
    asset = vhc.CodingAgentCardAsset.from_dict({**ASSET, "content": "# notes", "content_size_bytes": 7})
    card = vhc.CodingAgentCard(metadata=vhc.AgentCardMetadata(schema_version="1", hook_version="2"),
                               workspace_root="/repo", execution_mode="interactive",
                               capabilities=vhc.CodingAgentCardCapabilities(), assets=[asset])
    s = vhc.Started(vhc.Agent("a", "p", card=vhc.AgentCard.coding(card)))
    written = s.to_dict()["agent"]["card"]["CodingAgentCard"]["assets"]
    assert written == [ASSET]
    # What to_dict drops is gone for good: the value read back differs.
    assert vhc.Started.from_dict(s.to_dict()) != s


def test_signatures_and_docs(vhc):
    table = [
        (vhc.Started, "(agent, *, task=None)", "Agent started."),
        (vhc.Completed, "(*, summary=None)", "Agent completed successfully."),
        (vhc.Failed, "(reason)", "Agent failed."),
        (vhc.Terminated, "(reason, terminated_by)", "Agent terminated externally."),
        (vhc.Suspended, "(reason)", "Agent suspended."),
        (vhc.Resumed, "(resumed_by)", "Agent resumed."),
    ]
    for cls, sig, doc in table:
        assert cls.__text_signature__ == sig and cls.__doc__ == doc
        assert cls.to_dict.__text_signature__ == "($self)" and cls.from_dict.__text_signature__ == "(data)"


def refusals(v):
    agent = v.Agent("a1", "p")
    return [
        (lambda: v.Started({"id": "a1"}), TypeError, "argument 'agent': 'dict' object is not an instance of 'Agent'"),
        (lambda: v.Started(None), TypeError, "argument 'agent': 'None' is not an instance of 'Agent'"),
        (lambda: v.Started(agent, task=3), TypeError, "argument 'task': 'int' object is not an instance of 'str'"),
        (lambda: v.Started(agent, "t"), TypeError, "Started.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: v.Completed("done"), TypeError, "Completed.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: v.Failed(None), TypeError, "argument 'reason': 'None' is not an instance of 'str'"),
        (lambda: v.Failed(), TypeError, "Failed.__new__() missing 1 required positional argument: 'reason'"),
        (lambda: v.Terminated("r", b"x"), TypeError,
         "argument 'terminated_by': 'bytes' object is not an instance of 'str'"),
        (lambda: v.Resumed(by="x"), TypeError, "Resumed.__new__() got an unexpected keyword argument 'by'"),
        (lambda: v.Failed.from_dict({}), ValueError, "missing field `reason`"),
        (lambda: v.Terminated.from_dict({"reason": "r"}), ValueError, "missing field `terminated_by`"),
        (lambda: v.Terminated.from_dict(["r"]), ValueError, "invalid length 1, expected struct Terminated with 2 elements"),
        (lambda: v.Resumed.from_dict("ops"), ValueError, 'invalid type: string "ops", expected struct Resumed'),
        (lambda: v.Completed.from_dict({"summary": 1}), ValueError, "invalid type: integer `1`, expected a string"),
        (lambda: v.Started.from_dict({"task": "t"}), ValueError, "missing field `agent`"),
        (lambda: v.Started.from_dict({"agent": None}), ValueError, "invalid type: null, expected struct Agent"),
        (lambda: v.Failed.from_dict({1: "x"}), TypeError, "'int' object is not an instance of 'str'"),
    ]


def test_refusals(vhc):
    check_refusals(refusals(vhc))
