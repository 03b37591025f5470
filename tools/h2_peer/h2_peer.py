"""A raw HTTP/2 server (the h2 package) for the replies no gRPC server sends.

    python tools/h2_peer/h2_peer.py [--tls DIR] [--alpn h2|http/1.1|none|refuse] [--script S]

With --alpn refuse the TLS handshake ends in a no_application_protocol alert.

Prints one JSON line when serving: {"port": N, "ca": path-or-null}.  Each
request's "x-script" header picks the reply (--script, default "ok", when the
request has none):
    ok                  a valid empty response, status in the trailers
    flag:N              a message whose flag byte is N
    length:N            a prefix announcing N bytes (nothing follows)
    bytes:HEX           one message with these bytes, then status 0
    none                no message, status 0 in the trailers
    http:N              HTTP status N with an HTML page, no grpc-status anywhere
    trailers-only:TEXT  grpc-status TEXT in the head, end of stream
    head:N:MSG          grpc-status N with MSG in a head that leaves the stream
                        open; nothing follows
    head-flag:N:MSG     the same head, then at once a message whose flag byte
                        is 2; the stream stays open
    trailer:N:MSG       a valid message, then grpc-status N with MSG
    ok-head-trailer:N:MSG  the same, after a head that carries grpc-status 0
    rst:N               RST_STREAM with error code N
    goaway              GOAWAY (last stream 0), then nothing
    goaway-after        a valid empty response, then GOAWAY naming this
                        stream as the last one processed
    big:N               a valid response of exactly N bytes whose single
                        event's id fills it
    size                a valid response whose single event's id is the
                        number of body bytes the request carried
    close               close the connection
    hang                never answer
    headers             a valid response whose single event's id is the
                        request's headers as JSON
    stats               a valid response whose single event's id is
                        "<connections>:<streams>:<resets received>"
    sensitive           a valid response whose single event's id is JSON:
                        the names the request sent never-indexed, and the
                        names in this connection's HPACK decoding table
"""

import argparse
import json
import os
import socket
import ssl
import sys
import threading

import h2.config
import h2.connection
import h2.events
import h2.exceptions
from hpack import NeverIndexedHeaderTuple

NO_APPLICATION_PROTOCOL_ALERT = 120
DEFAULT_SCRIPT = "ok"
STATS = {"connections": 0, "streams": 0, "resets": 0}
LOCK = threading.Lock()


def frame(message, flag=0):
    return bytes([flag]) + len(message).to_bytes(4, "big") + message


def varint(n):
    out = b""
    while n >= 0x80:
        out += bytes([(n & 0x7F) | 0x80])
        n >>= 7
    return out + bytes([n])


def event_message(event_id):
    body = event_id.encode()
    ev = b"\x0a" + varint(len(body)) + body
    return b"\x0a" + varint(len(ev)) + ev


def sized_event_message(total):
    """An AdjudicatesResponse of exactly `total` bytes: one event whose id
    takes up the room that the keys and lengths leave."""
    for id_len in range(total - 2, 0, -1):
        message = event_message("x" * id_len)
        if len(message) == total:
            return message
        if len(message) < total:
            break
    raise ValueError(f"no single-event message of {total} bytes")


class Outbox:
    """Response bodies, sent as the client's flow-control windows allow."""

    def __init__(self, conn):
        self.conn = conn
        self.pending = {}  # stream id -> [remaining body, trailers or None]

    def send(self, sid, body, trailers=None):
        self.pending[sid] = [memoryview(body), trailers]
        self.pump()

    def drop(self, sid):
        self.pending.pop(sid, None)

    def pump(self):
        for sid in list(self.pending):
            body, trailers = self.pending[sid]
            while body:
                n = min(len(body), self.conn.local_flow_control_window(sid), self.conn.max_outbound_frame_size)
                if n <= 0:
                    break
                self.conn.send_data(sid, body[:n].tobytes())
                body = body[n:]
            self.pending[sid][0] = body
            if not body:
                del self.pending[sid]
                if trailers is not None:
                    self.conn.send_headers(sid, trailers, end_stream=True)


def serve(sock):
    conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
    outbox = Outbox(conn)
    requests = {}  # stream id -> {"headers": [...], "size": body bytes}
    try:
        conn.initiate_connection()
        sock.sendall(conn.data_to_send())
        while True:
            data = sock.recv(65536)
            if not data:
                return
            for ev in conn.receive_data(data):
                if isinstance(ev, h2.events.RequestReceived):
                    requests[ev.stream_id] = {"headers": ev.headers, "size": 0}
                    with LOCK:
                        STATS["streams"] += 1
                elif isinstance(ev, h2.events.DataReceived):
                    requests[ev.stream_id]["size"] += len(ev.data)
                    conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
                elif isinstance(ev, h2.events.StreamReset):
                    outbox.drop(ev.stream_id)
                    with LOCK:
                        STATS["resets"] += 1
                elif isinstance(ev, h2.events.WindowUpdated):
                    outbox.pump()
                elif isinstance(ev, h2.events.StreamEnded):
                    if not reply(conn, outbox, sock, ev.stream_id, requests.pop(ev.stream_id)):
                        return
            out = conn.data_to_send()
            if out:
                sock.sendall(out)
    except (OSError, h2.exceptions.ProtocolError):
        return
    finally:
        sock.close()


