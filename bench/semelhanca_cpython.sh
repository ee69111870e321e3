#!/usr/bin/env bash
# The chat's fuzzy block name against CPython's difflib in one run: bench_semelhanca's
# BM_BuscaChat (3,000 names, n=1, cutoff 0.88, the dictionary prepared once) and
# difflib.get_close_matches on the same names and queries, timed here; prints both and the ratio
# (goal: at least 50 times CPython's speed).
#
#   bash bench/semelhanca_cpython.sh [pasta-do-build]     (default: build)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
cmake --build "$build" --target bench_semelhanca -j3 >/dev/null
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
"$build/bench/bench_semelhanca" --benchmark_filter='^BM_BuscaChat$' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$saida"
python3 - "$saida" "$raiz/tests/fixtures/semelhanca/bench3000.json" <<'PY'
import difflib, json, sys, time
r = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
cpp = r["BM_BuscaChat_median"]
unidade = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[cpp["time_unit"]]
cpp_us = cpp["cpu_time"] * unidade
d = json.load(open(sys.argv[2], encoding="utf-8"))
nomes, consultas = d["nomes"], d["consultas"]
medidas = []
for _ in range(3):
    t0 = time.process_time()
    for q in consultas:
        difflib.get_close_matches(q, nomes, 1, 0.88)
    medidas.append((time.process_time() - t0) / len(consultas) * 1e6)
py_us = sorted(medidas)[1]
razao = py_us / cpp_us
print(f"C++ BuscaAproximada: {cpp_us:.2f} us por consulta (mediana de 3, tempo de CPU)")
print(f"CPython difflib:     {py_us:.1f} us por consulta (mediana de 3, tempo de CPU)")
print(f"razão: {razao:.1f}x (meta: 50x)")
sys.exit(0 if razao >= 50 else 1)
PY
