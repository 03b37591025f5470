"""The constructor waits for its connection without the interpreter lock,
and Ctrl-C ends the wait."""

import json
import signal
import subprocess
import sys
import time

from client_support import child_env, silent_listener, server  # noqa: F401

CHILD = r"""
import json, os, sys, threading, time
import vantrel_harness_client as vhc

ticks = 0
def other_thread():
    global ticks
    while True:
        ticks += 1
        time.sleep(0.01)
threading.Thread(target=other_thread, daemon=True).start()

print("connecting", flush=True)
started = time.monotonic()
try:
    vhc.HarnessClient(os.environ["SILENT"], "tok")
    outcome = "connected"
except KeyboardInterrupt:
    outcome = "interrupted"
waited = time.monotonic() - started
# The process goes on normally: a later connection works.
client = vhc.HarnessClient(os.environ["ENDPOINT"], "tok")
print(json.dumps({"outcome": outcome, "ticks_per_second": ticks / waited, "repr": repr(client)}), flush=True)
"""


def test_ctrl_c_abandons_the_connect(tmp_path, server):
    with silent_listener() as port:
        env = child_env(tmp_path, SILENT=f"https://127.0.0.1:{port}", ENDPOINT=server)
        proc = subprocess.Popen([sys.executable, "-c", CHILD], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        try:
            assert proc.stdout.readline() == "connecting\n"
            time.sleep(0.5)
            proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=30)
        finally:
            proc.kill()
            proc.wait()
    assert proc.returncode == 0, err
    result = json.loads(out)
    assert result["outcome"] == "interrupted"
    assert result["repr"] == "HarnessClient(mode='grpc')"
    # Other Python threads ran while the constructor waited.
    assert result["ticks_per_second"] > 10
