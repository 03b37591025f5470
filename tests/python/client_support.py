"""Helpers of the HarnessClient tests: local peers, event envelopes, and
fresh interpreters with an environment of their own.

Every peer listens on 127.0.0.1 at a port of the system's choosing and ends
with the test process (its stdin closes).
"""

import asyncio
import contextlib
import copy
import json
import os
import select
import socket
import subprocess
import sys
import threading

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(ROOT, "tools", "harness_server", "harness_server.py")
START_TIMEOUT_S = 60


def _read_line(proc, timeout):
    ready, _, _ = select.select([proc.stdout], [], [], timeout)
    if not ready:
        raise RuntimeError("peer did not start in time")
    line = proc.stdout.readline()
    if not line:
        raise RuntimeError("peer exited: " + proc.stderr.read().decode(errors="replace"))
    return line


@contextlib.contextmanager
def harness_server(*args):
    """The local harness service; yields its endpoint "http://127.0.0.1:N"."""
    proc = subprocess.Popen([sys.executable, SERVER, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    try:
        port = json.loads(_read_line(proc, START_TIMEOUT_S))["port"]
        yield f"http://127.0.0.1:{port}"
    finally:
        proc.kill()
        proc.wait(timeout=10)
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            stream.close()


@contextlib.contextmanager
def metadata_server():
    """The fake metadata server of identity tokens ("md:{n}:{audience}");
    yields its "host:port" for GCE_METADATA_HOST."""
    proc = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "fakes", "metadata_server.py")],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        port = int(_read_line(proc, START_TIMEOUT_S).split()[1])
        yield f"127.0.0.1:{port}"
    finally:
        proc.kill()
        proc.wait(timeout=10)
        proc.stdout.close()
        proc.stderr.close()


@contextlib.contextmanager
def silent_listener():
    """A TCP port that accepts connections and never says a word: an
    "https://" connect to it waits for the TLS handshake forever.  Yields its
    port."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    held = []
    stop = threading.Event()

    def accept():
        listener.settimeout(0.1)
        while not stop.is_set():
            try:
                held.append(listener.accept()[0])
            except OSError:
                pass

    thread = threading.Thread(target=accept, daemon=True)
    thread.start()
    try:
        yield listener.getsockname()[1]
    finally:
        stop.set()
        thread.join(timeout=5)
        for conn in held:
            conn.close()
        listener.close()


# ------------------------------------------------------------------ events

ENVELOPE = {
    "event_id": "evt-1",
    "trajectory_id": "t-1",
    "agent": {"id": "a1", "provider": "p", "platform": "x", "card": {"ReActAgentCard": {}}},
    "timestamp": "2025-01-02T03:04:05.500Z",
    "event": {"category": "Action",
              "payload": {"type": "ToolCall", "data": {"call_id": "c", "tool": "t", "arguments": {}}}},
    "actor": {"id": "u-1", "actor_type": "Human"},
    "causality": {"correlation_id": "corr-1", "causation_id": None, "parent_id": None},
}


def envelope(event_id="evt-1", trajectory_id="t-1", **changes):
    """An event envelope as a dict (the form of Event.to_dict())."""
    e = copy.deepcopy(ENVELOPE)
    e.update(event_id=event_id, trajectory_id=trajectory_id, **changes)
    return e


def scripted(script, event_id="evt-1"):
    """An envelope whose trajectory id carries a script for the server."""
    return envelope(event_id=event_id, trajectory_id="script:" + json.dumps(script))


VERDICT = {"decision": "Deny", "mode": "govern", "reason": "r"}


async def server_stats(client):
    """The server's counters, asked for through the client itself."""
    result = await client.adjudicate(scripted({"stats": True}))
    return json.loads(result.reason)


async def echo(client, event):
    """What the server saw of a request carrying `event`: its metadata and
    the request as a dict."""
    if isinstance(event, dict):
        event = dict(event, trajectory_id="script:" + json.dumps({"echo": True}))
    result = await client.adjudicate(event)
    return json.loads(result.reason)


def run(coro, timeout=30):
    """Runs a coroutine on a fresh loop, bounded in time."""
    return asyncio.run(asyncio.wait_for(coro, timeout))


# ------------------------------------------------------------------ subprocesses

def child_env(tmp_path, **variables):
    """A clean environment for a fresh interpreter: nothing of the test
    process's VANTREL_* settings, HOME in tmp_path, the metadata server on a
    loopback port where nothing listens."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "PYTHONPATH": os.pathsep.join(p for p in sys.path if p),
        "HOME": str(tmp_path / "home"),
        "GCE_METADATA_HOST": "127.0.0.1:9",
        "PYTHONUNBUFFERED": "1",
    }
    for name, value in variables.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run_python(code, env, timeout=60):
    """Runs `code` in a fresh interpreter; returns the completed process."""
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=timeout)


def run_python_many(code, env, runs, at_once=10, timeout=60):
    """Runs `code` in `runs` fresh interpreters, `at_once` at a time; returns
    the (returncode, stderr) of each."""
    results = []
    for start in range(0, runs, at_once):
        procs = [subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
                 for _ in range(min(at_once, runs - start))]
        try:
            for proc in procs:
                _, err = proc.communicate(timeout=timeout)
                results.append((proc.returncode, err))
        finally:
            for proc in procs:
                if proc.poll() is None:
                    proc.kill()
                proc.wait()
    return results


@pytest.fixture(scope="session")
def server():
    with harness_server() as endpoint:
        yield endpoint
