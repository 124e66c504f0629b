#!/usr/bin/env python3
"""Loopback HTTPS server of the update-dialog tests.

Usage: update_server.py <root folder> <certificate PEM> <key PEM>
Listens on 127.0.0.1 (port chosen by the system), prints the port on the
first line of stdout and serves the files of the root folder:
  /<name>          the file, with Content-Length; 404 when missing
  /nosize/<name>   the file without Content-Length (ends by closing)
  /slow/<name>     the file in small pieces with pauses (for cancelling)
A file of size 0 is answered with 200 and an empty body.
"""
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        mode = ""
        for prefix in ("/nosize/", "/slow/"):
            if path.startswith(prefix):
                mode = prefix.strip("/")
                path = "/" + path[len(prefix):]
        name = os.path.basename(path)
        full = os.path.join(self.server.root, name)
        if not name or not os.path.isfile(full):
            body = b"not here"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(full, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html" if name.endswith(".html") else "application/octet-stream")
        if mode != "nosize":
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            if mode == "slow":
                for i in range(0, len(body), 1024):
                    self.wfile.write(body[i:i + 1024])
                    self.wfile.flush()
                    time.sleep(0.05)
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def main():
    root, cert, key = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Ends with its parent: the tests close stdin when they finish.
    import threading
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
