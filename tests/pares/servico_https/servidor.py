#!/usr/bin/env python3
"""An HTTPS peer for the update engine's tests: 127.0.0.1 on a free port, the certificate and key
given, every GET answered with the body given, or with "--rotas" each path (GET or POST)
answered with the file the routes name (JSON: path -> file), 404 for the others. Prints
"porta <n>" once it listens; each request's path and body go to standard error, one a line.

    python3 servidor.py cert.pem chave.pem "corpo"
    python3 servidor.py cert.pem chave.pem --rotas rotas.json
"""
import http.server, json, ssl, sys

cert, chave = sys.argv[1], sys.argv[2]
rotas = None
if sys.argv[3] == "--rotas":
    with open(sys.argv[4]) as f:
        rotas = json.load(f)
else:
    corpo = sys.argv[3].encode()

class Tratador(http.server.BaseHTTPRequestHandler):
    def responder(self):
        tamanho = int(self.headers.get("Content-Length") or 0)
        pedido = self.rfile.read(tamanho) if tamanho else b""
        print(self.command, self.path, pedido.decode("utf-8", "replace"), file=sys.stderr, flush=True)
        dados, status = (corpo, 200) if rotas is None else (None, 404)
        if rotas is not None and self.path in rotas:
            with open(rotas[self.path], "rb") as f:
                dados, status = f.read(), 200
        dados = dados if dados is not None else b"nada aqui"
        self.send_response(status)
        self.send_header("Content-Length", str(len(dados)))
        self.end_headers()
        self.wfile.write(dados)

    do_GET = responder
    do_POST = responder

    def log_message(self, *a):
        pass

s = http.server.HTTPServer(("127.0.0.1", 0), Tratador)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, chave)
s.socket = ctx.wrap_socket(s.socket, server_side=True)
print("porta", s.server_address[1], flush=True)
s.serve_forever()
