#!/usr/bin/env python3
"""An HTTPS peer for the update engine's tests: 127.0.0.1 on a free port, the certificate and key
given, every GET answered with the body given. Prints "porta <n>" once it listens.

    python3 servidor.py cert.pem chave.pem "corpo"
"""
import http.server, ssl, sys

cert, chave, corpo = sys.argv[1], sys.argv[2], sys.argv[3].encode()

class Tratador(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.write(corpo)

    def log_message(self, *a):
        pass

s = http.server.HTTPServer(("127.0.0.1", 0), Tratador)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, chave)
s.socket = ctx.wrap_socket(s.socket, server_side=True)
print("porta", s.server_address[1], flush=True)
s.serve_forever()
