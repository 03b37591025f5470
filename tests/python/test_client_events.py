"""What adjudicate and adjudicates accept as events, what they send, and
how they refuse the rest: at call time, before any loop is looked up."""

import json
import textwrap

import pytest

import vantrel_harness_client as vhc
from client_support import child_env, echo, envelope, run, run_python, server, server_stats  # noqa: F401

# The client shows the normaliser's refusal without the prefix that
# Event.from_dict and Event.from_json put in front of it.
NOT_AN_OBJECT = "payload must be a JSON object event envelope."
EXPECTED = "Expected an Event object, dict, or JSON string"


class WithToJson:
    """Anything with a to_json method; records that it was asked."""

    def __init__(self, result):
        self.result = result
        self.calls = 0

    def to_json(self):
        self.calls += 1
        if isinstance(self.result, BaseException):
            raise self.result
        return self.result


@pytest.fixture(scope="module")
def client(server):
    return vhc.HarnessClient(server, "tok")


def sent_events(client, event):
    """The events of the request that carried `event`, as the server decoded them."""
    return run(echo(client, event))["request"]["events"]


ECHO_TRAJECTORY = "script:" + json.dumps({"echo": True})


@pytest.mark.parametrize("form", ["dict", "json", "to_json", "event"])
def test_accepted_forms(form, client):
    e = envelope(event_id="evt-9", trajectory_id=ECHO_TRAJECTORY, raw={"cwd": "/w"})
    if form == "json":
        e = json.dumps(e)
    elif form == "to_json":
        e = WithToJson(json.dumps(e))
    elif form == "event":
        if not hasattr(vhc, "Event"):
            pytest.skip("no Event class in this build")
        e = vhc.Event.from_dict(e)
    (sent,) = sent_events(client, e)
    assert sent["event_id"] == "evt-9"
    assert sent["agent_id"] == "a1"
    assert sent["event_type"] == "action" and sent["event_name"] == "tool_call"
    assert sent["payload"]["event"]["payload"]["data"]["tool"] == "t"
    # Normalised on the way in: the hook's raw data is gone.
    assert "raw" not in sent["payload"]


class StrRaises:
    def __str__(self):
        raise RuntimeError("no text")


@pytest.mark.parametrize("event, text", [
    ({"trajectory_id": "t"}, "Invalid Event dict: missing field `event_id`"),
    (envelope(timestamp="yesterday"), "Invalid Event dict: "),
    ([1], EXPECTED),
    ("[1]", NOT_AN_OBJECT),
    ("5", NOT_AN_OBJECT),
    ("{", "Invalid Event JSON string: "),
    ('{"trajectory_id": "t"}', "Invalid Event JSON string: missing field `event_id`"),
    (5, EXPECTED),
    (None, EXPECTED),
    (b"{}", EXPECTED),
    (StrRaises(), EXPECTED),
    ({1: 2}, EXPECTED),  # not convertible: a key that is not a str
    (WithToJson(RuntimeError("boom")), EXPECTED),
    (WithToJson(b"{}"), EXPECTED),
    (WithToJson("not json"), "Invalid Event JSON: "),
    (WithToJson("[]"), NOT_AN_OBJECT),
    (WithToJson('"x"'), NOT_AN_OBJECT),
    (WithToJson('{"event_id": 1}'), "Invalid Event JSON: "),
])
def test_refused_at_call_time(event, text, client):
    # No loop runs here: conversion comes first.
    for call in (lambda: client.adjudicate(event), lambda: client.adjudicates([event])):
        with pytest.raises(ValueError) as info:
            call()
        assert type(info.value) is ValueError
        assert str(info.value).startswith(text)
        assert text not in (EXPECTED, NOT_AN_OBJECT) or str(info.value) == text


class Interrupting:
    """Raises `exc` from one hook: __str__, __getattr__ (so from looking up
    to_json), __len__ or to_json."""

    def __init__(self, exc, hook):
        self.exc, self.hook = exc, hook

    def __getattr__(self, name):
        if self.hook == "__getattr__":
            raise self.exc()
        if self.hook == "to_json" and name == "to_json":
            return self._raise
        raise AttributeError(name)

    def _raise(self, *args):
        raise self.exc()

    def __str__(self):
        return self._raise() if self.hook == "__str__" else "x"

    def __len__(self):
        return self._raise() if self.hook == "__len__" else 0

    def __getitem__(self, i):
        raise IndexError(i)


@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit])
def test_interrupts_are_never_swallowed(exc, client):
    # An ordinary error in the same place falls back (test_refused_at_call_time).
    calls = [
        lambda: client.adjudicate(Interrupting(exc, "to_json")),
        lambda: client.adjudicate(Interrupting(exc, "__getattr__")),
        lambda: client.adjudicate(envelope(raw={"cwd": Interrupting(exc, "__str__")})),
        lambda: client.adjudicates(Interrupting(exc, "__len__")),
    ]
    for call in calls:
        with pytest.raises(BaseException) as info:
            call()
        assert type(info.value) is exc


