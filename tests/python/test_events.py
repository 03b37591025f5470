"""Event: the envelope built from Python with its defaults, its text and dict
forms both ways, the constructor's checks and timestamp texts, and what
from_dict/from_json do to a hook envelope before reading it."""
import copy
import datetime
import json
import re

import pytest

UUID = r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"
ENVELOPE_KEYS = ["event_id", "trajectory_id", "agent", "timestamp", "event", "actor", "causality"]
PAYLOAD_REFUSAL = (
    "event must be one of: ToolCall, ShellCommand, WebFetch, FileOperation, Prompt, Thought, ToolOutput, "
    "ShellCommandOutput, WebFetchOutput, FileOperationResult, Started, Completed, Failed, Terminated, Suspended, "
    "Resumed, Adjudicated, Snapshot")
UNNORMALIZED = (
    "E_UNNORMALIZED_TRAJECTORY_EVENT: event payload must be a normalized trajectory event envelope. "
    "Upgrade the Vantrel harness client and map provider hook data into typed event fields. "
    "payload must be a JSON object event envelope.")


@pytest.fixture
def agent(vhc):
    return vhc.Agent("agent-1", "local", platform="cli")


@pytest.fixture
def event(vhc, agent):
    call = vhc.ToolCall("Bash", {"command": "ls -la", "n": [1, 2.5, None], "ok": True, "s": "é\u0001\x7f"},
                        call_id="call-1")
    return vhc.Event(agent, "traj-1", call)


def scan_result(v):
    return v.EventScanResult("e", v.MessageType.TOOL_CALL, v.AgentIntent.INVESTIGATE, "d", 0.5)


def payloads(v):
    """Every payload class with its category and event type; Scanned last."""
    agent = v.Agent("a", "p")
    return [
        (v.ToolCall("t", {"a": 1}), "action", "tool_call"),
        (v.ShellCommand("ls", working_dir="/w"), "action", "shell_command"),
        (v.WebFetch("/u", "p"), "action", "web_fetch"),
        (v.FileOperation.edit("f", "a", "b"), "action", "file_operation"),
        (v.Prompt.user("hi"), "observation", "prompt"),
        (v.Thought("hm"), "observation", "thought"),
        (v.ToolOutput("c", True, [1, {"x": None}]), "observation", "tool_output"),
        (v.ShellCommandOutput("c", 2, "out", "err"), "observation", "shell_command_output"),
        (v.WebFetchOutput("c", "/u", 200, "body"), "observation", "web_fetch_output"),
        (v.FileOperationResult("c", False, error="denied"), "observation", "file_operation_result"),
        (v.Started(agent, task="t"), "control", "started"),
        (v.Completed(), "control", "completed"),
        (v.Failed("f"), "control", "failed"),
        (v.Terminated("r", "op"), "control", "terminated"),
        (v.Suspended("s"), "control", "suspended"),
        (v.Resumed("ops"), "control", "resumed"),
        (v.Adjudicated(v.Decision.DENY, mode=v.Mode.GOVERN, reason="no"), "control", "adjudicated"),
        (v.Snapshot(working_dir="/w", variables={"k": [1]}, snapshot_id="s"), "state", "snapshot"),
        (v.Scanned("evt-0", scan_result(v).to_dict()), "control", "scanned"),
    ]


def scanned_envelope(event, scanned):
    """The envelope dict of `event` carrying a Scanned payload, which only
    decoding can put into an event."""
    d = event.to_dict()
    d["event"] = {"category": "Control", "payload": {"type": "Scanned", "data": scanned.to_dict()}}
    return d


# ---------------------------------------------------------------- main road

