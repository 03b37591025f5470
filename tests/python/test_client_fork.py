"""A process that has used a client forks (as multiprocessing's "fork" start
method does): the child makes its own clients and uses them; a client made
before the fork refuses at once; nothing hangs."""

import json

from client_support import child_env, run_python, server  # noqa: F401

PRELUDE = r"""
import asyncio, json, os, sys, threading, warnings
import vantrel_harness_client as vhc
from client_support import envelope
warnings.simplefilter("ignore", DeprecationWarning)  # fork() with threads running: the point here
ENDPOINT = os.environ["ENDPOINT"]

async def decide(client, event_id="e"):
    return str((await asyncio.wait_for(client.adjudicate(envelope(event_id)), 10)).decision)

def in_child(old):
    "What a child sees: the old client's refusal and a new client's verdict."
    try:
        old.adjudicate(envelope())
        refusal = None
    except RuntimeError as e:
        refusal = str(e)
    return {"old": refusal, "new": asyncio.run(decide(vhc.HarnessClient(ENDPOINT, "tok")))}

old = vhc.HarnessClient(ENDPOINT, "tok")
assert asyncio.run(decide(old)) == "allow"
"""

REFUSAL = ("Adjudication failed: this HarnessClient was created before the process forked and cannot be used in "
           "the child; create a new HarnessClient in this process")

OS_FORK = PRELUDE + r"""
read, write = os.pipe()
pid = os.fork()
if pid == 0:
    os.write(write, json.dumps(in_child(old)).encode())
    os._exit(0)
os.close(write)
seen = json.loads(os.read(read, 65536))
_, status = os.waitpid(pid, 0)
print(json.dumps({"child": seen, "status": status, "parent": asyncio.run(decide(old))}))
"""


def test_os_fork(tmp_path, server):
    done = run_python(OS_FORK, child_env(tmp_path, ENDPOINT=server), timeout=60)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout) == {"child": {"old": REFUSAL, "new": "allow"}, "status": 0, "parent": "allow"}


MULTIPROCESSING = PRELUDE + r"""
import multiprocessing

def task(i):
    return in_child(old)

with multiprocessing.get_context("fork").Pool(2) as pool:
    print(json.dumps(pool.map_async(task, range(4)).get(timeout=30)))
"""


def test_multiprocessing_fork_pool(tmp_path, server):
    done = run_python(MULTIPROCESSING, child_env(tmp_path, ENDPOINT=server), timeout=60)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout) == [{"old": REFUSAL, "new": "allow"}] * 4


# Forks while another thread keeps calls in flight: whatever the runtime's
# threads were doing at the fork, each child starts a working runtime.
FORK_UNDER_LOAD = PRELUDE + r"""
stop = threading.Event()
def traffic():
    async def go():
        while not stop.is_set():
            await asyncio.gather(*[old.adjudicate(envelope(f"e{i}")) for i in range(20)])
    asyncio.run(go())
worker = threading.Thread(target=traffic)
worker.start()
statuses = []
for _ in range(10):
    pid = os.fork()
    if pid == 0:
        try:
            ok = asyncio.run(decide(vhc.HarnessClient(ENDPOINT, "tok"))) == "allow"
        except BaseException:
            ok = False
        os._exit(0 if ok else 1)
    statuses.append(os.waitpid(pid, 0)[1])
stop.set()
worker.join(30)
print(json.dumps(statuses))
"""


def test_fork_with_calls_in_flight(tmp_path, server):
    done = run_python(FORK_UNDER_LOAD, child_env(tmp_path, ENDPOINT=server), timeout=120)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout) == [0] * 10
