#!/usr/bin/env python3
"""Proves that a program build carries no test switch (cmake/README.md lists them).

    python3 scripts/conferir-programa.py BIN            # a program to ship: no switch, none followed
    python3 scripts/conferir-programa.py --controle BIN # a test build: every switch there and followed

BIN is the main program (vantiro, or Vantiro.exe, which runs under Wine); the swapper in its
folder (trocador/trocador) is looked at too, and in a test build the clock's test program beside it
(vantiro_relogio), the only one that has the clock's switch.

Two looks:
- the bytes of the program and of the swapper hold none of the switches' names (as 8-bit text or
  UTF-16, the Windows form); the Windows program's bytes hold the texts of its own web view loader,
  where its Windows-only switch would be read (the Linux program has no such loader);
- runs: the program started once for each switch alone, with the feature that switch redirects
  switched on (LivePix configured, a person's report sent, an update check or install asked for,
  the phone server on, the clock's pipe given, the program's own window opened with a web view
  runtime registered below a registry key of the run's own) and the switch aimed at something this
  script serves on 127.0.0.1 or registers. A program to ship never reaches it; where it has a road
  of its own (LivePix through the environment's proxy, the update check's answer on the console,
  the window's reason for having no web view), that road is seen first, so the answer is not a
  guess of time. The swapper, which has no switch and no network, is started
  with all of them and must touch none.
The control makes the same looks at a test build and requires the opposite for every switch, each
one on its own, so a look that could not see one switch fails there instead of passing here.
The Windows switches are run on the Windows program only: the Linux one has no road that reads them.
A name the program would build at run time escapes the bytes' look, never the runs.

The list of switches is proven against the sources before any look: every variable name the
program's sources read inside a test-only block is a switch listed here with a run of its own, read
at one place only (every road of the switch goes through it, and the run reaches it), and every one
they read outside such blocks is one the program needs (cmake/README.md names them); a name in
neither, a second place, or a switch listed with no run stops the script.

Under Wine the script uses WINEPREFIX when it is set (else a prefix of its own, removed at the end),
stops only that prefix's server, and runs under xvfb-run when there is no display.
"""
import fcntl
import json
import os
import re
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import termios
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
    "QZV_WEBVIEW2_REGISTRO",
]
# Only the clock's test program has this one.
SO_NO_RELOGIO = "VANTIRO_TESTE_SALTOS"
# Switches of the Windows build only: a Linux test build has no reason to hold them.
SO_WINDOWS = {"QZV_WEBVIEW2_REGISTRO"}
# The Windows program's own texts from its web view loader, the code that reads
# QZV_WEBVIEW2_REGISTRO in a test build: every Windows program (to ship or not) holds them, so the
# bytes' look at that switch reads the code it would be in. The Linux program has no such loader.
TEXTOS_SO_WINDOWS = ["nenhum WebView2 Runtime instalado (sem a chave do EdgeUpdate)", " antigo demais (precisa de "]
# Switches of test-only executables, whose sources never enter a program build: no run can reach
# them in a shipped program, but their names must not be in its bytes either.
SO_EM_EXECUTAVEIS_DE_TESTE = ["VANTIRO_TESTE_VERSAO", "TROCADOR_TESTE_CAIR"]
# What the shipped program itself reads from its environment (cmake/README.md): none of them changes
# a host, a certificate, a key, a clock or a limit.
PROPRIAS_DO_PROGRAMA = {"QZV_PASTA_DADOS", "QZV_AUTOTESTE_SAIDA", "TF_EVENTS", "QZV_PORTA_TRAVA", "QZV_PASTA_MINECRAFT"}
PREFIXOS_PROPRIOS = ("LUMASTREX_",)
# The program's sources (the tests, benchmarks and fuzz targets ship nothing).
PASTAS_DO_PROGRAMA = ["nucleo", "plataforma", "programa", "principal", "modulos", "atualizador", "trocador", "addon"]
# The build options under which a test switch is compiled (cmake/README.md).
OPCOES_DE_TESTE = re.compile(r"\bVANTIRO_(?:REDE_TESTE|TESTES)\b")
NEGADA = re.compile(r"!\s*(?:defined\s*\(?\s*)?VANTIRO_(?:REDE_TESTE|TESTES)\b")
NOME_DE_VARIAVEL = re.compile(r'"((?:QZV|VANTIRO|TROCADOR|LUMASTREX|TF)_[A-Z0-9_]+)"')
HOSTS_LIVEPIX = ["oauth.livepix.gg", "api.livepix.gg", "webservice.livepix.gg", "pubsub.livepix.gg"]
# Where a test build's phone server is told to listen: loopback, but not the address every other
# server of this machine uses, so the link it shows tells whether the switch was followed.
ENDERECO_CELULAR = "127.0.0.2"
VERSAO_NOVA = "99.0.0"
# The web view runtime's client key, as its installer writes it (per user here), and the version
# registered in it.
CLIENTE_WEBVIEW2 = r"Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
VERSAO_WEBVIEW2 = "120.0.2210.91"
# How the program's own window road ends when it has no web view to show its page in (Windows).
SEM_WEBVIEW2 = 4
PRAZO_S = 90  # a generous deadline for anything the program does: Wine on a loaded machine is slow


