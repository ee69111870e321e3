#!/usr/bin/env python3
"""A game mod's API as a small Python server runs it: http.server on one thread, HTTP/1.0 (the
connection closes after every answer) and the listen queue of socketserver, 5 connections.

    python3 bench/jogo_fila_curta.py PORTA [calado]

With "calado" it answers HTTP/1.1 with no word on the connection, then closes it all the same: a
client that takes the answer as kept finds the connection dead at its next command.

On standard output, one line per command received, flushed at once: "<kind> <monotonic ns>",
kind F for a fill, M for the marker's removal (the last command of a block request), C for any
other command. A first line "PRONTO <porta>" says the server listens (PORTA 0: any free port).
"""
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer


class Jogo(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def responder(self, corpo):
        dados = corpo.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(dados)))
        self.end_headers()
        self.wfile.write(dados)
        self.close_connection = True

    def do_GET(self):
        if self.path == "/v1/server":
            self.responder("{}")
        else:
            self.send_error(404)

    def do_POST(self):
        if self.path != "/v1/server/exec":
            self.send_error(404)
            return
        n = min(int(self.headers.get("Content-Length") or 0), 1 << 16)
        campos = urllib.parse.parse_qs(self.rfile.read(n).decode("utf-8", "replace"))
        cmd = (campos.get("command") or [""])[0]
        agora = time.monotonic_ns()
        if " run fill " in cmd:
            tipo, resposta = "F", "OK 1"
        elif cmd.startswith("kill @e[type=minecraft:marker"):
            tipo, resposta = "M", "OK"
        else:
            tipo, resposta = "C", "OK"
        sys.stdout.write(f"{tipo} {agora}\n")
        sys.stdout.flush()
        self.responder(resposta)


def main():
    porta = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    if len(sys.argv) > 2 and sys.argv[2] == "calado":
        Jogo.protocol_version = "HTTP/1.1"
    srv = HTTPServer(("127.0.0.1", porta), Jogo)  # request_queue_size: 5
    sys.stdout.write(f"PRONTO {srv.server_address[1]}\n")
    sys.stdout.flush()
    srv.serve_forever()


if __name__ == "__main__":
    main()