# Content of the full depth, sent from a thread of 64 KiB of stack in each
# form adjudicate takes, reaches the service unchanged.
DEEP_TO_SERVER = textwrap.dedent("""
    import asyncio, json, os, threading, traceback
    import vantrel_harness_client as vhc

    def nested(depth, kind):
        v = 1
        for _ in range(depth):
            v = [v] if kind is list else {"k": v}
        return v

    reasons = []

    async def send(client):
        agent = vhc.Agent("a1", "p")
        script = "script:" + json.dumps({"echo": "reason"})
        for kind in (list, dict):
            e = vhc.Event(agent, script, vhc.ToolCall("t", nested(128, kind)))
            for form in (e, e.to_dict(), e.to_json()):
                reasons.append((await client.adjudicate(form)).reason)

    def main():
        try:
            client = vhc.HarnessClient(os.environ["ENDPOINT"], "tok")
            asyncio.run(asyncio.wait_for(send(client), 60))
        except BaseException:
            traceback.print_exc()

    threading.stack_size(64 * 1024)
    thread = threading.Thread(target=main)
    thread.start()
    thread.join()
    for reason in reasons:
        (sent,) = json.loads(reason)["request"]["events"]
        print(json.dumps(sent["payload"]["event"]["payload"]["data"]["arguments"]))
""")


def test_deepest_content_reaches_the_service(server, tmp_path):
    done = run_python(DEEP_TO_SERVER, child_env(tmp_path, ENDPOINT=server), timeout=120)
    assert (done.returncode, done.stderr) == (0, "")
    sent = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(sent) == 6
    for arguments, kind in zip(sent, [list] * 3 + [dict] * 3):
        expected = 1
        for _ in range(128):
            expected = [expected] if kind is list else {"k": expected}
        assert arguments == expected


def test_error_texts_in_full(client):
    with pytest.raises(ValueError) as info:
        client.adjudicate("{")
    assert str(info.value) == "Invalid Event JSON string: EOF while parsing an object at line 1 column 1"
    with pytest.raises(ValueError) as info:
        client.adjudicate(WithToJson("not json"))
    assert str(info.value) == "Invalid Event JSON: expected ident at line 1 column 2"
    with pytest.raises(ValueError, match="^Invalid Event dict: invalid type: integer `1`, expected a string$"):
        client.adjudicate(envelope(event_id=1))


def test_a_list_holding_an_event_is_not_an_event(client):
    if not hasattr(vhc, "Event"):
        pytest.skip("no Event class in this build")
    with pytest.raises(ValueError, match=f"^{EXPECTED}$"):
        client.adjudicate([vhc.Event.from_dict(envelope())])


def test_no_running_loop_sends_nothing(client):
    before = run(server_stats(client))
    for call in (lambda: client.adjudicate(envelope()), lambda: client.adjudicates([envelope()])):
        with pytest.raises(RuntimeError, match="no running event loop"):
            call()
    after = run(server_stats(client))
    assert after["requests"] == before["requests"] + 1  # the second stats request only


@pytest.mark.parametrize("events", [
    lambda: [envelope("e1"), json.dumps(envelope("e2"))],
    lambda: (envelope("e1"), envelope("e2")),
    lambda: _Seq([envelope("e1"), envelope("e2")]),
])
def test_sequences(events, client):
    async def main():
        return await client.adjudicates(events())
    verdicts = run(main())
    assert type(verdicts) is list and len(verdicts) == 2
    assert all(type(v) is vhc.Adjudicated and v.decision == vhc.Decision.ALLOW for v in verdicts)


class _Seq:
    """A sequence by protocol, without being a list or tuple."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


def test_empty_list_sends_one_request_without_events(client):
    async def main():
        before = await server_stats(client)
        verdicts = await client.adjudicates([])
        after = await server_stats(client)
        return verdicts, before, after
    verdicts, before, after = run(main())
    assert verdicts == []
    assert after["requests"] == before["requests"] + 2
    assert after["events"] == before["events"] + 1  # the stats request's event


@pytest.mark.parametrize("events, text", [
    ("[]", "argument 'events': a str cannot be taken as a list of items"),
    ({"a": 1}, "argument 'events': 'dict' object is not an instance of 'Sequence'"),
    (iter([]), "argument 'events': 'list_iterator' object is not an instance of 'Sequence'"),
    (None, "argument 'events': 'None' is not an instance of 'Sequence'"),
])
def test_adjudicates_refuses_non_sequences(events, text, client):
    with pytest.raises(TypeError) as info:
        client.adjudicates(events)
    assert str(info.value) == text


def test_first_bad_item_stops_the_conversion(client):
    third = WithToJson(json.dumps(envelope()))
    with pytest.raises(ValueError, match="^Invalid Event dict: missing field `event_id`$"):
        client.adjudicates([envelope(), {"trajectory_id": "t"}, third])
    assert third.calls == 0


def test_events_are_sent_in_order(client):
    events = [envelope(f"e{i}", trajectory_id=ECHO_TRAJECTORY) for i in range(5)]

    async def main():
        result = await client.adjudicates(events)
        return json.loads(result[0].reason)["request"]["events"]
    assert [e["event_id"] for e in run(main())] == [f"e{i}" for i in range(5)]
