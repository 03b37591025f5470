"""The C++ harness server of the benchmarks (built with VHC_BUILD_BENCH=ON):
started like harness_server.py, it answers HarnessClient with "Allow"
verdicts and ends when its stdin closes."""

import glob
import json
import os
import subprocess

import pytest

import vantrel_harness_client as vhc
from client_support import ROOT, _read_line, envelope, run


def fast_server_binary():
    """The newest build of it in any build directory of this checkout."""
    found = [p for p in glob.glob(os.path.join(ROOT, "build", "*", "harness_server_fast")) if os.access(p, os.X_OK)]
    if not found:
        pytest.skip("harness_server_fast is not built (VHC_BUILD_BENCH=ON)")
    return max(found, key=os.path.getmtime)


def test_allows_every_event_and_ends_with_stdin():
    proc = subprocess.Popen([fast_server_binary(), "--port", "0", "--threads", "1"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        hello = json.loads(_read_line(proc, 10))
        assert hello["ca"] is None
        client = vhc.HarnessClient(f"http://127.0.0.1:{hello['port']}", "tok")

        async def adjudicate():
            return await client.adjudicates([envelope("evt-1"), envelope("evt-2")])

        verdicts = run(adjudicate())
        assert [(v.decision, v.mode) for v in verdicts] == [(vhc.Decision.ALLOW, vhc.Mode.MONITOR)] * 2
        proc.stdin.close()
        assert proc.wait(timeout=10) == 0
    finally:
        proc.kill()
        proc.wait(timeout=10)
        proc.stdout.close()
        proc.stderr.close()