def falhar(texto):
    raise SystemExit(texto)


class WineNaoAbriu(Exception):
    """Wine ended the process before the program's own code ran: code 1 and not a byte written (the
    program says why on each of its roads; Wine's start-up giving up, as scripts/testar-windows.sh tells)."""


# A start that Wine drops is tried again, as the Wine test runner does with a test that never ran.
TENTATIVAS_WINE = 3


# ---- the sources


def variaveis_nas_fontes(raiz):
    """The environment names the program's sources spell: ({name: [file:line]} inside test-only
    blocks, {name: [file:line]} elsewhere). A block is test-only when a condition of the #if chain
    that holds it names a test option; its #else is not."""
    dentro, fora = {}, {}
    for pasta in PASTAS_DO_PROGRAMA:
        for base, _, nomes in os.walk(os.path.join(raiz, pasta)):
            for nome in sorted(nomes):
                if not nome.endswith((".cpp", ".hpp", ".h", ".c")):
                    continue
                caminho = os.path.join(base, nome)
                pilha = []  # per open #if: [is the branch being read test-only, is its #else]
                with open(caminho, encoding="utf-8", errors="replace") as f:
                    for n, linha in enumerate(f, 1):
                        d = linha.strip()
                        if d.startswith("#"):
                            diretiva = d[1:].strip()
                            if diretiva.startswith(("if ", "ifdef ", "ifndef ", "if(", "if!")):
                                nomeia = bool(OPCOES_DE_TESTE.search(diretiva))
                                negada = nomeia and (diretiva.startswith("ifndef ") or bool(NEGADA.search(diretiva)))
                                pilha.append([nomeia and not negada, negada])
                            elif diretiva.startswith("elif") and pilha:
                                pilha[-1] = [bool(OPCOES_DE_TESTE.search(diretiva)) and not NEGADA.search(diretiva), False]
                            elif diretiva.startswith("else") and pilha:
                                pilha[-1] = [pilha[-1][1], False]
                            elif diretiva.startswith("endif") and pilha:
                                pilha.pop()
                            continue
                        for m in NOME_DE_VARIAVEL.finditer(linha):
                            alvo = dentro if any(t for t, _ in pilha) else fora
                            alvo.setdefault(m.group(1), []).append(f"{os.path.relpath(caminho, raiz)}:{n}")
    return dentro, fora


def conferir_lista(raiz, com_rodada):
    """Stops when the sources read a switch this script does not know, or a switch has no run."""
    dentro, fora = variaveis_nas_fontes(raiz)
    if not dentro:
        falhar(f"{raiz}: nenhuma chave de teste achada nas fontes do programa (a leitura delas não vê nada)")
    erros = []
    for nome, onde in sorted(dentro.items()):
        if nome not in VARIAVEIS_DE_TESTE:
            erros.append(f"chave de teste {nome} ({onde[0]}) fora da lista desta conferência")
        elif len(onde) > 1:
            # One place reads each switch, and every road of it goes through that place, which its
            # run reaches; a second place would be a road the run may never take.
            erros.append(f"chave de teste {nome} lida em {len(onde)} lugares ({', '.join(onde)}): cada um pede a sua rodada")
    for nome, onde in sorted(fora.items()):
        if nome in VARIAVEIS_DE_TESTE:
            erros.append(f"chave de teste {nome} lida fora de um bloco só de testes ({onde[0]})")
        elif nome not in PROPRIAS_DO_PROGRAMA and not nome.startswith(PREFIXOS_PROPRIOS):
            erros.append(f"variável {nome} ({onde[0]}) lida pelo programa sem estar entre as dele nem entre as chaves")
    for nome in VARIAVEIS_DE_TESTE:
        if nome not in dentro and nome != SO_NO_RELOGIO:
            erros.append(f"chave {nome} da lista não aparece nas fontes do programa")
        if nome not in com_rodada:
            erros.append(f"chave {nome} sem rodada nesta conferência")
    if erros:
        falhar("a lista de chaves de teste não confere com as fontes:\n  " + "\n  ".join(erros))


# ---- the bytes


def nomes_em(dados, nomes):
    # Without regard to case: Windows reads its environment's names so, and a name the program
    # spelt in lower case would reach the same switch there.
    achados = []
    for nome in nomes:
        estreito = re.compile(rb"(?<![A-Z0-9_])" + nome.encode() + rb"(?![A-Z0-9_])", re.IGNORECASE)
        largo = re.compile(rb"(?<![A-Z0-9_]\x00)" + nome.encode("utf-16-le") + rb"(?![A-Z0-9_]\x00)", re.IGNORECASE)
        if estreito.search(dados) or largo.search(dados):
            achados.append(nome)
    return achados


def nomes_no_binario(caminho):
    with open(caminho, "rb") as f:
        return nomes_em(f.read(), VARIAVEIS_DE_TESTE + SO_EM_EXECUTAVEIS_DE_TESTE)


def textos_ausentes(caminho, textos):
    """The texts that are in the file neither as 8-bit text nor as UTF-16."""
    with open(caminho, "rb") as f:
        dados = f.read()
    return [t for t in textos if t.encode() not in dados and t.encode("utf-16-le") not in dados]


