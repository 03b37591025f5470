"""Soak of HarnessClient: many adjudications on one client while the local
harness server (tools/harness_server/harness_server.py, on 127.0.0.1) is
killed and restarted at random, and answers at random late, past the
deadline, with an error status, with no verdict or with a payload that is no
verdict (chosen per call through the server's trajectory-id scripts).  Some
calls are cancelled by the caller.

It checks that every future resolves exactly once (a result, an exception or
the caller's cancellation; nothing completed twice, which asyncio would
report to the loop's exception handler), that no await outlives its bound,
that calls succeed again after the last restart, and that memory and open
files stay flat.  RSS is printed at the start (after a warm-up), the middle
and the end.

    python bench/soak_client.py [--count N] [--seconds S] [--concurrency C]

Exits 0 when every check holds, 1 otherwise.  Bounded by --count calls and
--seconds of wall time, whichever ends first.
"""

import argparse
import asyncio
import collections
import json
import os
import random
import re
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(os.path.dirname(HERE), "tools", "harness_server", "harness_server.py")

DEADLINE_MS = 800        # the client's per-call deadline (grpc-timeout)
AWAIT_BOUND = 20.0       # seconds: an await past this is a hang
START_TIMEOUT = 60.0
CALM = "traj-soak"       # a trajectory id that brings no script


def scripts(rng):
    """(weight, script) pairs; None is a plain Allow."""
    late = [{"delay_ms": rng.randrange(300)} for _ in range(8)]
    past = [{"delay_ms": DEADLINE_MS + 500 + rng.randrange(1000)} for _ in range(4)]
    codes = [{"code": code, "message": "chaos"} for code in (14, 13, 16, 8, 7)]
    return ([(0.81, None)] + [(0.08 / len(late), s) for s in late] + [(0.02 / len(past), s) for s in past]
            + [(0.05 / len(codes), s) for s in codes]
            + [(0.02, {"events": []}), (0.02, {"events": [{"decision": "Perhaps"}]})])


