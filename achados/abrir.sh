#!/bin/bash
# Opens the real vantiro of this worktree against the fake mod (achados/mod_falso.py) in a fresh
# data folder, everything on 127.0.0.1. Usage: abrir.sh <dir>  (prints the panel and mod ports)
# Extra config keys can be given as JSON in $EXTRA (merged into config.json).
set -e
D=${1:?pasta}; mkdir -p "$D/dados" "$D/maquina/casa" "$D/maquina/processos"
W=$(cd "$(dirname "$0")/.." && pwd)
livre() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
PM=$(livre); PP=$(livre); PF=$(livre); PT=$(livre); PC=$(livre)
python3 "$W/achados/mod_falso.py" $PM "$D/comandos.log" & echo $! > "$D/mod.pid"
python3 - "$D/dados/config.json" <<PY
import json,sys,os
c={"jogador":"Streamer_Teste","minecraft_api":"http://127.0.0.1:$PM","painel_porta":$PP,
   "tikfinity_ws":"ws://127.0.0.1:$PF/","painel_celular_porta":$PC,
   "streamerbot":{"ligado":False,"host":"127.0.0.1","porta":$PF,"acao":"Mensagem do painel","usar_bot":True},
   "atualizacao_url":"", "relatorios_erro": False, "uso_ligado": False}
c.update(json.loads(os.environ.get("EXTRA","{}")))
json.dump(c,open(sys.argv[1],"w"))
PY
MORTO="http://127.0.0.1:$PF"
mkfifo "$D/entrada" 2>/dev/null || true
( exec 3<>"$D/entrada"; env -i PATH="${VPATH:-$PATH}" LANG=C.UTF-8 TZ=UTC HOME="$D/maquina/casa" QZV_MAQUINA_TESTE="$D/maquina" \
  QZV_PASTA_DADOS="$D/dados" QZV_PORTA_TRAVA=$PT LUMASTREX_SEM_NAVEGADOR=1 \
  http_proxy=$MORTO https_proxy=$MORTO HTTPS_PROXY=$MORTO all_proxy=$MORTO ALL_PROXY=$MORTO no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost \
  "$W/build/Vantiro/vantiro" <&3 > "$D/saida.txt" 2> "$D/erros.txt" & echo $! > "$D/vantiro.pid"; wait ) &
echo "PAINEL=$PP MOD=$PM MORTA=$PF CEL=$PC" | tee "$D/portas"