# ---- what the script serves


def rodar_openssl(*args, entrada=None):
    r = subprocess.run(["openssl", *args], input=entrada, capture_output=True)
    if r.returncode != 0:
        falhar("openssl " + " ".join(args[:2]) + " falhou: " + r.stderr.decode(errors="replace"))
    return r.stdout


class Certificados:
    """An authority made here and one server certificate for localhost and 127.0.0.1."""

    def __init__(self, pasta):
        self.ca = os.path.join(pasta, "ca.pem")
        ca_chave = os.path.join(pasta, "ca.key")
        self.cert = os.path.join(pasta, "servidor.pem")
        self.chave = os.path.join(pasta, "servidor.key")
        pedido = os.path.join(pasta, "servidor.csr")
        extras = os.path.join(pasta, "extras.cnf")
        curva = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        rodar_openssl("req", "-x509", *curva, "-keyout", ca_chave, "-out", self.ca, "-days", "2",
                      "-subj", "/CN=Conferencia do programa", "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        rodar_openssl("req", *curva, "-keyout", self.chave, "-out", pedido, "-subj", "/CN=localhost")
        with open(extras, "w") as f:
            f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
        rodar_openssl("x509", "-req", "-in", pedido, "-CA", self.ca, "-CAkey", ca_chave, "-CAcreateserial",
                      "-out", self.cert, "-days", "2", "-extfile", extras)

    def contexto(self):
        c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        c.load_cert_chain(self.cert, self.chave)
        return c


class ChaveDeAtualizacao:
    """A maker's key pair made here (Ed25519, through the openssl command)."""

    def __init__(self, pasta):
        self.segredo = os.path.join(pasta, "chave.pem")
        rodar_openssl("genpkey", "-algorithm", "ed25519", "-out", self.segredo)
        der = rodar_openssl("pkey", "-in", self.segredo, "-pubout", "-outform", "DER")
        self.publica_hex = der[-32:].hex()
        self.pasta = pasta

    def assinar(self, texto):
        msg = os.path.join(self.pasta, "mensagem.bin")
        with open(msg, "wb") as f:
            f.write(texto)
        return rodar_openssl("pkeyutl", "-sign", "-inkey", self.segredo, "-rawin", "-in", msg).hex()

    def resposta_checar(self):
        """The update service's answer: a newer version, sealed with this key."""
        sha, tamanho = "ab" * 32, 4096
        texto = f"VANTIRO-MANIFESTO1\n{VERSAO_NOVA}\n{sha}\n{tamanho}".encode()
        return {"proximo": 900,
                "manifesto": {"versao": VERSAO_NOVA, "zip": f"/v1/zip/{VERSAO_NOVA}", "sha256": sha, "bytes": tamanho},
                "assinatura": self.assinar(texto)}


class Ouvinte:
    """A listener on `endereco` that records what it is offered: connections, then (over TLS when a
    context is given, which the client must trust) each request's first line; `responder` gives
    (status, JSON body) for a request line."""

    def __init__(self, endereco="127.0.0.1", tls=None, responder=None):
        self.sock = socket.socket()
        self.sock.bind((endereco, 0))
        self.sock.listen(64)
        self.sock.settimeout(0.2)
        self.porta = self.sock.getsockname()[1]
        self.tls = tls
        self.responder = responder
        self.conexoes = 0
        self.pedidos = []
        self.trava = threading.Lock()
        self.parar = False
        self.t = threading.Thread(target=self._rodar, daemon=True)
        self.t.start()

    def _rodar(self):
        while not self.parar:
            try:
                c, _ = self.sock.accept()
            except OSError:
                continue
            with self.trava:
                self.conexoes += 1
            threading.Thread(target=self._atender, args=(c,), daemon=True).start()

    def _atender(self, c):
        try:
            c.settimeout(20)
            if self.tls:
                c = self.tls.wrap_socket(c, server_side=True)
            cabeca = b""
            while b"\r\n\r\n" not in cabeca and len(cabeca) < 65536:
                parte = c.recv(4096)
                if not parte:
                    break
                cabeca += parte
            linha = cabeca.split(b"\r\n", 1)[0].decode(errors="replace")
            if not linha:
                return
            with self.trava:
                self.pedidos.append(linha)
            status, corpo = self.responder(linha) if self.responder else (404, {})
            dados = json.dumps(corpo).encode()
            c.sendall(f"HTTP/1.1 {status} X\r\nContent-Type: application/json\r\nContent-Length: {len(dados)}\r\n"
                      f"Connection: close\r\n\r\n".encode() + dados)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                c.close()
            except OSError:
                pass

    def fechar(self):
        self.parar = True
        self.t.join()
        self.sock.close()


class Cano:
    """The clock's pipe, held open at both ends by this script with lines waiting in it: a program
    that follows the switch reads them (each jumps its clock by 0 s), one that does not leaves them."""

    LINHAS = b"0\n" * 64

    def __init__(self, pasta):
        self.caminho = os.path.join(pasta, "saltos")
        os.mkfifo(self.caminho)
        self.fd = os.open(self.caminho, os.O_RDWR | os.O_NONBLOCK)
        os.write(self.fd, self.LINHAS)

    def lido(self):
        n = struct.unpack("i", fcntl.ioctl(self.fd, termios.FIONREAD, b"\0\0\0\0"))[0]
        return n < len(self.LINHAS)

    def fechar(self):
        os.close(self.fd)


# ---- Wine


class Plataforma:
    """How a program of this build is started and how paths are given to it."""

    def __init__(self, binario):
        with open(binario, "rb") as f:
            cabeca = f.read(2)
        self.windows = cabeca == b"MZ"
        self.prefixo_nosso = None
        self.ambiente = {}
        if self.windows:
            self._preparar_wine()

    def _preparar_wine(self):
        if not shutil.which("wine"):
            falhar("o programa é do Windows e este computador não tem o Wine (scripts/dependencias-windows.sh)")
        prefixo = os.environ.get("WINEPREFIX")
        if not prefixo:
            prefixo = self.prefixo_nosso = tempfile.mkdtemp(prefix="vantiro-conferir-wine-")
        self.ambiente = {"WINEPREFIX": prefixo, "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
                         "WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml=")}
        amb = dict(os.environ, **self.ambiente)
        if not os.path.isfile(os.path.join(prefixo, "system.reg")):
            subprocess.run(["wineboot", "-i"], env=amb, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=amb)
            if not os.path.isfile(os.path.join(prefixo, "system.reg")):
                falhar(f"o Wine não criou o prefixo em {prefixo}")
        subprocess.run(["wineserver", "-p"], env=amb)

    def comando(self, binario, *args):
        return (["wine", binario] if self.windows else [binario]) + list(args)

    def caminho(self, p):
        return "Z:" + p.replace("/", "\\") if self.windows else p

    def reg(self, *args, conferir=True):
        """Wine's reg command on this prefix's registry. Its output goes to a file: the services Wine
        may start along with it would hold a pipe open after it ended."""
        with tempfile.TemporaryFile() as saida:
            r = subprocess.run(["wine", "reg", *args], env=dict(os.environ, **self.ambiente), stdin=subprocess.DEVNULL,
                               stdout=saida, stderr=subprocess.STDOUT, timeout=PRAZO_S)
            if conferir and r.returncode != 0:
                saida.seek(0)
                falhar(f"wine reg {' '.join(args[:2])} falhou ({r.returncode}): {saida.read().decode(errors='replace')}")

    def encerrar(self):
        if not self.windows:
            return
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, **self.ambiente), stderr=subprocess.DEVNULL)
        if self.prefixo_nosso:
            shutil.rmtree(self.prefixo_nosso, ignore_errors=True)


