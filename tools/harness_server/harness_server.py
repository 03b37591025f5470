"""A local harness service: a real gRPC server (grpcio) with a scriptable
handler, used by the transport tests, the demo and the benchmarks.

    python tools/harness_server/harness_server.py [--port N] [--tls DIR]

Prints one JSON line when serving: {"port": N, "ca": path-or-null}.

Without a script every request event is answered with an "Allow" verdict
(same event id).  A request may carry a script as the JSON text of the
metadata entry "x-script":
    {"delay_ms": int, "code": int, "message": str,
     "events": [payload-dict or null, ...],       # the response events
     "echo": true}                                 # payload tells what came in
With "echo" the single response event's payload holds "decision": "Allow"
and "seen": {metadata, request_hex, reencoded_equal, request}.
"""

import argparse
import json
import os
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
    return harness_pb2


def make_handler(pb, default_script):
    import grpc
    from google.protobuf import json_format

    def verdict(event_id, payload):
        ev = pb.Event(event_id=event_id)
        if payload is not None:
            ev.payload.update(payload)
        return ev

    def adjudicates(raw, context):
        request = pb.AdjudicatesRequest.FromString(raw)
        md = {}
        for k, v in context.invocation_metadata():
            md[k] = v if isinstance(v, str) else v.hex()
        script = json.loads(md.get("x-script", default_script))
        if script.get("delay_ms"):
            time.sleep(script["delay_ms"] / 1000.0)
        if script.get("code"):
            code = next(c for c in grpc.StatusCode if c.value[0] == script["code"])
            context.abort(code, script.get("message", ""))
        response = pb.AdjudicatesResponse()
        if script.get("echo"):
            seen = {
                "metadata": md,
                "request_hex": raw.hex(),
                "reencoded_equal": request.SerializeToString(deterministic=True) == raw,
                "request": json_format.MessageToDict(request, preserving_proto_field_name=True),
            }
            response.events.append(verdict("echo", {"decision": "Allow", "seen": seen}))
        elif "events" in script:
            for i, payload in enumerate(script["events"]):
                response.events.append(verdict(f"r{i}", payload))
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
    args = parser.parse_args()

    import grpc

    pb = load_stubs()
    server = grpc.server(futures.ThreadPoolExecutor(max_workers=args.workers),
                         options=[("grpc.max_receive_message_length", 64 << 20),
                                  ("grpc.max_send_message_length", 64 << 20),
                                  ("grpc.so_reuseport", 0)])
    server.add_generic_rpc_handlers((make_handler(pb, '{"echo": true}' if args.echo else "{}"),))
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
