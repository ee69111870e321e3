#!/usr/bin/env bash
# Runs bench_painel_estado (the panel server and Python's ThreadingHTTPServer under the same 64
# polling clients and the same snapshot bytes, in one run) and checks the panel's goal: at least 20
# times Python's requests per second, and a 99th percentile under 5 ms.
#
#   bash bench/painel_estado.sh [pasta-do-build]     (default: build)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
# The benchmarks are off in the normal build: switch them on in this build folder.
cmake -S "$raiz" -B "$build" -DVANTIRO_BENCH=ON >/dev/null
cmake --build "$build" --target bench_painel_estado -j3 >/dev/null
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
"$build/bench/bench_painel_estado" --benchmark_format=json >"$saida"
python3 - "$saida" <<'PY'
import json, sys
r = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
painel, py = r["BM_PainelEstado"], r["BM_PythonThreadingHTTPServer"]
razao = painel["pedidos_s"] / py["pedidos_s"]
print(f"painel: {painel['pedidos_s']:.0f} pedidos/s, p99 {painel['p99_ms']:.2f} ms, falhas {painel['falhas']:.0f}")
print(f"python: {py['pedidos_s']:.0f} pedidos/s, p99 {py['p99_ms']:.2f} ms, falhas {py['falhas']:.0f}")
print(f"razão: {razao:.1f}x (meta: 20x) | p99 do painel: {painel['p99_ms']:.2f} ms (meta: < 5 ms)")
sys.exit(0 if razao >= 20 and painel["p99_ms"] < 5 and painel["falhas"] == 0 else 1)
PY