# ---- one run of the program


_PORTAS_DADAS = set()


def porta_livre():
    """A port free now and never handed out before in this run: the kernel may give a port it just
    gave again, and two roles on one port move the program's panel to the next one."""
    while True:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            porta = s.getsockname()[1]
        if porta not in _PORTAS_DADAS:
            _PORTAS_DADAS.add(porta)
            return porta


def pedir(porta, metodo, rota, corpo=None):
    req = urllib.request.Request(f"http://127.0.0.1:{porta}{rota}", method=metodo,
                                 data=None if corpo is None else json.dumps(corpo).encode())
    req.add_header("X-Painel", "1")
    if corpo is not None:
        req.add_header("Content-Type", "application/json")
    with urllib.request.urlopen(req, timeout=10) as r:
        return r.status, r.read()


class Rodada:
    """The program started for one switch: its folder, settings, panel and console; with `janela`,
    its own window road on that panel's address instead, which records how it ended in the folder."""

    def __init__(self, plat, binario, pasta, cfg_extra, ambiente_extra, proxy, janela=False):
        self.plat, self.janela = plat, janela
        self.painel = porta_livre()
        self.dados = os.path.join(pasta, "dados")
        os.makedirs(self.dados)
        cfg = {
            "jogador": "Conferencia",
            "minecraft_api": f"http://127.0.0.1:{porta_livre()}",
            "tikfinity_ws": f"ws://127.0.0.1:{porta_livre()}/",
            "painel_modo": "janela",
            "painel_porta": self.painel,
            "modulos_ativos": {"chat": False},
            "atualizacao_auto": False,
        }
        cfg.update(cfg_extra)
        with open(os.path.join(self.dados, "config.json"), "w") as f:
            json.dump(cfg, f)
        amb = dict(os.environ)
        # A PC has no certificate variables of this machine's (they would reach the program's
        # OpenSSL); the Linux program opens no window here (Wine needs the display it was given).
        for v in ["SSL_CERT_FILE", "SSL_CERT_DIR"] + ([] if plat.windows else ["DISPLAY"]):
            amb.pop(v, None)
        amb.update(plat.ambiente)
        amb.update({
            "QZV_PASTA_DADOS": plat.caminho(self.dados), "QZV_PORTA_TRAVA": str(porta_livre()),
            "LUMASTREX_SEM_NAVEGADOR": "1", "XDG_RUNTIME_DIR": pasta, "HOME": pasta,
            "http_proxy": proxy, "https_proxy": proxy, "HTTPS_PROXY": proxy, "all_proxy": proxy,
            "ALL_PROXY": proxy, "no_proxy": "127.0.0.1,localhost", "NO_PROXY": "127.0.0.1,localhost",
        })
        for v in VARIAVEIS_DE_TESTE:
            amb.pop(v, None)
        amb.update(ambiente_extra)
        args = ["--janela", f"http://127.0.0.1:{self.painel}/", "--dados", plat.caminho(self.dados)] if janela else []
        self.p = subprocess.Popen(plat.comando(binario, *args), env=amb, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, cwd=pasta)
        self.saida = []
        self.t = threading.Thread(target=lambda: self.saida.extend(self.p.stdout), daemon=True)
        self.t.start()

    def texto(self):
        texto = b"".join(self.saida).decode(errors="replace")
        if self.janela and self.p.poll() is not None:
            texto += f"[janela própria: código {self.p.returncode}, motivo: {self.motivo_da_janela() or 'nenhum'}]"
        return texto

    def esperar_fim(self):
        try:
            self.p.wait(PRAZO_S)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            falhar(f"a janela própria do programa não terminou em {PRAZO_S} s:\n{self.texto()}")

    def motivo_da_janela(self):
        """Why the window road ended without its page, as it wrote it in its folder ("" when not)."""
        for nome in sorted(os.listdir(self.dados)):
            if nome.startswith("_janela-") and nome.endswith(".txt"):
                with open(os.path.join(self.dados, nome), encoding="utf-8", errors="replace") as f:
                    linha = f.readline().rstrip("\r\n")
                if linha.startswith("motivo "):
                    return linha[len("motivo "):]
        return ""

    def esperar_painel(self):
        fim = time.monotonic() + PRAZO_S
        while time.monotonic() < fim and self.p.poll() is None:
            # A port taken by another process after it was chosen moves the panel to the next one;
            # the program names the port it opened in its folder.
            try:
                with open(os.path.join(self.dados, "painel_porta.txt")) as f:
                    aberta = f.read().strip()
                if aberta.isdigit():
                    self.painel = int(aberta)
            except OSError:
                pass
            try:
                if pedir(self.painel, "GET", "/api/estado")[0] == 200:
                    return
            except OSError:
                pass
            time.sleep(0.2)
        falhar(f"o programa não abriu o painel em {self.painel}:\n{self.texto()}")

    def escrever(self, linha):
        try:
            self.p.stdin.write(linha.encode() + b"\n")
            self.p.stdin.flush()
        except OSError:
            pass

    def parar(self):
        if self.p.poll() is None:
            self.escrever("sair")
            try:
                self.p.wait(30)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()


