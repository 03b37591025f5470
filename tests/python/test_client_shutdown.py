"""Results that can no longer be delivered: a loop closed before its result
arrives, and an interpreter that exits while calls are in flight."""

import json

import pytest

from client_support import child_env, run_python, server  # noqa: F401

PRELUDE = r"""
import asyncio, json, os, sys, threading, time
import vantrel_harness_client as vhc
from client_support import envelope, scripted, VERDICT
client = vhc.HarnessClient(os.environ["ENDPOINT"], "tok")
"""

LOOP_CLOSED = PRELUDE + r"""
loop = asyncio.new_event_loop()
async def start():
    return client.adjudicate(scripted({"delay_ms": 300, "events": [VERDICT]}))
future = loop.run_until_complete(start())
loop.close()
time.sleep(1.5)
print(json.dumps({"done": future.done()}))
"""


def test_loop_closed_before_the_result(tmp_path, server):
    done = run_python(LOOP_CLOSED, child_env(tmp_path, ENDPOINT=server))
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout) == {"done": False}
    # Reported once on standard error, and nothing else happens.
    assert done.stderr.count("RuntimeError: Event loop is closed") == 1
    assert "Fatal" not in done.stderr


EXIT_IN_FLIGHT = PRELUDE + r"""
loop = asyncio.new_event_loop()
threading.Thread(target=loop.run_forever, daemon=True).start()

async def traffic():
    while True:
        await asyncio.gather(*[client.adjudicate(envelope(f"e{i}")) for i in range(50)],
                             client.adjudicate(scripted({"delay_ms": 50})))

asyncio.run_coroutine_threadsafe(traffic(), loop)
time.sleep(0.5)
print("exiting", flush=True)
"""


@pytest.mark.parametrize("attempt", range(3))
def test_exit_with_calls_in_flight(attempt, tmp_path, server):
    """Completions keep coming while the interpreter finalises: none may take
    the interpreter lock once that has begun."""
    done = run_python(EXIT_IN_FLIGHT, child_env(tmp_path, ENDPOINT=server))
    assert (done.returncode, done.stdout) == (0, "exiting\n"), done.stderr
    assert "Fatal" not in done.stderr and "terminate" not in done.stderr
