#!/usr/bin/env bash
# The panel's servers beside crowds of slow clients, on the real program (its phone server bound
# to 127.0.0.1, the other loopback addresses standing for the other devices of the home network):
# 1,000 clients trickle heads to the PC panel (half of them from 127.0.0.2), each sending a line of
# its head every half second and coming back as soon as it is cut, while the page's poll
# (/api/estado) is timed once every 100 ms; then 600 clients from 200 addresses hold silent heads on
# the phone server, coming back as soon as they are cut, while a new phone (GET / from an address of
# its own) is timed. Goals: every poll and every new phone answered within 1 s.
#
#   bash bench/painel_lentos.sh [pasta-do-build]     (default: build; VANTIRO_BENCH_BIN: another vantiro)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
bin=${VANTIRO_BENCH_BIN:-"$build/Vantiro/vantiro"}
[ -x "$bin" ] || { echo "compile antes: $bin não existe" >&2; exit 1; }
porta_livre() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
ulimit -n "$(ulimit -Hn)"
dados=$(mktemp -d)
porta=$(porta_livre)
celular=$(porta_livre)
cat > "$dados/config.json" <<JSON
{"jogador": "Streamer01", "painel_modo": "janela", "painel_porta": $porta,
 "painel_celular": true, "painel_celular_porta": $celular}
JSON
morto="http://127.0.0.1:$(porta_livre)"
QZV_PASTA_DADOS="$dados" QZV_PORTA_TRAVA="$(porta_livre)" LUMASTREX_SEM_NAVEGADOR=1 TF_EVENTS=1 \
  QZV_CELULAR_ENDERECO=127.0.0.1 \
  http_proxy="$morto" https_proxy="$morto" HTTPS_PROXY="$morto" no_proxy=127.0.0.1 NO_PROXY=127.0.0.1 \
  "$bin" > "$dados/saida.txt" 2>&1 < /dev/null &
pid=$!
trap 'kill -INT $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$dados"' EXIT
python3 - "$porta" "$dados" <<'PY'
import errno, re, selectors, socket, sys, threading, time
porta, dados = int(sys.argv[1]), sys.argv[2]
for _ in range(600):
    try:
        m = re.search(r"painel liberado para o celular \(porta (\d+),", open(f"{dados}/registro.txt").read())
        if m:
            celular = int(m.group(1))
            break
    except OSError:
        pass
    time.sleep(0.1)
else:
    sys.exit("o servidor do celular não abriu")

def pedir(p, origem, bytes_):
    """Seconds until the whole reply of one request, and its status line."""
    t0 = time.perf_counter()
    s = socket.socket()
    s.bind((origem, 0))
    s.settimeout(30)
    r = b""
    try:
        s.connect(("127.0.0.1", p))
        s.sendall(bytes_)
        while True:
            b = s.recv(65536)
            if not b:
                break
            r += b
    except OSError as e:
        r = f"sem resposta em 30 s ({e.__class__.__name__})".encode()
    s.close()
    return time.perf_counter() - t0, r.split(b"\r\n", 1)[0].decode(errors="replace")

class Multidao:
    """`n` clients from `origens` in turn, kept open: each sends `inicio`, then `pingo` every half
    second (none when empty), and comes back at once when the server cuts it."""
    def __init__(self, p, n, origens, inicio, pingo):
        self.p, self.origens, self.inicio, self.pingo = p, origens, inicio, pingo
        self.fim = False
        self.sel = selectors.DefaultSelector()
        self.socks = [None] * n
        self.cortes = 0
        for i in range(n):
            self.abrir(i)
        self.t = threading.Thread(target=self.rodar)
        self.t.start()
    def abrir(self, i):
        s = socket.socket()
        s.bind((self.origens[i % len(self.origens)], 0))
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", self.p))
        except BlockingIOError:
            pass
        self.socks[i] = s
        self.sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE, (i, "novo"))
    def cortado(self, i):
        self.sel.unregister(self.socks[i])
        self.socks[i].close()
        self.cortes += 1
        self.abrir(i)
    def rodar(self):
        proximo = time.monotonic() + 0.5
        while not self.fim:
            for k, ev in self.sel.select(0.05):
                i, fase = k.data
                s = self.socks[i]
                if fase == "novo" and ev & selectors.EVENT_WRITE:
                    if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                        self.cortado(i)
                        continue
                    try:
                        s.send(self.inicio)
                    except OSError:
                        self.cortado(i)
                        continue
                    self.sel.modify(s, selectors.EVENT_READ, (i, "aberto"))
                elif ev & selectors.EVENT_READ:
                    try:
                        b = s.recv(4096)
                    except OSError:
                        b = b""
                    if not b:
                        self.cortado(i)
            if self.pingo and time.monotonic() >= proximo:
                proximo += 0.5
                for i, s in enumerate(self.socks):
                    try:
                        s.send(self.pingo)
                    except OSError:
                        pass
        for s in self.socks:
            s.close()
    def parar(self):
        self.fim = True
        self.t.join()

def medir(nome, vezes, passo, um):
    tempos, linhas = [], []
    for _ in range(vezes):
        t, l = um()
        tempos.append(t)
        linhas.append(l)
        time.sleep(passo)
    tempos.sort()
    p = lambda q: tempos[min(len(tempos) - 1, int(q * len(tempos)))] * 1000
    bom = tempos[-1] < 1.0 and all(l.startswith("HTTP/1.0 ") for l in linhas)
    print(f"{nome}: {vezes} vezes, p50 {p(0.5):.1f} ms, p99 {p(0.99):.1f} ms, maior {tempos[-1] * 1000:.1f} ms; "
          + ", ".join(f"{linhas.count(x)}x {x}" for x in sorted(set(linhas))) + f" (meta: até 1 s) {'ok' if bom else 'FALHOU'}")
    return bom

FOTO = b"GET /api/estado HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
bom = medir("foto sem multidão", 20, 0.1, lambda: pedir(porta, "127.0.0.1", FOTO))
m = Multidao(porta, 1000, ["127.0.0.1", "127.0.0.2"], b"GET /api/estado HTTP/1.1\r\n", b"X-Lento: 1\r\n")
time.sleep(3)
bom &= medir("foto ao lado de 1.000 lentos", 50, 0.1, lambda: pedir(porta, "127.0.0.1", FOTO))
m.parar()
print(f"  (cortes dos lentos: {m.cortes})")
origens = [f"127.0.0.{i}" for i in range(10, 210)]
m = Multidao(celular, 600, origens, b"GET / HTTP/1.1\r\n", b"")
time.sleep(3)
novos = iter(range(220, 250))
bom &= medir("celular novo ao lado de 600 calados de 200 endereços", 20, 0.1,
             lambda: pedir(celular, f"127.0.0.{next(novos)}", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
m.parar()
print(f"  (cortes dos calados: {m.cortes})")
sys.exit(0 if bom else 1)
PY