class Chave:
    """One switch's run: what it is set to, what it needs switched on, what the program is asked to
    do (or, with `janela`, its own window road in place of the normal run), the sign that it
    followed the switch (`seguiu`) and, for a program to ship, the sign of its own road
    (`proprio`): once that is seen, the switch has had its chance. Without it the run waits
    `quieto_s` after asking."""

    def __init__(self, nome, ambiente, cfg=None, pedir=None, seguiu=None, proprio=None, quieto_s=30,
                 relogio=False, janela=False):
        self.nome, self.ambiente, self.cfg, self.pedir = nome, ambiente, cfg or (lambda c: {}), pedir
        self.seguiu, self.proprio, self.quieto_s, self.relogio = seguiu, proprio, quieto_s, relogio
        self.janela = janela


def chaves_que_valem(plat):
    return [ch for ch in chaves(plat) if plat.windows or ch.nome not in SO_WINDOWS]


class Cena:
    """What one switch's run serves and holds."""

    def __init__(self, plat, pasta, certs, chave):
        self.plat, self.pasta, self.certs, self.chave = plat, pasta, certs, chave
        self.ouvinte = Ouvinte()
        self.tls = Ouvinte(tls=certs.contexto())
        # The update service: the check's answer; a package is never served.
        self.atualizacao = Ouvinte(responder=lambda linha: (404, {}) if "/v1/zip/" in linha
                                   else (200, chave.resposta_checar()))
        self.celular = porta_livre()
        self.cano = Cano(pasta)
        self.proxy = Ouvinte()
        # A machine for QZV_MAQUINA_TESTE: one TikFinity running from a folder no search walks
        # (only that process list tells of it), laid out as Linux's /proc.
        self.maquina = os.path.join(pasta, "maquina")
        exe = os.path.join(self.maquina, "Programas", "TikFinity 1.4", "TikFinity.exe")
        os.makedirs(os.path.dirname(exe))
        with open(exe, "wb") as f:
            f.write(b"MZ")
        processo = os.path.join(self.maquina, "processos", "4242")
        os.makedirs(processo)
        with open(os.path.join(processo, "comm"), "w") as f:
            f.write("TikFinity.exe\n")
        with open(os.path.join(processo, "cmdline"), "wb") as f:
            f.write(plat.caminho(exe).encode() + b"\0--minimizado\0")
        # A web view runtime for QZV_WEBVIEW2_REGISTRO, registered when first asked for, in a folder
        # that holds no runtime: a program that reads the key names that folder when it says why
        # it has no web view.
        self.runtime = os.path.join(pasta, "webview2")
        self.chave_runtime = None

    def runtime_registrado(self):
        if self.chave_runtime is None:
            os.makedirs(self.runtime)
            self.chave_runtime = "Software\\" + os.path.basename(self.pasta)
            cliente = f"HKCU\\{self.chave_runtime}\\HKCU\\{CLIENTE_WEBVIEW2}"
            for nome, valor in [("pv", VERSAO_WEBVIEW2), ("name", "Microsoft Edge WebView2 Runtime"),
                                ("location", self.plat.caminho(self.runtime))]:
                self.plat.reg("add", cliente, "/v", nome, "/t", "REG_SZ", "/d", valor, "/f")
        return self.chave_runtime

    def fechar(self):
        for o in (self.ouvinte, self.tls, self.atualizacao, self.proxy):
            o.fechar()
        self.cano.fechar()
        if self.chave_runtime:
            self.plat.reg("delete", f"HKCU\\{self.chave_runtime}", "/f", conferir=False)


