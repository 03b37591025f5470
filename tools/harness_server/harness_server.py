"""A local harness service: a real gRPC server (grpcio) with a scriptable
handler, used by the transport and client tests, the demo and the benchmarks.

    python tools/harness_server/harness_server.py [--port N] [--tls DIR]
        [--script JSON] [--echo] [--policy demo]

Prints one JSON line when serving: {"port": N, "ca": path-or-null}.

Without a script every request event is answered with an "Allow" verdict
(same event id); with --policy demo each one is answered by
demo_policy.decide(envelope) instead (same event id).

A script is a JSON object:
    {"delay_ms": int,                              # wait before answering
     "code": int, "message": str,                  # fail with this status
     "events": [payload-dict or null, ...],        # the response events
     "echo": true or "reason",                     # payload tells what came in
     "stats": true}                                # payload tells the counters
With "echo" the single response event's payload holds "decision": "Allow",
"seen": {metadata, request_hex, reencoded_equal, request}, and "reason": the
JSON text of {"metadata": ..., "request": ...}, so that a client that shows
only the verdict's fields can read it too.  "echo": "reason" leaves "seen"
out: the text alone, for requests nested deeper than a client reads in a
response.  With "stats" the single response event's "reason" is the JSON
text of the counters (below).

Requests are read without protobuf's default nesting limit of 100 levels:
event content may nest 128 levels, each two or three message levels deep.

Where a request's script comes from, the first that applies:
  1. the metadata entry "x-script";
  2. the trajectory id of the request's first event, when it begins with
     "script:" (the rest is the script): the way for clients that cannot set
     metadata of their own, such as the Python HarnessClient;
  3. --script (default: none; --echo stands for {"echo": true}).

Counters, kept since the server started: "requests" (Adjudicates calls
received), "events" (request events received) and "abandoned" (calls whose
client went away, by cancel or deadline, while a delay was running).
"""

import argparse
import json
import os
import shutil
import sys
import tempfile
import threading
import time
from concurrent import futures

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def load_stubs():
    """Generates the message classes from proto/ into a private directory."""
    from grpc_tools import protoc
    import grpc_tools

    out = tempfile.mkdtemp(prefix="vhc-stubs-")
    include = os.path.join(os.path.dirname(grpc_tools.__file__), "_proto")
    rc = protoc.main([
        "protoc", f"-I{os.path.join(ROOT, 'proto')}", f"-I{include}", f"--python_out={out}",
        os.path.join(ROOT, "proto", "vantrel", "harness", "v1", "harness.proto"),
    ])
    if rc != 0:
        raise SystemExit("protoc failed")
    sys.path.insert(0, out)
    from vantrel.harness.v1 import harness_pb2  # noqa: E402
    # Imported now, so the generated files are no longer needed; the server
    # may end with os._exit, which would skip any cleanup at exit.
    sys.path.remove(out)
    shutil.rmtree(out, ignore_errors=True)
    return harness_pb2


SCRIPT_PREFIX = "script:"


class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.values = {"requests": 0, "events": 0, "abandoned": 0}

    def add(self, name, n=1):
        with self.lock:
            self.values[name] += n

    def snapshot(self):
        with self.lock:
            return dict(self.values)


def script_of(md, request, default_script):
    if "x-script" in md:
        return json.loads(md["x-script"])
    if request.events and request.events[0].trajectory_id.startswith(SCRIPT_PREFIX):
        return json.loads(request.events[0].trajectory_id[len(SCRIPT_PREFIX):])
    return json.loads(default_script)


def wait(delay_ms, context):
    """Sleeps in short steps; False when the client went away meanwhile."""
    end = time.monotonic() + delay_ms / 1000.0
    while time.monotonic() < end:
        if not context.is_active():
            return False
        time.sleep(min(0.01, max(0.0, end - time.monotonic())))
    return context.is_active()


def allow_deep_messages():
    """Lifts protobuf's nesting limit for the messages this process reads."""
    try:
        from google._upb import _message
    except ImportError:  # another protobuf implementation: its own limits stay
        return
    _message.SetAllowOversizeProtos(True)


