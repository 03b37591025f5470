"""End-to-end adjudications from Python: HarnessClient against a grpcio
asyncio client (grpc.aio) sending the same events, both on one event loop in
this process, against local servers this script starts on 127.0.0.1.

For each client it measures the per-call latency at concurrency 1 and the
throughput at concurrency 64 and 512, and prints our figures as ratios to the
grpc.aio ones measured in the same run (latency: lower is better for us;
throughput: higher is better).  The CPU the server processes used in each
measurement is printed beside it: a server near its ceiling (its threads'
worth of cores, or about one core for the Python harness server) measures
itself rather than the client.

    python bench/bench_client.py [--seconds S] [--rounds R] [--servers N]
                                 [--python-server] [--workers W]
                                 [--fast-server PATH] [--threads T] [--nghttpd]

By default the harness server is harness_server_fast, the C++ build of the
service (built with VHC_BUILD_BENCH=ON; --fast-server names another build of
it) with T threads: a real gRPC server that is not the bottleneck.
--python-server measures against tools/harness_server/harness_server.py with
W threads instead, which saturates its one interpreter long before the
clients do.  --servers N starts N harness server processes and spreads the
calls of each client over one connection to each of them.  --nghttpd also
measures both clients against nghttpd serving a precomputed reply.
"""

import argparse
import asyncio
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SERVER = os.path.join(ROOT, "tools", "harness_server", "harness_server.py")
FAST_SERVER = os.path.join(ROOT, "build", "release", "harness_server_fast")
METHOD = "/vantrel.harness.v1.HarnessService/Adjudicates"
CLK_TCK = os.sysconf("SC_CLK_TCK")
START_TIMEOUT = 60.0   # seconds for a server to print its port
CALL_TIMEOUT = 30.0    # seconds any one call may take before the bench gives up

sys.path.insert(0, os.path.dirname(SERVER))
import harness_server  # noqa: E402  (the stub generation the server itself uses)

import vantrel_harness_client as vhc  # noqa: E402


def sample_event():
    """A typical tool call: an envelope of about 900 bytes of JSON."""
    agent = vhc.Agent("agent-bench", "local", platform="cli")
    call = vhc.ToolCall("Bash", {
        "command": "pytest -q tests/unit --maxfail=1 -k 'not slow'",
        "cwd": "/home/dev/projects/service",
        "timeout_ms": 120000,
        "env": {"PYTHONPATH": "src", "CI": "1"},
        "files": [f"src/service/module_{i}.py" for i in range(6)],
    }, call_id="call-bench")
    return vhc.Event(agent, "traj-bench", call, provider_call_id="prov-call-1")


# ------------------------------------------------------------------ servers

class Server:
    """A server process on 127.0.0.1 that ends with this script."""

    def __init__(self, argv, port=None, cwd=None):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, cwd=cwd)
        self.port = port

    def wait_for_port_line(self):
        import selectors
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        if not sel.select(START_TIMEOUT):
            raise SystemExit("server did not start in time")
        line = self.proc.stdout.readline()
        if not line:
            raise SystemExit("server exited before serving")
        self.port = json.loads(line)["port"]

    def wait_until_listening(self):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("server did not listen in time")

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK_TCK

    def stop(self):
        self.proc.kill()
        self.proc.wait(timeout=10)
        for stream in (self.proc.stdin, self.proc.stdout):
            if stream:
                stream.close()


def harness_server_argv(args):
    """The command of one harness server process, and how to describe it."""
    if args.python_server:
        return ([sys.executable, SERVER, "--host", "127.0.0.1", "--port", "0", "--workers", str(args.workers)],
                f"harness server (Python): {args.servers} process(es) x {args.workers} threads")
    if not os.access(args.fast_server, os.X_OK):
        raise SystemExit(f"{args.fast_server} not found: build with VHC_BUILD_BENCH=ON "
                         "(or pass --fast-server PATH, or --python-server)")
    return ([args.fast_server, "--port", "0", "--threads", str(args.threads)],
            f"harness server (C++): {args.servers} process(es) x {args.threads} threads")


