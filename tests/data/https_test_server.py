#!/usr/bin/env python3
"""HTTPS server for the HTTP client tests.

Usage: https_test_server.py CERT KEY
Listens on 127.0.0.1 on a free port, prints "PORT <n>" on stdout, then answers POSTs:
  /ok -> 204, /fail -> 500, /slow -> 200 after 5 s,
  /redirect-http -> 302 to http://127.0.0.1:<port>/ok,
  /redirect-https -> 302 to https://127.0.0.1:<port>/ok.
"""
import http.server
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, location=None):
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        port = self.server.server_address[1]
        if self.path == "/ok":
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

    do_GET = do_POST  # a 302 after a POST is followed with a GET


def main():
    cert, key = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
