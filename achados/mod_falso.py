#!/usr/bin/env python3
"""A fake of the game mod's command API for manual hostile passes.

GET /v1/server answers the mod's info; POST /v1/server/exec answers as the current mode says.
The mode is set with GET /_ctl?modo=<m>[&info=<m>] on the same port; every command received is
appended (one JSON line) to the log file given as the second argument.
Modes (info: ok, http500, pendura, velho = a 1.16.5 game); exec: ok, recusa (No player was found), http500, http404, truncado, enorme, lixo, lento (8 s),
pendura (never answers), fecha (closes without answering), volta1 (first exec closes, then ok).
"""
import json, socket, sys, threading, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

porta = int(sys.argv[1]); log = sys.argv[2]
estado = {"modo": "ok", "info": "ok", "volta": 0}
trava = threading.Lock()

class H(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def corpo(self, status, texto, tipo="text/plain; charset=utf-8"):
        b = texto.encode() if isinstance(texto, str) else texto
        self.send_response(status); self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(len(b))); self.end_headers(); self.wfile.write(b)
    def do_GET(self):
        u = urllib.parse.urlparse(self.path)
        if u.path == "/_ctl":
            q = urllib.parse.parse_qs(u.query)
            with trava:
                for k in ("modo", "info"):
                    if k in q: estado[k] = q[k][0]
                estado["volta"] = 0
            return self.corpo(200, json.dumps(estado))
        if u.path == "/v1/server":
            m = estado["info"]
            if m == "http500": return self.corpo(500, "Internal Server Error")
            if m == "pendura": time.sleep(3600)
            if m == "velho": return self.corpo(200, json.dumps({"name": "FakeMod", "version": "1.16.5"}), "application/json")
            return self.corpo(200, json.dumps({"name": "FakeMod", "version": "1.20.1"}), "application/json")
        self.corpo(404, "not found")
    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        dados = self.rfile.read(n).decode("utf-8", "replace")
        campos = urllib.parse.parse_qs(dados)
        cmd = (campos.get("command") or [""])[0]
        m = estado["modo"]
        with open(log, "a") as f: f.write(json.dumps({"t": time.time(), "modo": m, "cmd": cmd}, ensure_ascii=False) + "\n")
        if m == "ok": return self.corpo(200, "OK")
        if m == "recusa": return self.corpo(200, "No player was found")
        if m == "http500": return self.corpo(500, "Internal Server Error")
        if m == "http404": return self.corpo(404, "Not Found")
        if m == "lixo": return self.corpo(200, b"\x00\xff\xfe<html>garbage</html>\x1b[31m")
        if m == "enorme": return self.corpo(200, "OK " + "A" * (40 * 1024 * 1024))
        if m == "lento": time.sleep(8); return self.corpo(200, "OK")
        if m == "pendura": time.sleep(3600); return
        if m == "truncado":
            self.send_response(200); self.send_header("Content-Length", "100"); self.end_headers()
            self.wfile.write(b"OK parti"); self.wfile.flush(); self.connection.shutdown(socket.SHUT_RDWR); return
        if m == "fecha":
            self.connection.shutdown(socket.SHUT_RDWR); return
        if m == "volta1":
            with trava:
                estado["volta"] += 1; primeiro = estado["volta"] == 1
            if primeiro: self.connection.shutdown(socket.SHUT_RDWR); return
            return self.corpo(200, "OK")
        self.corpo(200, "OK")

ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer(("127.0.0.1", porta), H).serve_forever()