def start_harness_servers(count, argv):
    servers = [Server(argv) for _ in range(count)]
    for s in servers:
        s.wait_for_port_line()
    return servers


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_nghttpd(pb, directory):
    """nghttpd answering every call with one precomputed Allow verdict."""
    response = pb.AdjudicatesResponse()
    verdict = response.events.add(event_id="evt")
    verdict.payload.update({"decision": "Allow", "mode": "monitor"})
    body = response.SerializeToString()
    path = os.path.join(directory, METHOD.lstrip("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\0" + len(body).to_bytes(4, "big") + body)
    port = free_port()
    server = Server([shutil.which("nghttpd"), "--no-tls", "-d", directory,
                     "--trailer=grpc-status: 0", "--address=127.0.0.1", str(port)], port=port)
    server.wait_until_listening()
    return server


# ------------------------------------------------------------------ clients

class Ours:
    name = "HarnessClient"

    def __init__(self, ports, event):
        self.clients = [vhc.HarnessClient(f"http://127.0.0.1:{p}", "bench-token") for p in ports]
        self.event = event

    def call(self, i):
        return self.clients[i % len(self.clients)].adjudicate(self.event)


class GrpcAio:
    name = "grpc.aio"

    def __init__(self, ports, event, pb):
        import grpc
        from google.protobuf import json_format, timestamp_pb2
        self.pb, self.json_format, self.timestamp = pb, json_format, timestamp_pb2.Timestamp
        self.channels = [grpc.aio.insecure_channel(f"127.0.0.1:{p}") for p in ports]
        self.stubs = [ch.unary_unary(METHOD, request_serializer=pb.AdjudicatesRequest.SerializeToString,
                                     response_deserializer=pb.AdjudicatesResponse.FromString)
                      for ch in self.channels]
        self.event = event

    def request(self):
        d = self.event.to_dict()
        ts = self.timestamp()
        ts.FromJsonString(d["timestamp"])
        request = self.pb.AdjudicatesRequest()
        wire = request.events.add(event_id=d["event_id"], trajectory_id=d["trajectory_id"],
                                  agent_id=d["agent"]["id"], timestamp=ts,
                                  event_type=self.event.category, event_name=self.event.event_type)
        wire.payload.update(d)
        return request

    async def call(self, i):
        response = await self.stubs[i % len(self.stubs)](self.request(), metadata=(
            ("authorization", "Bearer bench-token"),))
        payload = self.json_format.MessageToDict(response.events[-1].payload)
        return vhc.Adjudicated.from_dict(payload)

    async def close(self):
        for ch in self.channels:
            await ch.close()


# ------------------------------------------------------------------ measuring

async def measure(client, concurrency, seconds, servers):
    loop = asyncio.get_running_loop()
    stop = loop.time() + seconds
    latencies = []
    # One caller keeps to one connection: spreading it would only measure
    # how quickly idle servers wake up.
    counter = iter(range(1 << 62)) if concurrency > 1 else iter(lambda: 0, None)

    async def worker():
        while loop.time() < stop:
            t = time.perf_counter()
            result = await asyncio.wait_for(client.call(next(counter)), CALL_TIMEOUT)
            latencies.append(time.perf_counter() - t)
            assert result.decision == vhc.Decision.ALLOW

    cpu = [s.cpu_seconds() for s in servers]
    start = time.perf_counter()
    await asyncio.gather(*(worker() for _ in range(concurrency)))
    wall = time.perf_counter() - start
    server_cores = sum(s.cpu_seconds() - c for s, c in zip(servers, cpu)) / wall
    return {"rate": len(latencies) / wall, "median": statistics.median(latencies),
            "cores": server_cores}


async def compare(label, servers, ports, pb, args):
    event = sample_event()
    ours, theirs = Ours(ports, event), GrpcAio(ports, event, pb)
    print(f"\n{label}")
    for concurrency in (1, 64, 512):
        best = {}
        for _ in range(args.rounds):
            for client in (theirs, ours):  # alternate so drift hits both
                await measure(client, concurrency, min(0.5, args.seconds), servers)  # warm up
                m = await measure(client, concurrency, args.seconds, servers)
                if client.name not in best or m["rate"] > best[client.name]["rate"]:
                    best[client.name] = m
        a, b = best[ours.name], best[theirs.name]
        if concurrency == 1:
            print(f"  c=1    latency  {ours.name} {a['median'] * 1e6:8.1f} us   {theirs.name} "
                  f"{b['median'] * 1e6:8.1f} us   ratio {a['median'] / b['median']:.2f} (goal <= 0.50)   "
                  f"server CPU {a['cores']:.2f} / {b['cores']:.2f} cores")
        else:
            print(f"  c={concurrency:<4} calls/s  {ours.name} {a['rate']:8.0f}      {theirs.name} "
                  f"{b['rate']:8.0f}      ratio {a['rate'] / b['rate']:.2f} (goal >= 3.00)   "
                  f"server CPU {a['cores']:.2f} / {b['cores']:.2f} cores")
    await theirs.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=3.0, help="per measurement")
    parser.add_argument("--rounds", type=int, default=2, help="best of this many measurements")
    parser.add_argument("--servers", type=int, default=1, help="harness server processes")
    parser.add_argument("--python-server", action="store_true",
                        help="measure against the Python harness server instead of the C++ one")
    parser.add_argument("--workers", type=int, default=32, help="threads of each Python harness server")
    parser.add_argument("--fast-server", default=FAST_SERVER, metavar="PATH",
                        help="the C++ harness server binary (default: %(default)s)")
    parser.add_argument("--threads", type=int, default=2, help="threads of each C++ harness server")
    parser.add_argument("--nghttpd", action="store_true", help="also measure against nghttpd")
    args = parser.parse_args()
    if not hasattr(vhc, "HarnessClient"):
        raise SystemExit("this build of the module has no HarnessClient")
    os.environ["GCE_METADATA_HOST"] = "127.0.0.1:9"

    pb = harness_server.load_stubs()
    argv, label = harness_server_argv(args)
    servers = start_harness_servers(args.servers, argv)
    try:
        asyncio.run(compare(label, servers, [s.port for s in servers], pb, args))
    finally:
        for s in servers:
            s.stop()
    if args.nghttpd:
        if not shutil.which("nghttpd"):
            raise SystemExit("nghttpd not found (Debian package nghttp2-server)")
        with tempfile.TemporaryDirectory(prefix="vhc-bench-") as directory:
            server = start_nghttpd(pb, directory)
            try:
                asyncio.run(compare("nghttpd, precomputed reply", [server], [server.port], pb, args))
            finally:
                server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
