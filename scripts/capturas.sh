#!/usr/bin/env bash
# Screenshots of the panel into docs/: the main screen during a demo live at 1366x768 and 390x844,
# and every tab (docs/aba-<tab>.png).
# Starts the built program on a fresh data folder (no game, no TikFinity), on a free port, and
# closes it at the end. Needs scripts/dependencias.sh (Chromium and playwright-core).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bin="${VANTIRO_BUILD:-$raiz/build}/Vantiro/vantiro"
[ -x "$bin" ] || { echo "compile antes: $bin não existe" >&2; exit 1; }
porta_livre() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
dados=$(mktemp -d)
porta=$(porta_livre)
cat > "$dados/config.json" <<JSON
{"jogador": "Streamer01", "painel_modo": "janela", "painel_porta": $porta}
JSON
morto="http://127.0.0.1:$(porta_livre)"
QZV_PASTA_DADOS="$dados" QZV_PORTA_TRAVA="$(porta_livre)" LUMASTREX_SEM_NAVEGADOR=1 \
  http_proxy="$morto" https_proxy="$morto" HTTPS_PROXY="$morto" no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost \
  "$bin" > "$dados/saida.txt" 2>&1 < /dev/null &
pid=$!
trap 'kill -INT $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$dados"' EXIT
url="http://127.0.0.1:$porta/"
for _ in $(seq 1 150); do
  curl -fs -o /dev/null "${url}api/estado" && break
  sleep 0.2
done
mkdir -p "$raiz/docs"
cd "$raiz/tests/navegador" && node capturas.mjs "$url" "$raiz/docs"
