"""Adjudicating through HarnessClient: verdicts, how failures read in
adjudicate and in adjudicates, the deadline, cancellation, many calls at
once, the futures themselves, and the lifetime of the connection."""

import asyncio
import gc
import json

import pytest

import vantrel_harness_client as vhc
from client_support import VERDICT, envelope, run, scripted, server, server_stats  # noqa: F401


@pytest.fixture(scope="module")
def client(server):
    return vhc.HarnessClient(server, "tok")


def outcome(awaitable_factory):
    """The verdict, or ("error", text) of the RuntimeError the future ends with."""
    async def main():
        try:
            return await awaitable_factory()
        except RuntimeError as exc:
            return ("error", str(exc))
    return run(main())


UNAUTHENTICATED = "The request does not have valid authentication credentials"


@pytest.mark.parametrize("code, message, one, many", [
    (16, "expired", "unauthenticated: expired", f"code: '{UNAUTHENTICATED}', message: \"expired\""),
    (14, "", "harness unavailable: ", "code: 'The service is currently unavailable'"),
    (3, "bad\tinput", "invalid request: bad\tinput",
     "code: 'Client specified an invalid argument', message: \"bad\\tinput\""),
    (4, "late", "harness deadline exceeded: late",
     "code: 'Deadline expired before operation could complete', message: \"late\""),
    (5, "gone", "not found: gone", "code: 'Some requested entity was not found', message: \"gone\""),
    (6, "twice", "already exists: twice",
     "code: 'Some entity that we attempted to create already exists', message: \"twice\""),
    (7, "no", "permission denied: no",
     "code: 'The caller does not have permission to execute the specified operation', message: \"no\""),
    (13, "oops", "server error: oops", "code: 'Internal error', message: \"oops\""),
    (12, "", "server error: ", "code: 'Operation is not implemented or not supported'"),
])
def test_status_texts(code, message, one, many, client):
    script = {"code": code, "message": message}
    assert outcome(lambda: client.adjudicate(scripted(script))) == ("error", "Adjudication failed: " + one)
    assert outcome(lambda: client.adjudicates([scripted(script)])) == ("error", "Adjudication failed: " + many)


BAD_SECOND = ("decode error: Cannot deserialize adjudication response: validation error: "
              "invalid adjudication DTO: could not decode payload for event 'r1'")


@pytest.mark.parametrize("events, one, many", [
    ([{"decision": "Allow"}, {"decision": "Deny"}], "deny", ["allow", "deny"]),
    ([{"decision": "Escalate", "future_key": [1, 2]}], "escalate", ["escalate"]),
    ([], "Adjudication failed: decode error: Empty adjudicates response", []),
    ([VERDICT, {"mode": "govern"}], "Adjudication failed: " + BAD_SECOND, "Adjudication failed: " + BAD_SECOND),
    ([VERDICT, None], "Adjudication failed: " + BAD_SECOND, "Adjudication failed: " + BAD_SECOND),
])
def test_response_shapes(events, one, many, client):
    """adjudicate keeps the last verdict; adjudicates returns them all as
    they came, whatever their number."""
    def shown(result):
        return result[1] if isinstance(result, tuple) else (
            [str(v.decision) for v in result] if isinstance(result, list) else str(result.decision))
    script = {"events": events}
    assert shown(outcome(lambda: client.adjudicate(scripted(script)))) == one
    assert shown(outcome(lambda: client.adjudicates([scripted(script), envelope("e2")]))) == many


def test_verdict_fields(client):
    payload = {
        "decision": "Deny", "mode": "steer", "reason": "no rm",
        "metadata": [{"policy_id": "p1", "description": "d", "metadata": {"owner": "sec"}}],
    }
    verdict = outcome(lambda: client.adjudicate(scripted({"events": [payload]})))
    assert verdict == vhc.Adjudicated.from_dict(payload)
    assert verdict.mode == vhc.Mode.STEER and verdict.metadata[0].policy_id == "p1"


@pytest.mark.parametrize("value, delay_ms, result", [
    ("50", 1000, "Adjudication failed: harness deadline exceeded: Timeout expired"),
    (" +60 ", 1000, "Adjudication failed: harness deadline exceeded: Timeout expired"),
    ("0", 300, "ok"),      # out of range: the default
    ("abc", 300, "ok"),
    (None, 300, "ok"),
])
def test_deadline_is_read_at_every_call(value, delay_ms, result, client, monkeypatch):
    if value is None:
        monkeypatch.delenv("VANTREL_HARNESS_ADJUDICATES_TIMEOUT_MS", raising=False)
    else:
        monkeypatch.setenv("VANTREL_HARNESS_ADJUDICATES_TIMEOUT_MS", value)
    got = outcome(lambda: client.adjudicate(scripted({"delay_ms": delay_ms, "events": [VERDICT]})))
    assert (got[1] if isinstance(got, tuple) else "ok") == result


