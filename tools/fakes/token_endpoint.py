"""A fake OAuth token endpoint that checks service-account assertions.

Usage: token_endpoint.py --credentials-dir DIR [--tls DIR] [--log FILE]

Writes DIR/service_account.json and DIR/authorized_user.json, both naming
this endpoint as token_uri, then serves until killed (see README.md).
"""

import argparse
import base64
import json
import os
import ssl
import time
import urllib.parse

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa

from fake_server import Handler, Log, serve

EMAIL = "harness-test@example.iam.gserviceaccount.com"
KEY_ID = "test-key-1"
CLIENT = {"client_id": "cid", "client_secret": "csecret", "refresh_token": "rtoken"}


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def check_assertion(assertion, public_key, token_uri):
    """The target audience of a valid assertion; raises ValueError otherwise."""
    head, claims, signature = assertion.split(".")
    public_key.verify(b64url_decode(signature), f"{head}.{claims}".encode(),
                      padding.PKCS1v15(), hashes.SHA256())
    header = json.loads(b64url_decode(head))
    body = json.loads(b64url_decode(claims))
    if header != {"alg": "RS256", "typ": "JWT", "kid": KEY_ID}:
        raise ValueError(f"bad header {header}")
    if body["iss"] != EMAIL or body["sub"] != EMAIL or body["aud"] != token_uri:
        raise ValueError(f"bad claims {body}")
    if not body["iat"] <= time.time() + 60 < body["exp"] + 60 or body["exp"] - body["iat"] > 3600:
        raise ValueError(f"bad lifetime {body}")
    return body["target_audience"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--credentials-dir", required=True)
    parser.add_argument("--tls")
    parser.add_argument("--log")
    args = parser.parse_args()
    log = Log(args.log)
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                            serialization.NoEncryption()).decode()

    wrap = None
    if args.tls:
        import trustme
        ca = trustme.CA()
        ca.cert_pem.write_to_path(os.path.join(args.tls, "ca.pem"))
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ca.issue_cert("127.0.0.1").configure_cert(context)
        wrap = lambda sock: context.wrap_socket(sock, server_side=True)

    class TokenHandler(Handler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
            grant = form.get("grant_type", "")
            try:
                if grant == "urn:ietf:params:oauth:grant-type:jwt-bearer":
                    audience = check_assertion(form["assertion"], key.public_key(), token_uri)
                    if "deny" in audience:
                        raise ValueError("audience refused")
                    n = log.write(f"service_account {audience}")
                    token = f"sa:{n}:{audience}"
                elif grant == "refresh_token" and all(form.get(k) == v for k, v in CLIENT.items()):
                    n = log.write("authorized_user")
                    token = f"user:{n}"
                else:
                    raise ValueError(f"bad grant {form}")
            except Exception as e:  # every refusal looks alike to the client
                log.write(f"refused {e}")
                self.reply(400, json.dumps({"error": "invalid_grant"}))
                return
            self.reply(200, json.dumps({"id_token": token, "expires_in": 3600}))

    # The port is known only once the server is up; token_uri is filled in by
    # the server hook below before the credential files are written.
    token_uri = None

    def wrap_and_write(sock):
        nonlocal token_uri
        scheme = "https" if args.tls else "http"
        token_uri = f"{scheme}://127.0.0.1:{sock.getsockname()[1]}/token"
        files = {
            "service_account.json": {"type": "service_account", "project_id": "p",
                                     "private_key_id": KEY_ID, "private_key": pem,
                                     "client_email": EMAIL, "token_uri": token_uri},
            "authorized_user.json": dict(CLIENT, type="authorized_user", token_uri=token_uri),
        }
        for name, content in files.items():
            with open(os.path.join(args.credentials_dir, name), "w", encoding="utf-8") as f:
                json.dump(content, f)
        return wrap(sock) if wrap else sock

    serve(TokenHandler, wrap_and_write)


if __name__ == "__main__":
    main()
