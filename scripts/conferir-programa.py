#!/usr/bin/env python3
"""Proves that a program build carries no test switch (cmake/README.md lists them).

    python3 scripts/conferir-programa.py BIN            # a program to ship: no switch, nothing reached
    python3 scripts/conferir-programa.py --controle BIN # a test build: the switches are there and work

Two looks at the binary:
- its bytes hold none of the switches' variable names (as 8-bit text or UTF-16, the Windows form);
- on Linux, the program started with every switch set at a listener on 127.0.0.1, with LivePix
  configured and a person's report sent from the panel, never connects to that listener.
The control run makes the same looks at a test build and expects the opposite, so a look that
could not see a switch fails there instead of passing here.
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

# Every environment variable that exists only in the test build.
VARIAVEIS_DE_TESTE = [
    "QZV_LIVEPIX_REDE",
    "QZV_CENTRAL",
    "QZV_CENTRAL_CA",
    "QZV_CHAVE_ATUALIZACAO",
    "QZV_ATUALIZACAO_CA",
    "QZV_CELULAR_ENDERECO",
    "QZV_MAQUINA_TESTE",
    "VANTIRO_TESTE_SALTOS",
]
HOSTS_LIVEPIX = ["oauth.livepix.gg", "api.livepix.gg", "webservice.livepix.gg", "pubsub.livepix.gg"]


def nomes_no_binario(caminho):
    with open(caminho, "rb") as f:
        dados = f.read()
    achados = []
    for nome in VARIAVEIS_DE_TESTE:
        estreito = re.compile(rb"(?<![A-Z0-9_])" + nome.encode() + rb"(?![A-Z0-9_])")
        largo = re.compile(
            rb"(?<![A-Z0-9_]\x00)" + nome.encode("utf-16-le") + rb"(?![A-Z0-9_]\x00)"
        )
        if estreito.search(dados) or largo.search(dados):
            achados.append(nome)
    return achados


def porta_livre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Ouvinte:
    """A listener on 127.0.0.1 that counts the connections it is offered."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.sock.settimeout(0.2)
        self.porta = self.sock.getsockname()[1]
        self.conexoes = 0
        self.parar = False
        self.t = threading.Thread(target=self._rodar, daemon=True)
        self.t.start()

    def _rodar(self):
        while not self.parar:
            try:
                c, _ = self.sock.accept()
            except OSError:
                continue
            self.conexoes += 1
            c.close()

    def fechar(self):
        self.parar = True
        self.t.join()
        self.sock.close()


def pedir(porta, metodo, rota, corpo=None):
    req = urllib.request.Request(f"http://127.0.0.1:{porta}{rota}", method=metodo,
                                 data=None if corpo is None else json.dumps(corpo).encode())
    req.add_header("X-Painel", "1")
    if corpo is not None:
        req.add_header("Content-Type", "application/json")
    with urllib.request.urlopen(req, timeout=5) as r:
        return r.status, r.read()