def test_deadline_in_adjudicates(client, monkeypatch):
    monkeypatch.setenv("VANTREL_HARNESS_ADJUDICATES_TIMEOUT_MS", "50")
    got = outcome(lambda: client.adjudicates([scripted({"delay_ms": 1000})]))
    assert got == ("error", "Adjudication failed: code: 'The operation was cancelled', message: \"Timeout expired\"")


def test_futures_are_plain_asyncio_futures(client):
    async def main():
        future = client.adjudicate(scripted({"events": [VERDICT]}))
        assert isinstance(future, asyncio.Future) and future.get_loop() is asyncio.get_running_loop()
        first = await future
        second = await future
        done, _ = await asyncio.wait([future], timeout=1)
        return first, second, done
    first, second, done = run(main())
    assert first is second and len(done) == 1 and first.decision == vhc.Decision.DENY


def test_cancellation(client, capfd):
    async def main():
        before = await server_stats(client)
        future = client.adjudicate(scripted({"delay_ms": 10000}))
        for polls in range(1, 200):  # until the server has the request (each poll is one too)
            await asyncio.sleep(0.01)
            if (await server_stats(client))["requests"] - before["requests"] - polls >= 1:
                break
        future.cancel()
        with pytest.raises(asyncio.CancelledError):
            await future
        for _ in range(300):  # until the server sees the call go away
            stats = await server_stats(client)
            if stats["abandoned"] > before["abandoned"]:
                break
            await asyncio.sleep(0.01)
        after = await client.adjudicate(scripted({"events": [VERDICT]}))
        return stats["abandoned"] - before["abandoned"], after
    abandoned, after = run(main())
    assert abandoned == 1
    assert after.decision == vhc.Decision.DENY
    assert capfd.readouterr().err == ""


def test_cancel_before_the_work_starts(client, capfd):
    async def main():
        for _ in range(20):
            client.adjudicate(envelope()).cancel()
            client.adjudicates([envelope()]).cancel()
        await asyncio.sleep(0.2)
        return await client.adjudicate(envelope())
    assert run(main()).decision == vhc.Decision.ALLOW
    assert capfd.readouterr().err == ""


def test_thousand_calls_at_once(client):
    async def main():
        before = await server_stats(client)
        calls = [client.adjudicate(scripted({"events": [{"decision": "Deny" if i % 2 else "Allow"}]}, f"e{i}"))
                 for i in range(1000)]
        verdicts = await asyncio.gather(*calls)
        after = await server_stats(client)
        return verdicts, after["requests"] - before["requests"]
    verdicts, requests = run(main(), timeout=120)
    assert [v.decision for v in verdicts] == [vhc.Decision.DENY if i % 2 else vhc.Decision.ALLOW for i in range(1000)]
    assert requests == 1001


def test_call_in_flight_keeps_the_connection(server):
    async def main():
        client = vhc.HarnessClient(server, "tok")
        future = client.adjudicate(scripted({"delay_ms": 300, "events": [VERDICT]}))
        del client
        gc.collect()
        return await future
    assert run(main()).decision == vhc.Decision.DENY


def test_with_statement(client):
    with client as bound:
        assert bound is client
    with pytest.raises(KeyError):
        with client:
            raise KeyError("inside")
    assert client.__exit__(None, None, None) is False
    assert outcome(lambda: client.adjudicate(envelope())).decision == vhc.Decision.ALLOW


def test_demo_policy(tmp_path):
    from client_support import harness_server
    shell = envelope(event={"category": "Action",
                            "payload": {"type": "ShellCommand", "data": {"call_id": "c", "command": "rm -rf /"}}})
    with harness_server("--policy", "demo") as endpoint:
        client = vhc.HarnessClient(endpoint, "tok")
        verdicts = outcome(lambda: client.adjudicates([shell, envelope()]))
    assert [v.decision for v in verdicts] == [vhc.Decision.DENY, vhc.Decision.ALLOW]
    assert verdicts[0].metadata[0].policy_id == "shell.no-destructive"
