#!/usr/bin/env bash
# The panel under bursts of large bodies, sent to the real program: for every route that takes a
# large body, 16 clients at once each send one just under the route's limit, of the shape that
# costs the most to read (the archive routes: one long text; the others: a list of empty objects,
# the most values a body can carry); then 128 clients at once each send a body just under 1 MB;
# then, on the update file's route, one body of 47 MB of short texts (refused before it is read),
# one update file of 47 MB (one long text, read), and 128 bodies just under 1 MB of short texts.
# The program's peak resident size (VmHWM, started again before each burst) is read after each
# burst, and its resident size (VmRSS) a moment later. Goals: a peak under 300 MB, and the resident size back within 64 MB of
# where it started.
#
#   bash bench/painel_memoria.sh [pasta-do-build]     (default: build)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
bin="$build/Vantiro/vantiro"
[ -x "$bin" ] || { echo "compile antes: $bin não existe" >&2; exit 1; }
porta_livre() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
dados=$(mktemp -d)
porta=$(porta_livre)
cat > "$dados/config.json" <<JSON
{"jogador": "Streamer01", "painel_modo": "janela", "painel_porta": $porta}
JSON
morto="http://127.0.0.1:$(porta_livre)"
QZV_PASTA_DADOS="$dados" QZV_PORTA_TRAVA="$(porta_livre)" LUMASTREX_SEM_NAVEGADOR=1 \
  http_proxy="$morto" https_proxy="$morto" HTTPS_PROXY="$morto" no_proxy=127.0.0.1 NO_PROXY=127.0.0.1 \
  "$bin" > "$dados/saida.txt" 2>&1 < /dev/null &
pid=$!
trap 'kill -INT $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$dados"' EXIT
python3 - "$porta" "$pid" <<'PY'
import socket, sys, threading, time
porta, pid = int(sys.argv[1]), int(sys.argv[2])
for _ in range(300):
    try:
        socket.create_connection(("127.0.0.1", porta), timeout=1).close()
        break
    except OSError:
        time.sleep(0.1)
time.sleep(2)
def vm(campo):
    for l in open(f"/proc/{pid}/status"):
        if l.startswith(campo + ":"):
            return int(l.split()[1]) // 1024
antes = vm("VmRSS")
def texto(n):
    return b'{"dados": "' + b"QUJD" * ((n - 14) // 4) + b'"}'
def vazios(n):
    return b'{"dados": [' + b"{}," * ((n - 15) // 3) + b'{}]}'
def curtos(n):
    return b'{"dados": [' + b'"abcdefgh",' * ((n - 25) // 11) + b'"abcdefgh"]}'
ROTAS = [("/api/copia/conferir", 64_000_000, texto), ("/api/copia/restaurar", 64_000_000, texto),
         ("/api/modulos/atualizacao/arquivo", 48_000_000, vazios), ("/api/modulos/sons/enviar", 8_000_000, vazios)]
ROTAS += [(r, 16_000_000, vazios) for r in ("/api/acoes/salvar", "/api/acoes/remover", "/api/livepix",
          "/api/acoes/testar", "/api/acoes/assistente", "/api/card/imagem", "/api/card/link",
          "/api/modulos/acoes_plat/salvar")]
def um(rota, corpo, respostas):
    cab = (f"POST {rota} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nContent-Type: application/json\r\n"
           f"Content-Length: {len(corpo)}\r\n\r\n").encode()
    r = b""
    try:
        s = socket.create_connection(("127.0.0.1", porta), timeout=120)
    except OSError as e:
        respostas.append(f"sem conexão ({e})")
        return
    try:
        s.sendall(cab + corpo)
    except OSError:
        pass  # refused early: the reply is already there
    try:
        while True:
            b = s.recv(65536)
            if not b:
                break
            r += b
    except OSError as e:
        r = r or f"erro ({e.__class__.__name__})".encode()
    s.close()
    respostas.append(r.split(b"\r\n", 1)[0].decode(errors="replace"))
def zerar_pico():
    # Linux: the peak resident size starts again from the present one, so each burst shows its own.
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")
def rajada(rota, corpo, n):
    zerar_pico()
    respostas = []
    t0 = time.time()
    ts = [threading.Thread(target=um, args=(rota, corpo, respostas)) for _ in range(n)]
    for t in ts: t.start()
    for t in ts: t.join()
    pico = vm("VmHWM")
    time.sleep(1)
    return time.time() - t0, pico, vm("VmRSS"), respostas
bom = True
picos = []
ATUALIZACAO = "/api/modulos/atualizacao/arquivo"
for rota, limite, forma, n in [(r, l, f, 128 if l < 1_000_000 else 16) for r, l, f in ROTAS + [("/api/acoes/salvar", 990_000, vazios)]] + \
        [(ATUALIZACAO, 47_000_064, curtos, 1), (ATUALIZACAO, 47_000_064, texto, 1), ("/api/acoes/salvar", 990_000, curtos, 128)]:
    corpo = forma(limite - 64)
    levou, pico, rss, respostas = rajada(rota, corpo, n)
    del corpo
    picos.append(pico)
    print(f"{n} corpos de {limite / 1e6:.1f} MB ({forma.__name__}) em {rota}: {levou:.1f} s; pico {pico} MB, depois {rss} MB; " +
          ", ".join(f"{respostas.count(x)}x {x}" for x in sorted(set(respostas))))
    bom = bom and pico < 300 and rss < antes + 64 and all(x.startswith("HTTP/1.0 ") for x in respostas)
print(f"memória residente do programa: {antes} MB antes, pico {max(picos)} MB, {vm('VmRSS')} MB no fim "
      f"(metas: pico < 300 MB, no fim < {antes + 64} MB, toda resposta lida)")
sys.exit(0 if bom else 1)
PY