def make_handler(pb, default_script, policy=None):
    import grpc
    from google.protobuf import json_format

    counters = Counters()

    def verdict(event_id, payload):
        ev = pb.Event(event_id=event_id)
        if payload is not None:
            ev.payload.update(payload)
        return ev

    def adjudicates(raw, context):
        request = pb.AdjudicatesRequest.FromString(raw)
        counters.add("requests")
        counters.add("events", len(request.events))
        md = {}
        for k, v in context.invocation_metadata():
            md[k] = v if isinstance(v, str) else v.hex()
        script = script_of(md, request, default_script)
        if script.get("delay_ms") and not wait(script["delay_ms"], context):
            counters.add("abandoned")
            context.abort(grpc.StatusCode.CANCELLED, "client went away")
        if script.get("code"):
            code = next(c for c in grpc.StatusCode if c.value[0] == script["code"])
            context.abort(code, script.get("message", ""))
        response = pb.AdjudicatesResponse()
        if script.get("echo"):
            request_dict = json_format.MessageToDict(request, preserving_proto_field_name=True)
            seen = {
                "metadata": md,
                "request_hex": raw.hex(),
                "reencoded_equal": request.SerializeToString(deterministic=True) == raw,
                "request": request_dict,
            }
            reason = json.dumps({"metadata": md, "request": request_dict})
            payload = {"decision": "Allow", "reason": reason}
            if script["echo"] != "reason":
                payload["seen"] = seen
            response.events.append(verdict("echo", payload))
        elif script.get("stats"):
            response.events.append(verdict("stats", {"decision": "Allow", "reason": json.dumps(counters.snapshot())}))
        elif "events" in script:
            for i, payload in enumerate(script["events"]):
                response.events.append(verdict(f"r{i}", payload))
        elif policy is not None:
            for ev in request.events:
                envelope = json_format.MessageToDict(ev.payload) if ev.HasField("payload") else {}
                response.events.append(verdict(ev.event_id, policy.decide(envelope)))
        else:
            for ev in request.events:
                response.events.append(verdict(ev.event_id, {"decision": "Allow", "mode": "monitor"}))
        return response.SerializeToString()

    return grpc.method_handlers_generic_handler("vantrel.harness.v1.HarnessService", {
        "Adjudicates": grpc.unary_unary_rpc_method_handler(
            adjudicates, request_deserializer=lambda b: b, response_serializer=lambda b: b),
    })


def tls_credentials(directory):
    import grpc
    import trustme

    ca = trustme.CA()
    cert = ca.issue_cert("127.0.0.1", "localhost")
    os.makedirs(directory, exist_ok=True)
    ca_path = os.path.join(directory, "ca.pem")
    ca.cert_pem.write_to_path(ca_path)
    key = cert.private_key_pem.bytes()
    chain = b"".join(blob.bytes() for blob in cert.cert_chain_pems)
    return grpc.ssl_server_credentials([(key, chain)]), ca_path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls", metavar="DIR", help="serve TLS with a fresh test CA written to DIR")
    parser.add_argument("--workers", type=int, default=32)
    parser.add_argument("--echo", action="store_true", help="echo every request unless it has a script")
    parser.add_argument("--script", metavar="JSON", help="the script of requests that bring none")
    parser.add_argument("--policy", choices=["demo"], help="answer events with demo_policy.decide")
    args = parser.parse_args()

    import grpc

    policy = None
    if args.policy == "demo":
        sys.path.insert(0, HERE)
        import demo_policy as policy  # noqa: E402

    default_script = args.script or ('{"echo": true}' if args.echo else "{}")
    json.loads(default_script)  # a bad --script fails here, not at the first request
    pb = load_stubs()
    allow_deep_messages()
    server = grpc.server(futures.ThreadPoolExecutor(max_workers=args.workers),
                         options=[("grpc.max_receive_message_length", 64 << 20),
                                  ("grpc.max_send_message_length", 64 << 20),
                                  ("grpc.so_reuseport", 0)])
    server.add_generic_rpc_handlers((make_handler(pb, default_script, policy),))
    address = f"{args.host}:{args.port}"
    ca_path = None
    if args.tls:
        creds, ca_path = tls_credentials(args.tls)
        port = server.add_secure_port(address, creds)
    else:
        port = server.add_insecure_port(address)
    if port == 0:
        raise SystemExit(f"cannot bind {address}")
    server.start()
    print(json.dumps({"port": port, "ca": ca_path}), flush=True)
    # Ends with its parent: stdin closes when the test process goes away.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.wait_for_termination()


if __name__ == "__main__":
    main()
