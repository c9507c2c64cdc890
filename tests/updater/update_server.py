#!/usr/bin/env python3
"""A local HTTPS server for the updater tests.

Serves files from ROOT: GET /a/b answers ROOT/a/b. Beside a file, ROOT/a/b.status sets the status,
ROOT/a/b.nolength drops Content-Length (the body ends at close), ROOT/a/b.truncate announces more bytes
than it sends, ROOT/a/b.hold waits (10 s at most) until ROOT/release exists. Every request's headers are
appended to ROOT/requests.log. Prints the port, then serves until killed or 120 s have passed.
"""
import os, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n" + "".join(f"{k}: {v}\n" for k, v in self.headers.items()) + "\n")
        path = os.path.join(root, self.path.lstrip("/"))
        if not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        status = int(open(path + ".status").read()) if os.path.exists(path + ".status") else 200
        body = open(path, "rb").read()
        if os.path.exists(path + ".hold"):
            for _ in range(100):
                if os.path.exists(os.path.join(root, "release")):
                    break
                time.sleep(0.1)
        self.send_response(status)
        if os.path.exists(path + ".nolength"):
            self.send_header("Connection", "close")
            self.close_connection = True
        elif os.path.exists(path + ".truncate"):
            self.send_header("Content-Length", str(len(body) * 2))
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 204:
            # Several writes, so the client sees several chunks.
            for i in range(0, len(body), 4096):
                self.wfile.write(body[i : i + 4096])
                self.wfile.flush()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Timer(120, lambda: os._exit(0)).start()
server.serve_forever()
