#!/usr/bin/env python3
"""The yardstick of bench_painel_estado: Python's ThreadingHTTPServer serving the same snapshot
bytes as the panel (HTTP/1.0, one request per connection). Prints "pronto <porta>" once it listens.

    python3 bench/painel_estado.py <arquivo-da-foto>
"""
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

with open(sys.argv[1], "rb") as f:
    FOTO = f.read()


class Handler(BaseHTTPRequestHandler):
    server_version = "painel"
    sys_version = ""

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(FOTO)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(FOTO)


class Servidor(ThreadingHTTPServer):
    request_queue_size = 128
    daemon_threads = True


s = Servidor(("127.0.0.1", 0), Handler)
print("pronto", s.server_address[1], flush=True)
s.serve_forever()
