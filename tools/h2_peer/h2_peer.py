"""A raw HTTP/2 server (the h2 package) for the replies no gRPC server sends.

    python tools/h2_peer/h2_peer.py [--tls DIR] [--alpn h2|http/1.1|none]

Prints one JSON line when serving: {"port": N, "ca": path-or-null}.  Each
request's "x-script" header picks the reply:
    ok                  a valid empty response, status in the trailers
    flag:N              a message whose flag byte is N
    length:N            a prefix announcing N bytes (nothing follows)
    bytes:HEX           one message with these bytes, then status 0
    none                no message, status 0 in the trailers
    http:N              HTTP status N, no grpc-status anywhere
    trailers-only:TEXT  grpc-status TEXT in the head, end of stream
    trailer:N:MSG       a valid message, then grpc-status N with MSG
    rst:N               RST_STREAM with error code N
    goaway              GOAWAY (last stream 0), then nothing
    close               close the connection
    hang                never answer
    headers             a valid response whose single event's id is the
                        request's headers as JSON
    stats               a valid response whose single event's id is
                        "<connections>:<streams>:<resets received>"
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


def serve(sock):
    conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
    headers = {}
    try:
        conn.initiate_connection()
        sock.sendall(conn.data_to_send())
        while True:
            data = sock.recv(65536)
            if not data:
                return
            for ev in conn.receive_data(data):
                if isinstance(ev, h2.events.RequestReceived):
                    headers[ev.stream_id] = dict(ev.headers)
                    with LOCK:
                        STATS["streams"] += 1
                elif isinstance(ev, h2.events.DataReceived):
                    conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
                elif isinstance(ev, h2.events.StreamReset):
                    with LOCK:
                        STATS["resets"] += 1
                elif isinstance(ev, h2.events.StreamEnded):
                    if not reply(conn, sock, ev.stream_id, headers.pop(ev.stream_id, {})):
                        return
            out = conn.data_to_send()
            if out:
                sock.sendall(out)
    except (OSError, h2.exceptions.ProtocolError):
        return
    finally:
        sock.close()


def reply(conn, sock, sid, headers):
    script = headers.get("x-script", "ok")
    kind, _, arg = script.partition(":")
    head = [(":status", "200"), ("content-type", "application/grpc")]
    ok_trailers = [("grpc-status", "0")]
    if kind == "ok":
        conn.send_headers(sid, head)
        conn.send_data(sid, frame(b""))
        conn.send_headers(sid, ok_trailers, end_stream=True)
    elif kind == "flag":
        conn.send_headers(sid, head)
        conn.send_data(sid, frame(b"", int(arg)))
        conn.send_headers(sid, ok_trailers, end_stream=True)
    elif kind == "length":
        conn.send_headers(sid, head)
        conn.send_data(sid, b"\x00" + int(arg).to_bytes(4, "big"))
    elif kind == "bytes":
        conn.send_headers(sid, head)
        conn.send_data(sid, frame(bytes.fromhex(arg)))
        conn.send_headers(sid, ok_trailers, end_stream=True)
    elif kind == "none":
        conn.send_headers(sid, head)
        conn.send_headers(sid, ok_trailers, end_stream=True)
    elif kind == "http":
        conn.send_headers(sid, [(":status", arg)])
        conn.send_data(sid, b"nope", end_stream=True)
    elif kind == "trailers-only":
        conn.send_headers(sid, head + [("grpc-status", arg), ("grpc-message", "only%20head")], end_stream=True)
    elif kind == "trailer":
        code, _, msg = arg.partition(":")
        conn.send_headers(sid, head)
        conn.send_data(sid, frame(b""))
        conn.send_headers(sid, [("grpc-status", code), ("grpc-message", msg)], end_stream=True)
    elif kind == "rst":
        conn.reset_stream(sid, int(arg))
    elif kind == "goaway":
        conn.close_connection(last_stream_id=0)
    elif kind == "close":
        sock.close()
        return False
    elif kind == "hang":
        pass
    elif kind == "headers":
        conn.send_headers(sid, head)
        conn.send_data(sid, frame(event_message(json.dumps(headers, sort_keys=True))))
        conn.send_headers(sid, ok_trailers, end_stream=True)
    elif kind == "stats":
        with LOCK:
            text = f"{STATS['connections']}:{STATS['streams']}:{STATS['resets']}"
        conn.send_headers(sid, head)
        conn.send_data(sid, frame(event_message(text)))
        conn.send_headers(sid, ok_trailers, end_stream=True)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", metavar="DIR")
    parser.add_argument("--alpn", default="h2")
    args = parser.parse_args()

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
        if args.alpn != "none":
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
