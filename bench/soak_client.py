"""Soak of HarnessClient: many adjudications on one client while its server,
on 127.0.0.1, is killed and restarted, answers late, past the deadline, with
error statuses, with no verdict or with a payload that is no verdict, all at
random.  Some calls are cancelled by the caller.

It checks that every future resolves exactly once (a result, an exception or
the caller's cancellation; nothing completed twice, nothing reported to the
loop's exception handler), that no await outlives its bound, that calls
succeed again after each restart, and that memory and open files stay flat.
RSS is printed at the start (after a warm-up), the middle and the end.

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
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "harness_server"))

DEADLINE_MS = 800        # the client's per-call deadline (grpc-timeout)
AWAIT_BOUND = 20.0       # seconds: an await past this is a hang
START_TIMEOUT = 60.0


# ---------------------------------------------------------- the chaos server

def serve(port, seed, stubs, calm):
    """Runs in a child process: a grpcio harness service that misbehaves,
    unless `calm`."""
    import threading
    from concurrent import futures

    import grpc

    sys.path.insert(0, stubs)
    from vantrel.harness.v1 import harness_pb2 as pb

    rng = random.Random(seed)
    lock = threading.Lock()
    codes = [grpc.StatusCode.UNAVAILABLE, grpc.StatusCode.INTERNAL, grpc.StatusCode.UNAUTHENTICATED,
             grpc.StatusCode.RESOURCE_EXHAUSTED, grpc.StatusCode.PERMISSION_DENIED]

    def adjudicates(raw, context):
        with lock:
            roll, delay, code = rng.random(), rng.random(), rng.choice(codes)
        if calm:
            roll = 1.0
        request = pb.AdjudicatesRequest.FromString(raw)
        response = pb.AdjudicatesResponse()
        if roll < 0.08:
            time.sleep(delay * 0.3)                          # late, within the deadline
        elif roll < 0.10:
            time.sleep(DEADLINE_MS / 1000 + 0.5 + delay)     # past the deadline
        elif roll < 0.15:
            context.abort(code, "chaos")
        elif roll < 0.17:
            return response.SerializeToString()              # no verdict
        elif roll < 0.19:
            ev = response.events.add(event_id="bad")
            ev.payload.update({"decision": "Perhaps"})        # not a verdict
            return response.SerializeToString()
        for ev in request.events:
            out = response.events.add(event_id=ev.event_id)
            out.payload.update({"decision": "Allow", "mode": "monitor"})
        return response.SerializeToString()

    handler = grpc.method_handlers_generic_handler("vantrel.harness.v1.HarnessService", {
        "Adjudicates": grpc.unary_unary_rpc_method_handler(
            adjudicates, request_deserializer=lambda b: b, response_serializer=lambda b: b)})
    server = grpc.server(futures.ThreadPoolExecutor(max_workers=64), options=[("grpc.so_reuseport", 0)])
    server.add_generic_rpc_handlers((handler,))
    if server.add_insecure_port(f"127.0.0.1:{port}") == 0:
        raise SystemExit(f"cannot bind 127.0.0.1:{port}")
    server.start()
    print(json.dumps({"port": port}), flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.wait_for_termination()


class ChaosServer:
    """The child server on a fixed port, killed and started again at will.
    Its process is driven from a thread so the event loop never blocks."""

    def __init__(self, port, stubs, rng):
        self.port, self.stubs, self.rng = port, stubs, rng
        self.proc = None
        self.starts = 0
        self.calm = False

    def _spawn(self):
        return subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--serve", str(self.port),
             "--seed", str(self.rng.randrange(1 << 30)), "--stubs", self.stubs]
            + (["--calm"] if self.calm else []),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def _start(self):
        deadline = time.monotonic() + START_TIMEOUT
        while True:  # the port may still be held briefly by the previous server
            proc = self._spawn()
            line = proc.stdout.readline()  # the child prints its port or exits
            if line:
                self.proc = proc
                return
            self._reap(proc)
            if time.monotonic() > deadline:
                raise SystemExit("chaos server did not start")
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


# ---------------------------------------------------------- the soak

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
    import harness_server

    pb = harness_server.load_stubs()
    stubs = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(pb.__file__))))
    rng = random.Random(args.seed)
    loop = asyncio.get_running_loop()
    loop_errors = []
    loop.set_exception_handler(lambda _loop, context: loop_errors.append(context.get("message")))

    server = ChaosServer(free_port(), stubs, rng)
    await server.start()
    client = vhc.HarnessClient(f"http://127.0.0.1:{server.port}", "soak-token")
    agent = vhc.Agent("agent-soak", "local")
    events = [vhc.Event(agent, "traj-soak", vhc.ToolCall("Bash", {"command": f"ls {i}", "n": i}))
              for i in range(16)]

    outcomes = collections.Counter()
    failures = []
    epoch_ok = collections.Counter()
    issued = finished = 0
    samples = {}
    stop_at = time.monotonic() + args.seconds

    async def one_call(i):
        nonlocal finished
        epoch = server.starts
        if rng.random() < 0.1:
            fut = client.adjudicates(events[i % 8: i % 8 + 1 + i % 3])
        else:
            fut = client.adjudicate(events[i % len(events)])
        if rng.random() < 0.02:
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
        if kind.startswith("RuntimeError"):
            await asyncio.sleep(rng.uniform(0.01, 0.05))  # a caller backs off before the next call
        if kind == "ok":
            epoch_ok[epoch] += 1
            result = fut.result()
            if not (isinstance(result, list) or result.decision == vhc.Decision.ALLOW):
                failures.append(f"call {i}: unexpected verdict {result!r}")
        finished += 1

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
            task = loop.create_task(one_call(issued))
            in_flight.add(task)
            issued += 1
            if issued == args.warmup:
                await asyncio.wait(in_flight)
                in_flight.clear()
                samples["start"] = (rss_mib(), open_files())
                print(f"start   {issued:7d} calls  RSS {samples['start'][0]:7.1f} MiB  "
                      f"open files {samples['start'][1]}", flush=True)
            if issued == (args.count + args.warmup) // 2:
                samples["middle"] = (rss_mib(), open_files())
                print(f"middle  {issued:7d} calls  RSS {samples['middle'][0]:7.1f} MiB  "
                      f"open files {samples['middle'][1]}", flush=True)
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
    # A last calm epoch: the client must work again against a healthy server.
    await server.kill()
    server.calm = True
    await server.start()
    calm_epoch = server.starts
    for i in range(50):
        await one_call(issued + i)
    await asyncio.sleep(0.5)
    samples["end"] = (rss_mib(), open_files())
    elapsed = time.monotonic() - begin
    print(f"end     {issued:7d} calls  RSS {samples['end'][0]:7.1f} MiB  open files {samples['end'][1]}")
    await server.kill()
    shutil.rmtree(stubs, ignore_errors=True)

    print(f"\n{finished} calls resolved of {issued + 50} issued in {elapsed:.1f} s "
          f"({finished / elapsed:.0f}/s), {server.starts} server starts")
    for kind, n in outcomes.most_common():
        print(f"  {n:7d}  {kind}")
    if finished != issued + 50:
        failures.append(f"{issued + 50 - finished} calls never resolved")
    if loop_errors:
        failures.append(f"{len(loop_errors)} errors reached the loop, e.g. {loop_errors[0]}")
    if epoch_ok[calm_epoch] != 50:
        failures.append(f"only {epoch_ok[calm_epoch]} of 50 calls succeeded after the last restart")
    dead = [e for e in range(1, calm_epoch) if epoch_ok[e] == 0]
    print(f"server epochs without a single success: {len(dead)} of {calm_epoch - 1}")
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
    parser.add_argument("--serve", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--stubs", help=argparse.SUPPRESS)
    parser.add_argument("--calm", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.serve:
        return serve(args.serve, args.seed, args.stubs, args.calm)
    os.environ["VANTREL_HARNESS_ADJUDICATES_TIMEOUT_MS"] = str(DEADLINE_MS)
    os.environ["GCE_METADATA_HOST"] = "127.0.0.1:9"
    return asyncio.run(soak(args))


if __name__ == "__main__":
    sys.exit(main())
