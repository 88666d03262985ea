#!/usr/bin/env python3
"""Serves the browser build (build-web/site) on 127.0.0.1 and prints its URL.

    python3 scripts/web_serve.py SITE_DIR [--port N] [--host ADDRESS]

Port 0 takes any free port. By default only this machine can reach the
server; --host serves on another address of this machine (the tests use it
for a page that is not a secure context). Any static file server does the
same job (see the README).
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html; charset=utf-8"}

    def end_headers(self):
        # A rebuilt game is picked up by a plain reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass  # quiet: the URL line is what matters


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.site)
    try:
        server = http.server.ThreadingHTTPServer((args.host, args.port), handler)
    except OSError as e:
        print(f"cannot serve on {args.host}:{args.port}: {e.strerror}; try another port with --port", file=sys.stderr)
        return 1
    print(f"タイプセイバー: http://{args.host}:{server.server_address[1]}/  (Ctrl+C stops the server)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
