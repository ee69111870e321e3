#!/usr/bin/env bash
# Variantes lado a lado: até 4 bancadas ao mesmo tempo (cada uma no seu namespace, com o seu
# programa, defasadas em período/4 como no medir.sh), cada uma com os argumentos do bancada.py
# dados depois do rótulo; no fim, o resumo.py por rótulo.
# uso: variantes.sh <pasta de saída> <comentários por bancada> <período s> '<rótulo> <jogo> [args...]'...
#   ex.: variantes.sh /tmp/v 20 8.4 'base mantem' 'sem_caes mantem --painel-comando "caes nao"'
# VARIANTES_ESPERA: segundos do começo até a primeira rodada (45; 130 para começar depois dos
# dois primeiros minutos do programa); MEDIR_CPUS como no medir.sh.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
saida=$1; n=$2; periodo=$3; shift 3
[ $# -ge 1 ] && [ $# -le 4 ] || { echo "de 1 a 4 variantes" >&2; exit 2; }
prog=${VANTIRO_PROGRAMA:-/work/main/build-programa/Vantiro/vantiro}
cpus=${MEDIR_CPUS:-0-7}
mkdir -p "$saida"
echo "cpus=$cpus programa=$prog inicio=$(date -u +%T) carga=$(cut -d' ' -f1-3 /proc/loadavg)" | tee "$saida/cpus.txt"
taskset -c "$cpus" gcc -O2 -Wall -o "$saida/cliente_nu" "$aqui/cliente_nu.c"
taskset -c "$cpus" gcc -O2 -Wall -o "$saida/retransmissor" "$aqui/retransmissor.c"
t0=$(python3 -c "import time; print(time.time() + ${VARIANTES_ESPERA:-45})")
k=0
for v in "$@"; do
  eval "args=($v)"
  rotulo=${args[0]}; jogo=${args[1]}
  rm -rf "$saida/dados$k"
  desl=$(python3 -c "print($k * $periodo / 4)")
  echo "b$k: $v" | tee -a "$saida/cpus.txt"
  "$aqui/rodar_ns.sh" "$cpus" --programa "$prog" --dados "$saida/dados$k" --jogo "$jogo" --rotulo "$rotulo" \
     --cliente "$saida/cliente_nu" --relay "$saida/retransmissor" --saida "$saida/b$k.json" \
     --comentarios "$n" --periodo "$periodo" --t0 "$t0" --deslocamento "$desl" --instancia "$k" \
     "${args[@]:2}" > "$saida/b$k.log" 2>&1 &
  k=$((k + 1))
done
wait
echo "fim=$(date -u +%T) carga=$(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$saida/cpus.txt"
python3 "$aqui/resumo.py" "$saida"/b*.json | tee "$saida/tabela.txt"
