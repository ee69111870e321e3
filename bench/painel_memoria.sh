#!/usr/bin/env bash
# The panel under a burst of large bodies: 16 clients at once each send a 60 MB body to
# /api/copia/conferir (the route with the largest limit) to the real program, and the program's
# peak resident size (VmHWM) is read before and after. Goal: under 300 MB.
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
def hwm():
    for l in open(f"/proc/{pid}/status"):
        if l.startswith("VmHWM:"):
            return int(l.split()[1]) // 1024
for _ in range(300):
    try:
        socket.create_connection(("127.0.0.1", porta), timeout=1).close()
        break
    except OSError:
        time.sleep(0.1)
time.sleep(2)
antes = hwm()
corpo = b'{"dados": "' + b"QUJD" * (60_000_000 // 4) + b'"}'
cab = (f"POST /api/copia/conferir HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nContent-Type: application/json\r\n"
       f"Content-Length: {len(corpo)}\r\n\r\n").encode()
respostas = []
def um():
    s = socket.create_connection(("127.0.0.1", porta), timeout=120)
    try:
        s.sendall(cab + corpo)
    except OSError:
        pass  # refused early: the reply is already there
    r = b""
    try:
        while True:
            b = s.recv(65536)
            if not b:
                break
            r += b
    except OSError:
        pass
    respostas.append(r.split(b"\r\n", 1)[0].decode(errors="replace"))
t0 = time.time()
ts = [threading.Thread(target=um) for _ in range(16)]
for t in ts: t.start()
for t in ts: t.join()
depois = hwm()
print(f"16 corpos de 60 MB em {time.time() - t0:.1f} s; respostas: " +
      ", ".join(f"{respostas.count(x)}x {x}" for x in sorted(set(respostas))))
print(f"pico de memória residente do programa: {antes} MB antes, {depois} MB depois (meta: < 300 MB)")
sys.exit(0 if depois < 300 else 1)
PY
