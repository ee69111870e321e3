#!/usr/bin/env bash
# Medição inteira: compila os pisos e roda 4 bancadas ao mesmo tempo, fixadas nos processadores
# MEDIR_CPUS (0-7 se não for dado), cada uma no seu namespace de rede:
# duas com o jogo que mantém a conexão e duas com o que fecha depois de cada resposta,
# defasadas em período/4 para as rajadas não se encontrarem.
# uso: medir.sh <pasta de saída> [comentários por bancada] [período s]
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
saida=$1; n=${2:-155}; periodo=${3:-8.4}
prog=${VANTIRO_PROGRAMA:-/work/main/build-programa/Vantiro/vantiro}
mkdir -p "$saida"
cpus=${MEDIR_CPUS:-0-7}
echo "cpus=$cpus inicio=$(date -u +%T) carga=$(cut -d' ' -f1-3 /proc/loadavg)" | tee "$saida/cpus.txt"
taskset -c "$cpus" gcc -O2 -Wall -o "$saida/cliente_nu" "$aqui/cliente_nu.c"
taskset -c "$cpus" gcc -O2 -Wall -o "$saida/retransmissor" "$aqui/retransmissor.c"
t0=$(python3 -c 'import time; print(time.time() + 45)')
tipos=(mantem fecha mantem fecha)
for k in 0 1 2 3; do
  rm -rf "$saida/dados$k"
  desl=$(python3 -c "print($k * $periodo / 4)")
  "$aqui/rodar_ns.sh" "$cpus" --programa "$prog" --dados "$saida/dados$k" --jogo "${tipos[$k]}" \
     --cliente "$saida/cliente_nu" --relay "$saida/retransmissor" --saida "$saida/b$k.json" \
     --comentarios "$n" --periodo "$periodo" --t0 "$t0" --deslocamento "$desl" --instancia "$k" \
     > "$saida/b$k.log" 2>&1 &
done
wait
echo "fim=$(date -u +%T)" | tee -a "$saida/cpus.txt"
python3 "$aqui/resumo.py" "$saida"/b*.json | tee "$saida/tabela.txt"
