"""Results that can no longer be delivered: a loop closed before its result
arrives, and an interpreter that exits while calls are in flight."""

import json

import pytest

from client_support import child_env, run_python, run_python_many, server, silent_listener  # noqa: F401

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


# The process ends while a runtime thread is still setting up TLS (reading the
# system's CA store takes a while): the libraries' exit cleanup must not pull
# that state away under it.  Each program ends with status 3 of its own.
EXIT_DURING_TLS_SETUP = {
    "never awaited": r"""
import asyncio, os, sys
import vantrel_harness_client as vhc
async def main():
    vhc.HarnessClient.connect(os.environ["SILENT"], "tok")
asyncio.run(main())
sys.exit(3)
""",
    "timed out": r"""
import asyncio, os, sys
import vantrel_harness_client as vhc
async def main():
    try:
        await asyncio.wait_for(vhc.HarnessClient.connect(os.environ["SILENT"], "tok"), 0.05)
    except asyncio.TimeoutError:
        pass
asyncio.run(main())
sys.exit(3)
""",
    "constructor interrupted": r"""
import os, signal, sys, threading
import vantrel_harness_client as vhc
threading.Timer(0.1, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    vhc.HarnessClient(os.environ["SILENT"], "tok")
except KeyboardInterrupt:
    pass
sys.exit(3)
""",
}


@pytest.mark.parametrize("scenario", EXIT_DURING_TLS_SETUP)
def test_exit_during_tls_setup(scenario, tmp_path):
    with silent_listener() as port:
        env = child_env(tmp_path, SILENT=f"https://127.0.0.1:{port}")
        results = run_python_many(EXIT_DURING_TLS_SETUP[scenario], env, runs=20)
    assert [code for code, _ in results] == [3] * 20, [err for code, err in results if code != 3][:1]


# Python threads blocked in the constructor (the peer never answers the TLS
# handshake) when the main thread returns: their waits end during
# finalisation, and none may take the interpreter lock back then.
DAEMONS_IN_CONSTRUCTOR = r"""
import os, threading, time
import vantrel_harness_client as vhc
def connect():
    vhc.HarnessClient(os.environ["SILENT"], "tok")
for _ in range(int(os.environ["THREADS"])):
    threading.Thread(target=connect, daemon=True).start()
time.sleep(0.3)
"""


@pytest.mark.parametrize("threads", [1, 16])
def test_exit_with_daemon_threads_in_the_constructor(threads, tmp_path):
    with silent_listener() as port:
        env = child_env(tmp_path, SILENT=f"https://127.0.0.1:{port}", THREADS=str(threads))
        results = run_python_many(DAEMONS_IN_CONSTRUCTOR, env, runs=10)
    for code, err in results:
        assert code == 0, err
        assert "terminate" not in err and "Fatal" not in err