def reply(conn, outbox, sock, sid, request):
    headers = dict(request["headers"])
    script = headers.get("x-script", DEFAULT_SCRIPT)
    kind, _, arg = script.partition(":")
    head = [(":status", "200"), ("content-type", "application/grpc")]
    ok_trailers = [("grpc-status", "0")]

    def respond(message, flag=0):
        conn.send_headers(sid, head)
        outbox.send(sid, frame(message, flag), ok_trailers)

    if kind == "ok":
        respond(b"")
    elif kind == "flag":
        respond(b"", int(arg))
    elif kind == "length":
        conn.send_headers(sid, head)
        conn.send_data(sid, b"\x00" + int(arg).to_bytes(4, "big"))
    elif kind == "bytes":
        respond(bytes.fromhex(arg))
    elif kind == "big":
        respond(sized_event_message(int(arg)))
    elif kind == "size":
        respond(event_message(str(request["size"])))
    elif kind == "none":
        conn.send_headers(sid, head)
        conn.send_headers(sid, ok_trailers, end_stream=True)
    elif kind == "http":
        conn.send_headers(sid, [(":status", arg)])
        conn.send_data(sid, b"<html><body>unavailable</body></html>", end_stream=True)
    elif kind == "trailers-only":
        conn.send_headers(sid, head + [("grpc-status", arg), ("grpc-message", "only%20head")], end_stream=True)
    elif kind in ("head", "head-flag"):
        code, _, msg = arg.partition(":")
        conn.send_headers(sid, head + [("grpc-status", code), ("grpc-message", msg)])
        if kind == "head-flag":
            conn.send_data(sid, frame(b"", 2))
    elif kind in ("trailer", "ok-head-trailer"):
        code, _, msg = arg.partition(":")
        conn.send_headers(sid, head + ([("grpc-status", "0")] if kind == "ok-head-trailer" else []))
        outbox.send(sid, frame(b""), [("grpc-status", code), ("grpc-message", msg)])
    elif kind == "rst":
        conn.reset_stream(sid, int(arg))
    elif kind == "goaway":
        conn.close_connection(last_stream_id=0)
    elif kind == "goaway-after":
        respond(b"")
        conn.close_connection(last_stream_id=sid)
    elif kind == "close":
        sock.close()
        return False
    elif kind == "hang":
        pass
    elif kind == "headers":
        respond(event_message(json.dumps(headers, sort_keys=True)))
    elif kind == "stats":
        with LOCK:
            text = f"{STATS['connections']}:{STATS['streams']}:{STATS['resets']}"
        respond(event_message(text))
    elif kind == "sensitive":
        never_indexed = sorted(h[0] for h in request["headers"] if isinstance(h, NeverIndexedHeaderTuple))
        table = sorted({name.decode() for name, _ in conn.decoder.header_table.dynamic_entries})
        respond(event_message(json.dumps({"never_indexed": never_indexed, "table": table})))
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", metavar="DIR")
    parser.add_argument("--alpn", default="h2")
    parser.add_argument("--script", default="ok")
    args = parser.parse_args()
    global DEFAULT_SCRIPT
    DEFAULT_SCRIPT = args.script

    context = None
    ca_path = None
    if args.tls:
        import trustme

        ca = trustme.CA()
        cert = ca.issue_cert("127.0.0.1", "localhost")
        os.makedirs(args.tls, exist_ok=True)
        ca_path = os.path.join(args.tls, "ca.pem")
        ca.cert_pem.write_to_path(ca_path)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        cert.configure_cert(context)
        if args.alpn == "refuse":
            # The callback runs for every ClientHello; its number is the alert sent.
            context.sni_callback = lambda *_: NO_APPLICATION_PROTOCOL_ALERT
        elif args.alpn != "none":
            context.set_alpn_protocols([args.alpn])

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(128)
    print(json.dumps({"port": listener.getsockname()[1], "ca": ca_path}), flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    while True:
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with LOCK:
            STATS["connections"] += 1
        if context:
            try:
                sock = context.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError):
                sock.close()
                continue
        threading.Thread(target=serve, args=(sock,), daemon=True).start()


if __name__ == "__main__":
    main()
