#!/usr/bin/env bash
# The intake as a streamer runs the program, against a bare relay in its place, in the same
# seconds (bench_entrada_streamer): the release build (build-programa/, `bash scripts/compilar.sh
# --programa`), the shipped settings, the panel polled as its page polls it, an open Streamer.bot,
# the chat module's readers on; beside it a copy with the road benchmarks' settings. Prints each
# one's p50 and p99 with the machine's load, and checks the goals: p50 at most 2x the relay's,
# p99 at most 1 ms.
#
#   bash bench/entrada.sh [pasta-do-build] [programa]   (default: build, build-programa/Vantiro/vantiro)
# VANTIRO_ENTRADA_RODADAS (10) and VANTIRO_ENTRADA_COMENTARIOS (30 each round) set the run's size;
# VANTIRO_PARES_NODE=1 swaps the peers for Node.js ones (bench/piso/pares_node.mjs).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
programa=${2:-"$raiz/build-programa/Vantiro/vantiro"}
if [ ! -x "$programa" ]; then
  echo "falta o programa como é entregue em $programa: bash scripts/compilar.sh --programa" >&2
  exit 1
fi
cmake --build "$build" --target bench_entrada_streamer -j2 >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
VANTIRO_BENCH_BIN=$programa "$build/bench/bench_entrada_streamer" --benchmark_format=json >"$tmp/e.json"
python3 - "$tmp/e.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
if b.get("error_occurred"):
    print("falhou:", b.get("error_message"))
    sys.exit(1)
print(f"{int(b['comentarios_cada'])} comentários cada, carga da máquina {b['carga_min']:.2f}-{b['carga_max']:.2f} "
      f"(média de 1 minuto em cada rodada); painel consultado {int(b['consultas_painel'])} vezes "
      f"({int(b['consultas_painel_falhas'])} falhas)")
# VANTIRO_ENTRADA_OUTRO puts another build in the road copy's place.
segundo = "outro" if "outro_p50_us" in b else "estrada"
for n, t in (("programa", "o programa como o streamer o roda"),
             (segundo, "a outra compilação, com os ajustes do streamer" if segundo == "outro"
              else "o programa com os ajustes dos benchmarks da estrada"),
             ("repasse", "o repasse mínimo (o piso)")):
    print(f"{t}: p50 {b[n + '_p50_us']:.0f} µs, p99 {b[n + '_p99_us']:.0f} µs "
          f"(mediana das rodadas {b[n + '_mediana_p50_rodadas_us']:.0f} µs)")
r = b["programa_sobre_repasse_p50"]
ok = r <= 2.0 and b["programa_p99_us"] <= 1000
print(f"programa/repasse p50: {r:.2f}x (meta: <= 2x); {segundo}/repasse {b[segundo + '_sobre_repasse_p50']:.2f}x; "
      f"p99 do programa {b['programa_p99_us']:.0f} µs (meta: <= 1000 µs)")
sys.exit(0 if ok else 1)
PY