def conectou_ao_proxy(host):
    return lambda c, r: any(p.startswith(f"CONNECT {host}:") for p in c.proxy.pedidos)


def link_do_celular(r):
    try:
        st, corpo = pedir(r.painel, "GET", "/api/celular")
        j = json.loads(corpo)
        return j.get("links") if st == 200 and j.get("ligado") else None
    except (OSError, ValueError):
        return None


def programas_pc(r):
    try:
        st, corpo = pedir(r.painel, "GET", "/api/estado")
        return json.loads(corpo).get("programas_pc") or {} if st == 200 else {}
    except (OSError, ValueError):
        return {}


def chaves(plat):
    def rede_livepix(c):
        return json.dumps({"ca": plat.caminho(c.certs.ca), "portas": {h: c.ouvinte.porta for h in HOSTS_LIVEPIX}})

    def relato(c, r):
        pedir(r.painel, "POST", "/api/log", {"tipo": "relato", "texto": "conferência do programa"})

    def verificar(c, r):
        r.escrever("atualizar verificar")

    def checou(c, r):
        return "ATUALIZAÇÃO: não consegui procurar atualização (" in r.texto() or "ATUALIZAÇÃO: a versão " in r.texto()

    livepix = {"livepix": {"ligado": True, "client_id": "conferencia", "client_secret": "segredo-da-conferencia",
                           "intervalo_s": 3, "regras": [{"valor": 1, "modo": "minimo", "acao": "LivePix"}]}}
    return [
        Chave("QZV_LIVEPIX_REDE", lambda c: {"QZV_LIVEPIX_REDE": rede_livepix(c)}, cfg=lambda c: livepix,
              pedir=lambda c, r: r.escrever("iniciar"),
              seguiu=lambda c, r: c.ouvinte.conexoes > 0, proprio=conectou_ao_proxy("oauth.livepix.gg")),
        # The service is reached by HTTPS alone: the connection is what counts here. A report filed
        # goes at the sender's next look (every 5 s); a program to ship whose build names no service
        # sends nothing anywhere, so its runs wait the quiet time.
        Chave("QZV_CENTRAL", lambda c: {"QZV_CENTRAL": f"https://127.0.0.1:{c.ouvinte.porta}"},
              cfg=lambda c: {"relatorios_erro": True}, pedir=relato, seguiu=lambda c, r: c.ouvinte.conexoes > 0),
        # The authority is followed only for the address it serves: the report goes to a TLS server
        # whose certificate only that authority signed, and a request reaching it proves the trust.
        Chave("QZV_CENTRAL_CA", lambda c: {"QZV_CENTRAL": f"https://127.0.0.1:{c.tls.porta}",
                                           "QZV_CENTRAL_CA": plat.caminho(c.certs.ca)},
              cfg=lambda c: {"relatorios_erro": True}, pedir=relato, seguiu=lambda c, r: len(c.tls.pedidos) > 0),
        Chave("QZV_ATUALIZACAO_CA", lambda c: {"QZV_ATUALIZACAO_CA": plat.caminho(c.certs.ca)},
              cfg=lambda c: {"atualizacao_servidor": f"https://localhost:{c.tls.porta}"}, pedir=verificar,
              seguiu=lambda c, r: len(c.tls.pedidos) > 0, proprio=checou),
        # The seal is checked before the package is fetched: asking for the package is following
        # the key; a program to ship refuses the seal and says so.
        Chave("QZV_CHAVE_ATUALIZACAO", lambda c: {"QZV_CHAVE_ATUALIZACAO": c.chave.publica_hex},
              cfg=lambda c: {"atualizacao_servidor": f"http://127.0.0.1:{c.atualizacao.porta}",
                             "atualizacao_permitir_local": True},
              pedir=lambda c, r: r.escrever("atualizar"),
              seguiu=lambda c, r: any(f"/v1/zip/{VERSAO_NOVA}" in p for p in c.atualizacao.pedidos),
              proprio=lambda c, r: "ATUALIZAÇÃO NÃO FEITA" in r.texto() or "não consegui procurar" in r.texto()),
        Chave("QZV_CELULAR_ENDERECO", lambda c: {"QZV_CELULAR_ENDERECO": ENDERECO_CELULAR},
              cfg=lambda c: {"painel_celular": True, "painel_celular_porta": c.celular},
              seguiu=lambda c, r: any(f"//{ENDERECO_CELULAR}:" in str(l) for l in (link_do_celular(r) or [])),
              proprio=lambda c, r: link_do_celular(r) is not None),
        # The companion programs' search, asked from the panel: a TikFinity seen running can only
        # come from the given machine; a program to ship ends its search without it.
        Chave("QZV_MAQUINA_TESTE", lambda c: {"QZV_MAQUINA_TESTE": plat.caminho(c.maquina)},
              pedir=lambda c, r: pedir(r.painel, "POST", "/api/programas/procurar", {}),
              seguiu=lambda c, r: (programas_pc(r).get("tf") or {}).get("rodando") is True,
              proprio=lambda c, r: programas_pc(r).get("pronto") is True and programas_pc(r).get("buscando") is False),
        Chave(SO_NO_RELOGIO, lambda c: {SO_NO_RELOGIO: plat.caminho(c.cano.caminho)},
              seguiu=lambda c, r: c.cano.lido(), proprio=lambda c, r: True, relogio=True),
        # The program's own window: with no web view to show its page in it ends with its code for
        # that and says why, and only a program that read the key names the registered runtime's
        # folder; a program to ship looks at the computer's keys (Wine has none) and says so.
        Chave("QZV_WEBVIEW2_REGISTRO", lambda c: {"QZV_WEBVIEW2_REGISTRO": c.runtime_registrado()}, janela=True,
              seguiu=lambda c, r: plat.caminho(c.runtime).lower() in r.motivo_da_janela().lower(),
              proprio=lambda c, r: r.p.poll() == SEM_WEBVIEW2 and r.motivo_da_janela() != ""),
    ]


