#!/usr/bin/env python3
"""Loopback HTTPS server of the update tests.

usage: update_test_server.py ROOT CERT KEY [--plain]
Listens on 127.0.0.1 (a free port, printed as the first line of stdout):
  GET  /file/NAME        ROOT/NAME with its length
  GET  /stream/NAME      ROOT/NAME without a length (connection closes)
  GET  /hold/NAME        headers with a length, then half the file, then
                         holds the connection for at most 10 s
  GET  /status/CODE      that status with the body "status CODE"
  GET  /empty            200 with an empty body
  GET  /redirect?to=URL  302 to URL
  POST /ci               appends the body as one line to ROOT/ci.log
"""
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."

    def log_message(self, fmt, *args):  # quiet
        pass

    def _send(self, code, body, length=True, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def _file(self, name):
        path = os.path.join(self.root, os.path.basename(name))
        with open(path, "rb") as handle:
            return handle.read()

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        try:
            if kind == "file":
                self._send(200, self._file(parts[2]))
            elif kind == "stream":
                self._send(200, self._file(parts[2]), length=False)
            elif kind == "hold":
                body = self._file(parts[2])
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                deadline = time.time() + 10
                while time.time() < deadline:
                    time.sleep(0.05)
            elif kind == "status":
                code = int(parts[2])
                self._send(code, ("status %d" % code).encode(), content_type="text/plain")
            elif kind == "empty":
                self._send(200, b"")
            elif kind == "redirect":
                target = urllib.parse.parse_qs(url.query)["to"][0]
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self._send(404, b"unknown", content_type="text/plain")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        except OSError:
            self._send(404, b"missing", content_type="text/plain")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        if self.path == "/ci":
            with open(os.path.join(self.root, "ci.log"), "ab") as handle:
                handle.write(self.headers.get("Content-Type", "").encode() + b" " + body + b"\n")
        self._send(200, b"ok", content_type="text/plain")


def main():
    root, cert, key = sys.argv[1:4]
    plain = "--plain" in sys.argv[4:]
    Handler.root = root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if not plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Ends with its parent: stdin closes when the test process goes away. The
    # short poll lets shutdown() return at once rather than after half a
    # second, which every test would wait for.
    threading.Thread(target=lambda: server.serve_forever(poll_interval=0.05), daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