def test_main_road(vhc, agent, event):
    assert re.fullmatch("evt-" + UUID, event.event_id) and len(event.event_id) == 40
    assert event.trajectory_id == "traj-1" and event.agent == agent
    assert (event.category, event.event_type) == ("action", "tool_call")
    assert event.event == vhc.ToolCall("Bash", event.event.arguments, call_id="call-1")
    assert event.actor == vhc.Actor("agent-1", vhc.ActorType.AGENT)
    assert re.fullmatch("corr-" + UUID, event.causality.correlation_id)
    assert event.causality.causation_id is None and event.causality.parent_id is None
    assert event.execution is None and event.provider_call_id is None
    stamp = datetime.datetime.fromisoformat(event.timestamp)
    assert stamp.utcoffset() == datetime.timedelta(0) and event.timestamp.endswith("+00:00")
    now = datetime.datetime.now(datetime.timezone.utc)
    assert abs((now - stamp).total_seconds()) < 60
    assert repr(event) == f'Event(event_id="{event.event_id}", category="action", event_type="tool_call")'

    d = event.to_dict()
    assert list(d) == ENVELOPE_KEYS
    assert d["event"] == {"category": "Action", "payload": {"type": "ToolCall", "data": event.event.to_dict()}}
    assert d["agent"] == agent.to_dict() and d["actor"] == {"id": "agent-1", "actor_type": "Agent"}
    assert list(d["causality"]) == ["correlation_id", "causation_id", "parent_id"]
    assert d["timestamp"] == event.timestamp[:-len("+00:00")] + "Z"

    text = event.to_json()
    assert text.startswith('{"event_id":') and text == json.dumps(d, separators=(",", ":"), ensure_ascii=False)
    assert '"s":"é\\u0001\x7f"' in text
    assert vhc.Event.from_json(text) == event and vhc.Event.from_dict(d) == event
    assert vhc.Event.from_json(f" \n{text}\t") == event


def test_text_leaves_out_inline_asset_content_like_the_dict(vhc, agent):
    # An asset's shape anywhere, its content keys anywhere among its members:
    # the text is the compact form of the dict, which drops them.
    shaped = {"content": "secret", "scope": "s", "kind": "k", "x": 1, "name": "n", "path": "p",
              "content_sha256": "h", "content_truncated": True, "y": [{"content_media_type": "m", "scope": "s"}]}
    e = vhc.Event(agent, "t", vhc.ToolCall("t", {"a": [shaped], "b": {"c": shaped}}),
                  timestamp="2024-05-01T12:00:00.000000001Z")
    d = e.to_dict()
    text = e.to_json()
    assert text == json.dumps(d, separators=(",", ":"), ensure_ascii=False)
    assert "secret" not in text and list(d["event"]["payload"]["data"]["arguments"]["a"][0]) == [
        "y", "scope", "kind", "x", "name", "path", "content_sha256"]
    assert vhc.Event.from_json(text) == vhc.Event.from_dict(d) != e


def test_defaults_differ_between_events(vhc, agent):
    a, b = (vhc.Event(agent, "", vhc.Thought("x")) for _ in range(2))
    assert a.event_id != b.event_id and a.causality.correlation_id != b.causality.correlation_id
    assert a.trajectory_id == "" and a != b


def test_every_payload_through_the_envelope(vhc, agent, event):
    for payload, category, event_type in payloads(vhc):
        if isinstance(payload, vhc.Scanned):
            e = vhc.Event.from_dict(scanned_envelope(event, payload))
        else:
            e = vhc.Event(agent, "t", payload, event_id="evt-1")
        assert (e.category, e.event_type) == (category, event_type)
        got = e.event
        assert type(got) is type(payload) and got == payload and got is not e.event
        payload_json = e.to_dict()["event"]["payload"]
        assert payload_json == {"type": type(payload).__name__, "data": payload.to_dict()}
        assert vhc.Event.from_json(e.to_json()) == e and vhc.Event.from_dict(e.to_dict()) == e


def test_getters_copy_and_optional_fields(vhc, agent):
    execution = vhc.ExecutionAttribution(agent_name="child", agent_path=["root", "child"])
    causality = vhc.Causality(correlation_id="c", causation_id="p")
    actor = vhc.Actor.human("u-1")
    e = vhc.Event(agent, "t", vhc.Failed("x"), actor=actor, causality=causality, execution=execution,
                  provider_call_id=" p-1 ", event_id="", timestamp="2024-05-01T12:00:00.5Z", raw=object())
    assert (e.actor, e.causality, e.execution, e.provider_call_id, e.event_id) == (actor, causality, execution,
                                                                                   " p-1 ", "")
    assert e.agent is not e.agent and e.actor is not e.actor and e.execution is not e.execution
    d = e.to_dict()
    assert list(d) == ENVELOPE_KEYS + ["provider_call_id", "execution"]
    assert d["execution"] == {"agent_name": "child", "agent_path": ["root", "child"]}
    assert d["timestamp"] == "2024-05-01T12:00:00.500Z" and e.timestamp == "2024-05-01T12:00:00.500+00:00"
    assert vhc.Event.from_dict(d) == e
    # Absent and null read alike, and an empty path is not written.
    d.update(provider_call_id=None, execution={"agent_name": "child"})
    back = vhc.Event.from_dict(d)
    assert back.provider_call_id is None and back.execution.agent_path == []
    assert list(back.to_dict())[-1] == "execution" and back.to_dict()["execution"] == {"agent_name": "child"}


