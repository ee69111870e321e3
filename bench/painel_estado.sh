#!/usr/bin/env bash
# Runs bench_painel_estado (the panel server, the design's floor and Python's ThreadingHTTPServer
# under the same 64 polling clients and the same snapshot bytes) several times and checks the
# panel's goal: at least 20 times Python's requests per second, and a 99th percentile under 5 ms.
# Each run measures the three one after the other, so the figures compared are the medians of the
# runs' own ratios: a machine whose load changes between runs moves all three together. Then the
# page's own ask, with the snapshot build it causes, against one build: at most 3 times it.
#
#   bash bench/painel_estado.sh [pasta-do-build] [rodadas]     (default: build, 5)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
rodadas=${2:-5}
# The benchmarks are off in the normal build: switch them on in this build folder.
cmake -S "$raiz" -B "$build" -DVANTIRO_BENCH=ON >/dev/null
cmake --build "$build" --target bench_painel_estado vantiro -j3 >/dev/null
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
for i in $(seq 1 "$rodadas"); do
  "$build/bench/bench_painel_estado" --benchmark_format=json >"$pasta/$i.json"
done
python3 - "$pasta" "$rodadas" <<'PY'
import json, statistics, sys
pasta, n = sys.argv[1], int(sys.argv[2])
linhas = []
for i in range(1, n + 1):
    r = {b["name"].split("/")[0]: b for b in json.load(open(f"{pasta}/{i}.json"))["benchmarks"]}
    p, piso, py, pg = r["BM_PainelEstado"], r["BM_PisoDoDesenho"], r["BM_PythonThreadingHTTPServer"], r["BM_PedidoDaPagina"]
    linhas.append((p["pedidos_s"], p["p99_ms"], piso["pedidos_s"], piso["p99_ms"], py["pedidos_s"], py["p99_ms"],
                   p["falhas"] + piso["falhas"] + py["falhas"] + pg["falhas"], pg["pedido_us"], pg["montagem_us"]))
    print(f"rodada {i}: painel {p['pedidos_s']:.0f}/s p99 {p['p99_ms']:.1f} ms | piso {piso['pedidos_s']:.0f}/s "
          f"p99 {piso['p99_ms']:.1f} ms | python {py['pedidos_s']:.0f}/s p99 {py['p99_ms']:.1f} ms | pedido da página "
          f"{pg['pedido_us']:.0f} µs de CPU, montagem {pg['montagem_us']:.0f} µs ({pg['pedido_por_montagem']:.2f}x); "
          f"a montagem dentro do pedido {pg['montagem_no_pedido_us']:.0f} µs, o resto do pedido {pg['pedido_sem_montagem_us']:.0f} µs")
med = lambda k: statistics.median(k)
razao = med([l[0] / l[4] for l in linhas])
razao_piso = med([l[2] / l[4] for l in linhas])
do_piso = med([l[0] / l[2] for l in linhas])
p99 = med([l[1] for l in linhas])
p99_piso = med([l[3] for l in linhas])
pagina = med([l[7] / l[8] for l in linhas])
print(f"mediana: painel/python {razao:.1f}x (meta: 20x) | piso/python {razao_piso:.1f}x | painel/piso {do_piso:.0%} | "
      f"p99 do painel {p99:.1f} ms (meta: < 5 ms), do piso {p99_piso:.1f} ms | pedido da página "
      f"{med([l[7] for l in linhas]):.0f} µs, montagem {med([l[8] for l in linhas]):.0f} µs: {pagina:.2f}x (meta: <= 3x)")
sys.exit(0 if razao >= 20 and p99 < 5 and pagina <= 3 and all(l[6] == 0 for l in linhas) else 1)
PY
