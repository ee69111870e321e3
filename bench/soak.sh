#!/usr/bin/env bash
# A soak of the real program (bench_soak): comments, follows, gifts and gift streaks from the fake
# TikFinity, Twitch chat from the fake Streamer.bot, block requests to the fake game, and each of
# the three dropped in turn every few seconds and brought back, then the game frozen as long (up,
# never answering). Gifts and block requests are counted at the fake game (each gift's action, each
# request's announcement and fill). Prints each drop's reconnection and the panel's delay, the
# events lost while connected and those handled twice, the streaks closed, and the memory, threads
# and descriptors per minute; fails when a goal is missed: the program connected again within 1 s
# of each return, the panel true within 2 s either way of a drop, no event the program was
# connected for lost or handled twice (a frozen game included), every streak closed with its last
# count and as many actions at the game as gifts, every block request filled, never
# more than 24 threads, and (in a run of more than 10 minutes) no memory growth after minute 10.
#
#   bash bench/soak.sh [minutos] [queda_s] [fora_s] [pasta-do-build]   (default: 3 60 10 build)
# The CI's form: bash bench/soak.sh 3 60 10. The four-hour form: bash bench/soak.sh 240 600 15
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
export VANTIRO_SOAK_MINUTOS=${1:-3} VANTIRO_SOAK_QUEDA_S=${2:-60} VANTIRO_SOAK_FORA_S=${3:-10}
build=${4:-"$raiz/build"}
cmake -S "$raiz" -B "$build" -DVANTIRO_BENCH=ON >/dev/null
cmake --build "$build" --target vantiro bench_soak -j "${VANTIRO_JOBS:-3}" >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_soak" --benchmark_out="$tmp/soak.json" --benchmark_out_format=json
python3 - "$tmp/soak.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
if b.get("error_occurred"):
    print("soak falhou:", b.get("error_message"))
    sys.exit(1)
metas = [
    ("religou até 1 s depois de cada volta", 0 <= b["pior_religar_s"] <= 1.0, f"pior {b['pior_religar_s']:.3f} s"),
    ("painel certo até 2 s (queda e volta)", 0 <= b["pior_painel_s"] <= 2.0, f"pior {b['pior_painel_s']:.3f} s"),
    ("nenhum evento perdido com a ligação de pé", b["perdidos_conectado"] == 0, f"{b['perdidos_conectado']:.0f}"),
    ("nenhum evento em dobro", b["em_dobro"] == 0, f"{b['em_dobro']:.0f}"),
    ("todo combo fechado com a última contagem", b["combos"] > 0 and b["combos_errados"] == 0,
     f"{b['combos']:.0f} combos, {b['combos_errados']:.0f} errados"),
    ("cada pedido de bloco anunciado uma vez no jogo e com o seu fill",
     b["pedidos_julgados"] > 0 and b["pedidos_com_fill"] >= b["pedidos_julgados"],
     f"{b['pedidos_julgados']:.0f} julgados, {b['pedidos_com_fill']:.0f} com fill"),
    ("o jogo congelou e os combos foram contados no jogo", b["congelamentos"] > 0 and b["combos_no_jogo"] > 0,
     f"{b['congelamentos']:.0f} congelamentos, {b['combos_no_jogo']:.0f} combos"),
    ("nunca mais de 24 threads", 0 < b["threads_max"] <= 24, f"no máximo {b['threads_max']:.0f}"),
]
dez = b["memoria_10min_mb"]
if dez >= 0:
    # Within 2 MB or 5 % of minute 10: the allocator's own swings, not a leak.
    folga = max(2.0, 0.05 * dez)
    metas.append(("memória sem crescer depois do minuto 10", b["memoria_fim_mb"] - dez <= folga,
                  f"{dez:.1f} -> {b['memoria_fim_mb']:.1f} MB (folga {folga:.1f})"))
ok = True
print()
for nome, certo, valor in metas:
    ok &= certo
    print(f"{'ok  ' if certo else 'FORA'} {nome}: {valor}")
print(f"     memória {b['memoria_inicio_mb']:.1f} -> {b['memoria_fim_mb']:.1f} MB, threads {b['threads_inicio']:.0f} -> "
      f"{b['threads_fim']:.0f}, descritores {b['descritores_inicio']:.0f} -> {b['descritores_fim']:.0f} "
      f"(do fim do primeiro minuto ao fim)")
sys.exit(0 if ok else 1)
PY