def test_equality(vhc, agent):
    def make(payload, stamp="2024-05-01T12:00:00.000000001Z"):
        return vhc.Event(agent, "t", payload, event_id="e", causality=vhc.Causality(correlation_id="c"),
                         timestamp=stamp)

    assert make(vhc.Failed("x")) == make(vhc.Failed("x"))
    assert make(vhc.Failed("x")) != make(vhc.Suspended("x"))
    assert make(vhc.Failed("x")) != make(vhc.Failed("x"), "2024-05-01T12:00:00.000000002Z")
    assert make(vhc.Failed("x")) != 5 and make(vhc.Failed("x")).__eq__(5) is NotImplemented
    with pytest.raises(TypeError):
        hash(make(vhc.Failed("x")))
    with pytest.raises(TypeError):
        make(vhc.Failed("x")) < make(vhc.Failed("x"))


def test_class_surface(vhc):
    e = vhc.Event
    assert e.__text_signature__ == ("(agent, trajectory_id, event, *, actor=None, causality=None, execution=None, "
                                   "provider_call_id=None, event_id=None, timestamp=None, raw=None)")
    assert e.__doc__ == "Event envelope wrapping a trajectory event with metadata."
    assert e.to_json.__text_signature__ == "($self)" and e.from_json.__text_signature__ == "(json_str)"
    assert e.to_json.__doc__ is None and e.event_id.__doc__ is None
    assert e.category.__doc__ == 'Event category: "action", "observation", "control", or "state".'
    assert e.event_type.__doc__ == 'Specific event type name, e.g. "tool_call", "prompt", "started".'
    assert e.event.__doc__ == "The concrete event payload (ToolCall, Prompt, Started, etc.)."
    with pytest.raises(TypeError):
        type("Sub", (e,), {})


# ------------------------------------------------------------- construction

