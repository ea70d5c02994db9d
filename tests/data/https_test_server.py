#!/usr/bin/env python3
"""HTTPS server for the network tests, with a recording telemetry collector and an update
server.

Usage: https_test_server.py CERT KEY [DIR]
Listens on 127.0.0.1 on a free port, prints "PORT <n>" on stdout, then answers POSTs:
  /ok -> 204, /fail -> 500, /slow -> 200 after 5 s,
  /redirect-http -> 302 to http://127.0.0.1:<port>/ok,
  /redirect-https -> 302 to https://127.0.0.1:<port>/ok,
  /korvanite/telemetry/v1/events -> the collector: with DIR, each request is appended to
    DIR/requests.jsonl as {"path", "headers": [[name, value], ...], "body"}; the answer is
    the status written in DIR/answer (204 when missing), or none at all when that file says
    "hang" (the connection is held open until the client drops it).
And GETs:
  /files/NAME -> the file DIR/NAME (read at request time) with its Content-Length,
  /stall-headers/NAME -> never answers (for 60 s),
  /stall-body/NAME -> headers and half of DIR/NAME, then nothing (for 60 s),
  /status/CODE -> that status with an empty body.
Faults, for POST and GET alike (and as the collector's answer when DIR/answer names one):
  /fault/hang -> reads the request and never answers (for 60 s),
  /fault/trickle -> 200 with a 1 MB Content-Length, then one body byte a second,
  /fault/endless -> 200 without a length, then body bytes as fast as they go, without end,
  /fault/reset -> reads the request and resets the connection (TCP RST),
  /redirect/SCHEME[/PORT] -> 302 to SCHEME://127.0.0.1:<PORT or ours>/ok (http, ftp, ...),
    or to file:///etc/hostname.
"""
import http.server
import json
import os
import socket
import struct
import ssl
import sys
import threading
import time

COLLECTOR_PATH = "/korvanite/telemetry/v1/events"
FAULTS = ("hang", "trickle", "endless", "reset")
record_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_dir = None

    def log_message(self, *args):
        pass

    def answer(self, status, location=None):
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def collector_answer(self):
        try:
            with open(os.path.join(self.record_dir, "answer")) as f:
                return f.read().strip()
        except OSError:
            return "204"

    def collect(self, body):
        entry = {
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        }
        with record_lock:
            with open(os.path.join(self.record_dir, "requests.jsonl"), "a") as f:
                f.write(json.dumps(entry) + "\n")
        answer = self.collector_answer()
        if answer in FAULTS:
            return self.fault(answer)
        self.answer(int(answer))

    def fault(self, kind):
        """Misbehaves as /fault/KIND describes; the connection never serves another request."""
        self.close_connection = True
        try:
            if kind == "hang":
                self.connection.settimeout(60)
                while self.connection.recv(1024):
                    pass
            elif kind == "reset":
                # SO_LINGER with a zero timeout turns close() into a reset.
                raw = self.connection
                raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                socket.socket.close(raw)
            else:
                self.send_response(200)
                if kind == "trickle":
                    self.send_header("Content-Length", "1000000")
                self.end_headers()
                self.wfile.flush()
                chunk = b"x" if kind == "trickle" else b"x" * 65536
                deadline = time.time() + 120
                while time.time() < deadline:
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    # A pause even when endless, so one such client leaves the others served.
                    time.sleep(1 if kind == "trickle" else 0.001)
        except (OSError, ssl.SSLError):
            pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        port = self.server.server_address[1]
        if self.path.startswith("/fault/") and self.path[7:] in FAULTS:
            self.fault(self.path[7:])
        elif self.path.startswith("/redirect/"):
            scheme, _, to = self.path[10:].partition("/")
            where = "/etc/hostname" if scheme == "file" else f"127.0.0.1:{to or port}/ok"
            self.answer(302, f"{scheme}://{where}")
        elif self.path == COLLECTOR_PATH and self.record_dir:
            self.collect(body)
        elif self.path == "/ok":
            self.answer(204)
        elif self.path == "/fail":
            self.answer(500)
        elif self.path == "/slow":
            time.sleep(5)
            self.answer(200)
        elif self.path == "/redirect-http":
            self.answer(302, f"http://127.0.0.1:{port}/ok")
        elif self.path == "/redirect-https":
            self.answer(302, f"https://127.0.0.1:{port}/ok")
        else:
            self.answer(404)

    def file(self, name):
        """The bytes of DIR/NAME, or None when it is missing or outside DIR."""
        root = os.path.realpath(self.record_dir or ".")
        path = os.path.realpath(os.path.join(root, name))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        _, kind, rest = (self.path.split("/", 2) + ["", ""])[:3]
        if kind == "status":
            return self.answer(int(rest))
        if kind == "stall-headers":
            time.sleep(60)
            return
        if kind not in ("files", "stall-body"):
            return self.do_POST()  # a 302 after a POST is followed with a GET
        data = self.file(rest)
        if data is None:
            return self.answer(404)
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if kind == "files":
            self.wfile.write(data)
        else:
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            time.sleep(60)


def main():
    cert, key = sys.argv[1], sys.argv[2]
    Handler.record_dir = sys.argv[3] if len(sys.argv) > 3 else None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