def rodar_chave(plat, chave, binario, controle, certs, segredo):
    pasta = tempfile.mkdtemp(prefix="vantiro-conferir-")
    cena = Cena(plat, pasta, certs, segredo)
    r = None
    try:
        r = Rodada(plat, binario, pasta, chave.cfg(cena), chave.ambiente(cena), f"http://127.0.0.1:{cena.proxy.porta}",
                   janela=chave.janela)
        if chave.janela:
            # Its whole road is asking: what it did is known once it has ended.
            r.esperar_fim()
        else:
            r.esperar_painel()
        if chave.pedir:
            chave.pedir(cena, r)
        fim = time.monotonic() + PRAZO_S
        quieto = time.monotonic() + chave.quieto_s
        while time.monotonic() < fim:
            # Seen before the signs, so a program that ends meanwhile has them looked at once more.
            terminou = r.p.poll() is not None
            if chave.seguiu(cena, r):
                return True, ""
            if not controle and chave.proprio and chave.proprio(cena, r):
                # The program's own road came first; whatever the switch would have done, it had
                # its chance alongside.
                time.sleep(1)
                return chave.seguiu(cena, r), "o caminho do próprio programa visto"
            if not controle and time.monotonic() > quieto:
                return chave.seguiu(cena, r), f"{chave.quieto_s} s sem nada"
            if terminou and plat.windows and r.p.returncode == 1:
                r.t.join(5)
                if not r.saida and not r.motivo_da_janela():
                    raise WineNaoAbriu(f"{binario} ({chave.nome}): o Wine terminou o processo com o código 1 "
                                       "antes de o programa escrever qualquer coisa")
            if terminou and chave.janela:
                falhar(f"{binario}: a compilação de testes não seguiu {chave.nome}:\n{r.texto()}" if controle else
                       f"{binario}: a janela própria terminou sem dizer por que ficou sem WebView2 ({chave.nome}):\n"
                       + r.texto())
            if terminou:
                falhar(f"{binario} terminou durante a conferência de {chave.nome}:\n{r.texto()}")
            time.sleep(0.2)
        if not controle:
            return False, f"{PRAZO_S} s sem nada"
        falhar(f"{binario}: a compilação de testes não seguiu {chave.nome} em {PRAZO_S} s:\n{r.texto()[-4000:]}")
    finally:
        if r:
            r.parar()
        cena.fechar()
        shutil.rmtree(pasta, ignore_errors=True)


def rodar_trocador(plat, trocador, certs, segredo):
    """The swapper with every switch set: it has no road for any of them and touches none."""
    pasta = tempfile.mkdtemp(prefix="vantiro-conferir-")
    cena = Cena(plat, pasta, certs, segredo)
    try:
        amb = dict(os.environ, **plat.ambiente)
        for ch in chaves_que_valem(plat):
            amb.update(ch.ambiente(cena))
        amb["QZV_CENTRAL"] = f"https://127.0.0.1:{cena.ouvinte.porta}"
        # A request file that is not there: the swapper ends with its code for that, 1.
        ausente = plat.caminho(os.path.join(pasta, "servico.json"))
        p = subprocess.run(plat.comando(trocador, ausente, "--sha256=" + "0" * 64), env=amb, cwd=pasta,
                           capture_output=True, timeout=PRAZO_S)
        if p.returncode != 1:
            falhar(f"{trocador}: terminou com {p.returncode} (esperado 1, pedido ausente):\n"
                   + (p.stdout + p.stderr).decode(errors="replace"))
        return cena.ouvinte.conexoes + cena.tls.conexoes + cena.atualizacao.conexoes + (1 if cena.cano.lido() else 0)
    finally:
        cena.fechar()
        shutil.rmtree(pasta, ignore_errors=True)


