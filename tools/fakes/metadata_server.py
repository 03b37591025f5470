"""A fake metadata server: the default service account's identity endpoint.

Usage: metadata_server.py [--log FILE]   (see README.md)
"""

import argparse
import urllib.parse

from fake_server import Handler, Log, serve

IDENTITY_PATH = "/computeMetadata/v1/instance/service-accounts/default/identity"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log")
    log = Log(parser.parse_args().log)

    class MetadataHandler(Handler):
        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query))
            if self.headers.get("Metadata-Flavor") != "Google":
                log.write("refused: no Metadata-Flavor header")
                self.reply(403, "Missing Metadata-Flavor header", "text/plain")
            elif url.path != IDENTITY_PATH or "audience" not in query or "deny" in query["audience"]:
                log.write(f"refused {self.path}")
                self.reply(404, "not found", "text/plain")
            else:
                n = log.write(f"identity {query['audience']} format={query.get('format')}")
                self.reply(200, f"md:{n}:{query['audience']}", "text/plain")

    serve(MetadataHandler)


if __name__ == "__main__":
    main()