class Server:
    """The harness server on a fixed port, killed and started again at will.
    Its process is driven from a thread so the event loop never blocks."""

    def __init__(self, port):
        self.port = port
        self.proc = None
        self.starts = 0

    def _start(self):
        deadline = time.monotonic() + START_TIMEOUT
        while True:  # the port may still be held briefly by the previous server
            proc = subprocess.Popen([sys.executable, SERVER, "--port", str(self.port), "--workers", "64"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if proc.stdout.readline():  # the port line, or nothing when it exits
                self.proc = proc
                return
            self._reap(proc)
            if time.monotonic() > deadline:
                raise SystemExit("harness server did not start")
            time.sleep(0.2)

    @staticmethod
    def _reap(proc):
        proc.kill()
        proc.wait(timeout=30)
        proc.stdin.close()
        proc.stdout.close()

    async def start(self):
        await asyncio.get_running_loop().run_in_executor(None, self._start)
        self.starts += 1

    async def kill(self):
        if self.proc:
            proc, self.proc = self.proc, None
            await asyncio.get_running_loop().run_in_executor(None, self._reap, proc)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_mib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / (1 << 20)


def open_files():
    return len(os.listdir("/proc/self/fd"))


def outcome_of(fut):
    """The future's outcome as a tally key: "ok", "cancelled" or the error's
    type and text with numbers blanked."""
    if fut.cancelled():
        return "cancelled"
    exc = fut.exception()
    if exc is None:
        return "ok"
    return f"{type(exc).__name__}: {re.sub(r'[0-9]+', '#', str(exc))[:90]}"


async def soak(args):
    import vantrel_harness_client as vhc

    rng = random.Random(args.seed)
    loop = asyncio.get_running_loop()
    loop_errors = []
    loop.set_exception_handler(lambda _loop, context: loop_errors.append(context.get("message")))

    server = Server(free_port())
    await server.start()
    client = vhc.HarnessClient(f"http://127.0.0.1:{server.port}", "soak-token")
    agent = vhc.Agent("agent-soak", "local")
    weighted = scripts(rng)
    weights = [w for w, _ in weighted]
    events = [vhc.Event(agent, CALM if s is None else "script:" + json.dumps(s),
                        vhc.ToolCall("Bash", {"command": f"ls {i}", "n": i}))
              for i, (_, s) in enumerate(weighted)]
    calm_events = [e for e in events if e.trajectory_id == CALM]

    outcomes = collections.Counter()
    failures = []
    epoch_ok = collections.Counter()
    issued = finished = 0
    samples = {}
    stop_at = time.monotonic() + args.seconds

    def sample(name):
        samples[name] = (rss_mib(), open_files())
        print(f"{name:7s} {issued:7d} calls  RSS {samples[name][0]:7.1f} MiB  open files {samples[name][1]}",
              flush=True)

    async def one_call(i, pool=None):
        nonlocal finished
        epoch = server.starts
        picks = pool or rng.choices(events, weights, k=1 + (i % 3 if rng.random() < 0.1 else 0))
        fut = client.adjudicates(picks) if len(picks) > 1 else client.adjudicate(picks[0])
        if pool is None and rng.random() < 0.02:
            loop.call_later(rng.random() * 0.05, fut.cancel)
        try:
            await asyncio.wait_for(asyncio.shield(fut), AWAIT_BOUND)
        except asyncio.TimeoutError:
            failures.append(f"call {i} still pending after {AWAIT_BOUND} s")
            fut.cancel()
            return
        except BaseException:  # noqa: BLE001 - tallied from the future below
            pass
        kind = outcome_of(fut)
        outcomes[kind] += 1
        finished += 1
        if kind == "ok":
            epoch_ok[epoch] += 1
            result = fut.result()
            verdicts = result if isinstance(result, list) else [result]
            if any(v.decision != vhc.Decision.ALLOW for v in verdicts):
                failures.append(f"call {i}: unexpected verdict {result!r}")
        elif kind != "cancelled":
            await asyncio.sleep(rng.uniform(0.01, 0.05))  # a caller backs off before the next call

    async def chaos():
        while True:
            await asyncio.sleep(rng.uniform(0.5, 3.0))
            await server.kill()
            await asyncio.sleep(rng.choice([0.0, 0.05, 0.3, 1.0]))
            await server.start()

    async def issue():
        nonlocal issued
        in_flight = set()
        while issued < args.count and time.monotonic() < stop_at:
            while len(in_flight) >= args.concurrency:
                _, in_flight = await asyncio.wait(in_flight, return_when=asyncio.FIRST_COMPLETED)
            in_flight.add(loop.create_task(one_call(issued)))
            issued += 1
            if issued == args.warmup:
                await asyncio.wait(in_flight)
                in_flight.clear()
                sample("start")
            elif issued == (args.count + args.warmup) // 2:
                sample("middle")
        if in_flight:
            await asyncio.wait(in_flight)

    chaos_task = loop.create_task(chaos())
    begin = time.monotonic()
    try:
        await issue()
    finally:
        chaos_task.cancel()
        try:
            await chaos_task
        except asyncio.CancelledError:
            pass
    # A last calm epoch: after one more restart every call must succeed.
    await server.kill()
    await server.start()
    calm_epoch, calm_calls = server.starts, 50
    for i in range(calm_calls):
        await one_call(issued + i, pool=[calm_events[0]])
    issued += calm_calls
    elapsed = time.monotonic() - begin
    await asyncio.sleep(0.5)
    sample("end")
    await server.kill()

    print(f"\n{finished} calls resolved of {issued} issued in {elapsed:.1f} s "
          f"({finished / elapsed:.0f}/s), {server.starts} server starts")
    for kind, n in outcomes.most_common():
        print(f"  {n:7d}  {kind}")
    if finished != issued:
        failures.append(f"{issued - finished} calls never resolved")
    if loop_errors:
        failures.append(f"{len(loop_errors)} errors reached the loop, e.g. {loop_errors[0]}")
    if epoch_ok[calm_epoch] != calm_calls:
        failures.append(f"only {epoch_ok[calm_epoch]} of {calm_calls} calls succeeded after the last restart")
    dead = [e for e in range(1, calm_epoch) if epoch_ok[e] == 0]
    print(f"server runs without a single success: {len(dead)} of {calm_epoch - 1}")
    if "start" in samples:
        grown = samples["end"][0] - samples["start"][0]
        if grown > args.rss_limit:
            failures.append(f"RSS grew by {grown:.1f} MiB (limit {args.rss_limit} MiB)")
        if samples["end"][1] > samples["start"][1] + 16:
            failures.append(f"open files grew from {samples['start'][1]} to {samples['end'][1]}")
    for f in failures[:20]:
        print("FAIL:", f)
    print("PASS" if not failures else f"FAILED ({len(failures)} problems)")
    return 0 if not failures else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=100_000, help="calls to make")
    parser.add_argument("--seconds", type=float, default=600.0, help="wall-time bound")
    parser.add_argument("--concurrency", type=int, default=256, help="calls in flight")
    parser.add_argument("--warmup", type=int, default=5_000, help="calls before the first RSS sample")
    parser.add_argument("--rss-limit", type=float, default=64.0, help="MiB of growth allowed")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    os.environ["VANTREL_HARNESS_ADJUDICATES_TIMEOUT_MS"] = str(DEADLINE_MS)
    os.environ["GCE_METADATA_HOST"] = "127.0.0.1:9"
    return asyncio.run(soak(args))


if __name__ == "__main__":
    sys.exit(main())