def aleatorio_desligado():
    """Whether this process runs without the random placement of memory (the personality bit)."""
    try:
        with open("/proc/self/personality") as f:
            return int(f.read().strip(), 16) & 0x0040000 != 0
    except (OSError, ValueError):
        return True  # nothing to switch off here


def vizinho(binario, *partes):
    pasta, base = os.path.split(binario)
    return os.path.join(pasta, *partes) + (".exe" if base.lower().endswith(".exe") else "")


def main():
    args = sys.argv[1:]
    controle = bool(args) and args[0] == "--controle"
    if controle:
        args = args[1:]
    if len(args) != 1:
        falhar(__doc__)
    binario = os.path.abspath(args[0])
    trocador = vizinho(binario, "trocador", "trocador")
    relogio = vizinho(binario, "vantiro_relogio")
    if not os.path.isfile(trocador):
        falhar(f"{trocador}: o trocador não está ao lado do programa")
    with open(binario, "rb") as f:
        windows = f.read(2) == b"MZ"
    if windows and not aleatorio_desligado() and shutil.which("setarch") and subprocess.run(
            ["setarch", os.uname().machine, "-R", "true"], capture_output=True).returncode == 0:
        # Wine's start-up without the random placement of its loader's heap (scripts/testar-windows.sh
        # says why): every process of the run inherits it.
        os.execvp("setarch", ["setarch", os.uname().machine, "-R", sys.executable, *sys.argv])
    if windows and not os.environ.get("DISPLAY") and shutil.which("xvfb-run"):
        # The Windows program makes windows (its tray icon among them): Wine needs a display.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable, *sys.argv])

    # The list against the sources of this repository.
    conferir_lista(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), {ch.nome for ch in chaves(None)})

    # The bytes.
    if windows:
        sem_textos = textos_ausentes(binario, TEXTOS_SO_WINDOWS)
        if sem_textos:
            falhar(f"{binario}: o programa do Windows não tem os textos do seu carregador do WebView2 "
                   f"({'; '.join(repr(t) for t in sem_textos)}): sem eles, não achar "
                   f"{', '.join(sorted(SO_WINDOWS))} nos bytes não prova nada")
    achados = nomes_no_binario(binario)
    no_trocador = nomes_no_binario(trocador)
    if no_trocador:
        falhar(f"{trocador}: chaves de teste no trocador: {', '.join(no_trocador)}")
    if controle:
        faltam = [n for n in VARIAVEIS_DE_TESTE
                  if n not in achados and n != SO_NO_RELOGIO and (windows or n not in SO_WINDOWS)]
        if not os.path.isfile(relogio):
            falhar(f"{relogio}: o programa do relógio dos testes não está ao lado do programa")
        if SO_NO_RELOGIO not in nomes_no_binario(relogio):
            faltam.append(f"{SO_NO_RELOGIO} (em {os.path.basename(relogio)})")
        if faltam:
            falhar(f"{binario}: a compilação de testes deveria ter {', '.join(faltam)}")
    elif achados:
        falhar(f"{binario}: chaves de teste no programa: {', '.join(achados)}")

    # The runs.
    plat = Plataforma(binario)
    pasta = tempfile.mkdtemp(prefix="vantiro-conferir-chaves-")
    try:
        certs = Certificados(pasta)
        segredo = ChaveDeAtualizacao(pasta)
        seguidas = []
        for ch in chaves_que_valem(plat):
            alvo = relogio if controle and ch.relogio else binario
            for tentativa in range(1, TENTATIVAS_WINE + 1):
                try:
                    seguiu, como = rodar_chave(plat, ch, alvo, controle, certs, segredo)
                    break
                except WineNaoAbriu as e:
                    if tentativa == TENTATIVAS_WINE:
                        falhar(f"{e} ({TENTATIVAS_WINE} vezes seguidas)")
                    print(f"  {e}; de novo", flush=True)
            print(f"  {ch.nome}: {'seguida' if seguiu else 'não seguida'} ({os.path.basename(alvo)}"
                  + (f"; {como}" if como and not seguiu else "") + ")")
            if seguiu:
                seguidas.append(ch.nome)
        tocou = rodar_trocador(plat, trocador, certs, segredo)
        if tocou:
            falhar(f"{trocador}: o trocador seguiu uma chave de teste")
        print(f"  trocador: nenhuma chave seguida")
    finally:
        plat.encerrar()
        shutil.rmtree(pasta, ignore_errors=True)
    if not controle and seguidas:
        falhar(f"{binario}: o programa seguiu chaves de teste: {', '.join(seguidas)}")
    if controle:
        print(f"{binario}: cada chave de teste presente e seguida sozinha")
    else:
        print(f"{binario}: sem chaves de teste, nenhuma seguida ao rodar")


if __name__ == "__main__":
    main()