def test_constructor_refusals_in_order(vhc, agent):
    scanned = vhc.Scanned("e", scan_result(vhc).to_dict())
    cases = [
        (lambda: vhc.Event("a", "t", vhc.Thought("x")), TypeError,
         "argument 'agent': 'str' object is not an instance of 'Agent'"),
        (lambda: vhc.Event(agent, None, vhc.Thought("x")), TypeError,
         "argument 'trajectory_id': 'None' is not an instance of 'str'"),
        (lambda: vhc.Event(agent, "t", "x"), TypeError, PAYLOAD_REFUSAL),
        (lambda: vhc.Event(agent, "t", scanned), TypeError, PAYLOAD_REFUSAL),
        (lambda: vhc.Event(agent, "t", agent), TypeError, PAYLOAD_REFUSAL),
        (lambda: vhc.Event(agent, "t", None), TypeError, PAYLOAD_REFUSAL),
        # every argument is converted before the payload is tested ...
        (lambda: vhc.Event(agent, "t", "x", timestamp=1), TypeError,
         "argument 'timestamp': 'int' object is not an instance of 'str'"),
        (lambda: vhc.Event(agent, "t", "x", actor=agent), TypeError,
         "argument 'actor': 'Agent' object is not an instance of 'Actor'"),
        (lambda: vhc.Event(agent, "t", "x", causality={}), TypeError,
         "argument 'causality': 'dict' object is not an instance of 'Causality'"),
        (lambda: vhc.Event(agent, "t", "x", execution="c"), TypeError,
         "argument 'execution': 'str' object is not an instance of 'ExecutionAttribution'"),
        (lambda: vhc.Event(agent, "t", "x", provider_call_id=b"p"), TypeError,
         "argument 'provider_call_id': 'bytes' object is not an instance of 'str'"),
        (lambda: vhc.Event(agent, "t", "x", event_id=1), TypeError,
         "argument 'event_id': 'int' object is not an instance of 'str'"),
        # ... then the payload, the provider call id and the timestamp
        (lambda: vhc.Event(agent, "t", "x", provider_call_id="", timestamp="x"), TypeError, PAYLOAD_REFUSAL),
        (lambda: vhc.Event(agent, "t", vhc.Thought("x"), provider_call_id="", timestamp="x"), ValueError,
         "Invalid provider_call_id: empty"),
        (lambda: vhc.Event(agent, "t", vhc.Thought("x"), timestamp="x"), ValueError,
         "Invalid timestamp: input contains invalid characters"),
        (lambda: vhc.Event(agent, "t", vhc.Thought("x"), "e"), TypeError,
         "Event.__new__() takes 3 positional arguments but 4 were given"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc) as info:
            call()
        assert type(info.value) is exc and str(info.value) == text
    assert len(PAYLOAD_REFUSAL) == 238


def test_default_ids_are_drawn_even_when_given(without_entropy, event):
    # The event id and the causality are drawn after the payload test and
    # before the provider call id and timestamp checks, replaced or not;
    # decoding draws nothing.
    new = 'Event(Agent("a", "local"), "t", {}, event_id="e", causality=Causality.from_dict({{"correlation_id": "c"}}){})'
    no_random_bytes = ("PanicException", "could not retrieve random bytes for uuid: Input/output error (os error 5)")
    assert without_entropy(
        new.format('Thought("x")', ""),
        new.format('Thought("x")', ', provider_call_id="", timestamp="x"'),
        new.format('"x"', ""),
        f"Event.from_json({event.to_json()!r})",
    ) == [no_random_bytes, no_random_bytes, ("TypeError", PAYLOAD_REFUSAL), ("ok", repr(event))]


@pytest.mark.parametrize("value, reason", [
    ("", "empty"),
    ("   ", "whitespace_only"),
    ("\t\u3000", "whitespace_only"),
    ("\u0085\u2028\u00a0", "whitespace_only"),
    (" " * 300, "whitespace_only"),
    ("a\x00b", "contains_nul"),
    ("\x00", "contains_nul"),
    (" \x00", "contains_nul"),
    ("\x00" * 300, "contains_nul"),
    ("a" * 257, "too_long"),
    ("é" * 129, "too_long"),
    ("a" * 256, None),
    ("é" * 128, None),
    ("\u200b", None),
    (" p ", None),
])
def test_provider_call_id_checks(vhc, agent, value, reason):
    def make():
        return vhc.Event(agent, "t", vhc.Thought("x"), provider_call_id=value)

    if reason is None:
        assert make().provider_call_id == value
    else:
        with pytest.raises(ValueError) as info:
            make()
        assert str(info.value) == f"Invalid provider_call_id: {reason}"
    # Decoding never checks it.
    d = vhc.Event(agent, "t", vhc.Thought("x")).to_dict()
    d["provider_call_id"] = value
    assert vhc.Event.from_dict(d).provider_call_id == value


NOON = "2024-05-01T12:00:00"


@pytest.mark.parametrize("text, shown", [
    (NOON + "Z", NOON),
    ("2024-05-01 12:00:00 UTC", NOON),
    ("2024-05-01t12:00:00z", NOON),
    ("2024-05-01T14:00:00+0200", NOON),
    ("2024-05-01T14:00:00+02:00", NOON),
    ("2024-05-01T10:30:00\u221201:30", NOON),
    (NOON + "Z   ", NOON),
    (NOON + ".5Z", NOON + ".500"),
    (NOON + ".000001Z", NOON + ".000001"),
    (NOON + ".0000015Z", NOON + ".000001500"),
    (NOON + ".123456789Z", NOON + ".123456789"),
    ("2016-12-31T23:59:60.25Z", "2016-12-31T23:59:60.250"),
    ("0000-01-01T00:30:00+01:00", "-0001-12-31T23:30:00"),
    ("9999-12-31T23:30:00-01:00", "+10000-01-01T00:30:00"),
    ("+999999-12-31T23:59:59Z", "+999999-12-31T23:59:59"),
    ("-999999-01-01T00:00:00Z", "-999999-01-01T00:00:00"),
])
def test_timestamp_forms(vhc, agent, text, shown):
    e = vhc.Event(agent, "t", vhc.Thought("x"), timestamp=text)
    assert e.timestamp == shown + "+00:00"
    d = e.to_dict()
    assert d["timestamp"] == shown + "Z"
    assert vhc.Event.from_dict(d) == e
    # The reader takes the same spellings, offsets included.
    d["timestamp"] = text
    assert vhc.Event.from_dict(d) == e


@pytest.mark.parametrize("text, error", [
    (NOON, "premature end of input"),
    ("", "premature end of input"),
    (NOON + "Zx", "trailing input"),
    (NOON + "Z  x", "trailing input"),
    ("2024-05-01X12:00:00Z", "input contains invalid characters"),
    ("2024-13-01T12:00:00Z", "input is out of range"),
    ("2024-05-01T12:00:00+01:60", "input is out of range"),
    # An offset that carries the widest years one further: the writer would
    # need a seventh digit, which the reader does not take.
    ("+999999-12-31T23:59:59-23:59", "input is out of range"),
    ("-999999-01-01T00:00:00+00:01", "input is out of range"),
    ("2023-02-29T00:00:00Z", "no possible date and time matching input"),
])
def test_timestamp_refusals(vhc, agent, text, error):
    with pytest.raises(ValueError) as info:
        vhc.Event(agent, "t", vhc.Thought("x"), timestamp=text)
    assert str(info.value) == f"Invalid timestamp: {error}"
    d = vhc.Event(agent, "t", vhc.Thought("x")).to_dict()
    d["timestamp"] = text
    with pytest.raises(ValueError) as info:
        vhc.Event.from_dict(d)
    assert str(info.value) == error


# ------------------------------------------------------------------ nesting

def nested(depth, kind):
    """`depth` nested lists or dicts around 1."""
    v = 1
    for _ in range(depth):
        v = [v] if kind is list else {"k": v}
    return v


def content_holders(v):
    """Makers of every payload that holds JSON content."""
    return [lambda c: v.ToolCall("t", c, call_id="c"), lambda c: v.ToolOutput("c", True, c),
            lambda c: v.Snapshot(variables={"v": c}, snapshot_id="s")]


# One depth rule: content nests at most 128 levels counted from itself,
# whether it comes through a constructor, a payload's or the envelope's dict,
# or the envelope's text; the envelope around it does not count.
@pytest.mark.parametrize("kind", [list, dict])
def test_content_of_the_full_depth_survives_every_form(vhc, agent, kind):
    for make in content_holders(vhc):
        payload = make(nested(128, kind))
        e = vhc.Event(agent, "t", payload)
        assert vhc.Event.from_dict(e.to_dict()) == e
        assert vhc.Event.from_json(e.to_json()) == e
        assert type(payload).from_dict(payload.to_dict()) == payload
        with pytest.raises(ValueError, match="^recursion limit exceeded$"):
            make(nested(129, kind))
    d = vhc.Event(agent, "t", vhc.ToolCall("t", 1)).to_dict()
    data = d["event"]["payload"]["data"]
    data["arguments"] = nested(129, kind)
    for read in (lambda: vhc.Event.from_dict(d), lambda: vhc.Event.from_json(json.dumps(d)),
                 lambda: vhc.ToolCall.from_dict(data)):
        with pytest.raises(ValueError, match="^recursion limit exceeded$"):
            read()


# ----------------------------------------------------------------- decoding

def test_decoding_refusals(vhc, event):
    base = event.to_dict()
    without = {k: v for k, v in base.items() if k not in ("event_id", "timestamp")}
    cases = [
        (lambda: vhc.Event.from_dict([]), ValueError, UNNORMALIZED),
        (lambda: vhc.Event.from_dict("x"), ValueError, UNNORMALIZED),
        (lambda: vhc.Event.from_dict(5), ValueError, UNNORMALIZED),
        (lambda: vhc.Event.from_dict(None), ValueError, UNNORMALIZED),
        (lambda: vhc.Event.from_json("[1, 2]"), ValueError, UNNORMALIZED),
        (lambda: vhc.Event.from_json('"x"'), ValueError, UNNORMALIZED),
        (lambda: vhc.Event.from_dict({1: 2}), TypeError, "'int' object is not an instance of 'str'"),
        (lambda: vhc.Event.from_dict(without), ValueError, "missing field `event_id`"),
        (lambda: vhc.Event.from_dict({**base, "actor": {"id": "u", "actor_type": "human"}}), ValueError,
         "unknown variant `human`, expected one of `Human`, `Agent`, `System`, `Policy`"),
        (lambda: vhc.Event.from_dict({**base, "timestamp": 5}), ValueError,
         "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"),
        (lambda: vhc.Event.from_json(""), ValueError, "EOF while parsing a value at line 1 column 0"),
        (lambda: vhc.Event.from_json("{"), ValueError, "EOF while parsing an object at line 1 column 1"),
        (lambda: vhc.Event.from_json(event.to_json() + "x"), ValueError,
         f"trailing characters at line 1 column {len(event.to_json()) + 1}"),
        (lambda: vhc.Event.from_json(b"{}"), TypeError,
         "argument 'json_str': 'bytes' object is not an instance of 'str'"),
        (lambda: vhc.Event.from_json(None), TypeError, "argument 'json_str': 'None' is not an instance of 'str'"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc) as info:
            call()
        assert type(info.value) is exc and str(info.value) == text


def test_raw_is_removed(vhc, event):
    d = event.to_dict()
    d["raw"] = {"anything": [1, 2], "cwd": "/w"}
    back = vhc.Event.from_dict(d)
    assert back == event and "raw" not in back.to_dict()
    assert vhc.Event.from_json(json.dumps(d)) == event
    assert "raw" in d  # the caller's dict is left alone


def coding_agent(v, workspace_root="", **context):
    card = v.CodingAgentCard(metadata=v.AgentCardMetadata(schema_version="1", hook_version="2"),
                             workspace_root=workspace_root, execution_mode="interactive",
                             capabilities=v.CodingAgentCardCapabilities(), normalized_context=context)
    return v.Agent("coder", "local", card=v.AgentCard.coding(card))


RAW = {"cwd": "/work", "initial_label": "lbl", "hook_event_name": " \u3000PreToolUse\n", "permission_mode": "plan",
       "transcript_path": "/t.jsonl", "session_id": "s-1"}
FOLDED = {"vantrel.initial_label": "lbl", "codex.hook_event_name": "PreToolUse", "codex.permission_mode": "plan",
          "codex.transcript_path": "/t.jsonl"}


@pytest.mark.parametrize("root, context, raw, want_root, want_context", [
    ("", {}, RAW, "/work", FOLDED),
    ("/repo", {"codex.permission_mode": "auto"}, RAW, "/repo", {**FOLDED, "codex.permission_mode": "auto"}),
    ("", {"codex.permission_mode": ""}, RAW, "/work", FOLDED),
    ("", {}, {**RAW, "cwd": "", "hook_event_name": "  ", "permission_mode": 3}, "",
     {"vantrel.initial_label": "lbl", "codex.transcript_path": "/t.jsonl"}),
    ("", {"x": "y"}, "not an object", "", {"x": "y"}),
])
def test_raw_folded_into_the_coding_card(vhc, root, context, raw, want_root, want_context):
    e = vhc.Event(coding_agent(vhc, root, **context), "t", vhc.Thought("x"))
    d = e.to_dict()
    d["raw"] = raw
    for back in (vhc.Event.from_dict(copy.deepcopy(d)), vhc.Event.from_json(json.dumps(d))):
        card = back.agent.card.coding_card
        assert card.workspace_root == want_root and card.normalized_context == want_context
        assert "raw" not in back.to_dict()


def test_raw_leaves_a_react_card_alone(vhc, event):
    d = event.to_dict()
    d["raw"] = RAW
    assert vhc.Event.from_dict(d).agent == event.agent


# ------------------------------------------------------ the payload union

def union_cases(v):
    """(event JSON, the payload read, or the reader's text)."""
    thought = {"thought": "x"}
    call = v.ToolCall("t", {}, call_id="c").to_dict()
    scanned = v.Scanned("evt-0", scan_result(v).to_dict())
    return [
        ({"payload": {"data": thought, "type": "Thought"}, "category": "Observation"}, v.Thought("x")),
        (["Observation", ["Thought", thought]], v.Thought("x")),
        ({"trace": 1, "category": {"Action": None}, "payload": {"type": "ToolCall", "x": [], "data": call}},
         v.ToolCall.from_dict(call)),
        ({"payload": {"data": scanned.to_dict(), "type": "Scanned"}, "category": "Control"}, scanned),
        ({"category": "Control", "payload": ["Scanned", scanned.to_dict()]}, scanned),
        ({"category": "Control", "payload": {"type": "Completed", "data": {}}}, v.Completed()),
        ({"category": "Control", "payload": {"type": "Adjudicated", "data": ["Allow", "steer", None, [], None, None]}},
         v.Adjudicated(v.Decision.ALLOW, mode=v.Mode.STEER)),
        # buffered path (payload before category): a variant index, {} as a unit value
        ({"payload": [0, call], "category": "Action"}, v.ToolCall.from_dict(call)),
        ({"payload": [5, {"resumed_by": "r"}], "category": "Control"}, v.Resumed("r")),
        ({"payload": {"type": {"Thought": {}}, "data": thought}, "category": "Observation"}, v.Thought("x")),
        # ... which the value path refuses
        ({"category": "Action", "payload": [0, call]}, "invalid type: integer `0`, expected variant identifier"),
        ({"category": "Observation", "payload": {"type": {"Thought": {}}, "data": thought}},
         "invalid type: map, expected unit"),
        ({"payload": [8, {}], "category": "Control"}, "invalid value: integer `8`, expected variant index 0 <= i < 8"),
        ({"category": "Observation", "payload": ["Thought", thought, 0]},
         "invalid length 3, expected fewer elements in array"),
        ({"payload": ["Thought", thought, 0], "category": "Observation"},
         "invalid length 3, expected 2 elements in sequence"),
        ({}, "missing field `category`"),
        ({"category": "Observation"}, "missing field `payload`"),
        ({"category": "action", "payload": {}},
         "unknown variant `action`, expected one of `Action`, `Observation`, `Control`, `State`"),
        ({"category": {"Bogus": 1}, "payload": {}},
         "unknown variant `Bogus`, expected one of `Action`, `Observation`, `Control`, `State`"),
        ({"category": "Control", "payload": {"type": "Paused", "data": {}}},
         "unknown variant `Paused`, expected one of `Started`, `Completed`, `Failed`, `Terminated`, `Suspended`, "
         "`Resumed`, `Adjudicated`, `Scanned`"),
        ({"payload": {"type": "ToolCall", "data": call}, "category": "State"},
         "unknown variant `ToolCall`, expected `Snapshot`"),
        ({"category": "Action", "payload": None}, "invalid type: null, expected adjacently tagged enum Action"),
        ({"category": "Control", "payload": {"type": "Completed"}}, "missing field `data`"),
        ({"category": "Control", "payload": {"type": "Failed", "data": {}}}, "missing field `reason`"),
        ({"category": "Control", "payload": {"type": "Started", "data": ["a"]}},
         'invalid type: string "a", expected struct Agent'),
        ({"category": "Control", "payload": {"type": "Scanned", "data": {"scan_type": "Message"}}},
         "missing field `data`"),
        (["Action"], "invalid length 1, expected adjacently tagged enum TrajectoryEvent"),
        (7, "invalid type: integer `7`, expected adjacently tagged enum TrajectoryEvent"),
    ]


def test_payload_union_from_python(vhc, event):
    for form, want in union_cases(vhc):
        d = event.to_dict()
        d["event"] = form
        for read in (lambda: vhc.Event.from_dict(d), lambda: vhc.Event.from_json(json.dumps(d))):
            if isinstance(want, str):
                with pytest.raises(ValueError) as info:
                    read()
                assert str(info.value) == want, form
            else:
                got = read().event
                assert type(got) is type(want) and got == want, form