def rodar_com_chaves(binario, controle):
    """Starts the program with every switch aimed at a listener; the connections it got."""
    ouvinte = Ouvinte()
    pasta = tempfile.mkdtemp(prefix="vantiro-conferir-")
    painel = porta_livre()
    try:
        # Any readable authority file will do: only the connection is counted.
        ca = os.path.join(pasta, "ca.pem")
        shutil.copyfile("/etc/ssl/certs/ca-certificates.crt", ca)
        cfg = {
            "jogador": "Conferencia",
            "minecraft_api": f"http://127.0.0.1:{porta_livre()}",
            "tikfinity_ws": f"ws://127.0.0.1:{porta_livre()}/",
            "painel_modo": "janela",
            "painel_porta": painel,
            "modulos_ativos": {"chat": False},
            "livepix": {"client_secret": "segredo-da-conferencia", "intervalo_s": 3,
                        "regras": [{"valor": 1, "modo": "minimo", "acao": "LivePix"}]},
        }
        with open(os.path.join(pasta, "config.json"), "w") as f:
            json.dump(cfg, f)
        morto = f"http://127.0.0.1:{porta_livre()}"
        amb = dict(os.environ)
        amb.update({
            "QZV_PASTA_DADOS": pasta, "QZV_PORTA_TRAVA": str(porta_livre()),
            "LUMASTREX_SEM_NAVEGADOR": "1", "XDG_RUNTIME_DIR": pasta, "HOME": pasta,
            "http_proxy": morto, "https_proxy": morto, "HTTPS_PROXY": morto, "all_proxy": morto,
            "ALL_PROXY": morto, "no_proxy": "127.0.0.1,localhost", "NO_PROXY": "127.0.0.1,localhost",
            "QZV_LIVEPIX_REDE": json.dumps({"ca": ca, "portas": {h: ouvinte.porta for h in HOSTS_LIVEPIX}}),
            "QZV_CENTRAL": f"https://127.0.0.1:{ouvinte.porta}",
            "QZV_CENTRAL_CA": ca,
            "QZV_CELULAR_ENDERECO": "127.0.0.1",
        })
        amb.pop("DISPLAY", None)
        p = subprocess.Popen([binario], env=amb, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, cwd=pasta)
        saida = []
        threading.Thread(target=lambda: saida.extend(p.stdout), daemon=True).start()
        try:
            fim = time.monotonic() + 60
            pronto = False
            while time.monotonic() < fim and p.poll() is None:
                try:
                    pronto = pedir(painel, "GET", "/api/estado")[0] == 200
                except OSError:
                    pronto = False
                if pronto:
                    break
                time.sleep(0.2)
            if not pronto:
                texto = b"".join(saida).decode(errors="replace")
                raise SystemExit(f"o programa não abriu o painel em {painel}:\n{texto}")
            try:
                pedir(painel, "POST", "/api/log", {"tipo": "relato", "texto": "conferência do programa"})
            except OSError:
                pass
            # LivePix asks for its token as the program starts, and retries every few seconds.
            fim = time.monotonic() + 20
            while time.monotonic() < fim and not (controle and ouvinte.conexoes):
                time.sleep(0.2)
        finally:
            if p.poll() is None:
                p.send_signal(signal.SIGINT)
                try:
                    p.wait(20)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        return ouvinte.conexoes
    finally:
        ouvinte.fechar()
        shutil.rmtree(pasta, ignore_errors=True)


def main():
    args = sys.argv[1:]
    controle = bool(args) and args[0] == "--controle"
    if controle:
        args = args[1:]
    if len(args) != 1:
        raise SystemExit(__doc__)
    binario = os.path.abspath(args[0])
    achados = nomes_no_binario(binario)
    if controle:
        faltam = [n for n in VARIAVEIS_DE_TESTE if n not in achados and n != "VANTIRO_TESTE_SALTOS"]
        if faltam:
            raise SystemExit(f"{binario}: a compilação de testes deveria ter {', '.join(faltam)}")
    elif achados:
        raise SystemExit(f"{binario}: chaves de teste no programa: {', '.join(achados)}")
    with open(binario, "rb") as f:
        elf = f.read(4) == b"\x7fELF"
    rodou = elf and sys.platform.startswith("linux")
    if rodou:
        n = rodar_com_chaves(binario, controle)
        if controle and n == 0:
            raise SystemExit(f"{binario}: a compilação de testes não seguiu as chaves de teste")
        if not controle and n:
            raise SystemExit(f"{binario}: o programa seguiu uma chave de teste ({n} conexões ao ouvinte)")
    if controle:
        print(f"{binario}: chaves de teste presentes" + (" e seguidas" if rodou else ""))
    else:
        print(f"{binario}: sem chaves de teste" + (" (nem seguidas ao rodar)" if rodou else ""))


if __name__ == "__main__":
    main()
