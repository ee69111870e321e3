#!/usr/bin/env bash
# The chat's fuzzy block name against CPython's difflib on the same machine at the same time:
# bench_semelhanca's BM_BuscaChat (3,000 names, n=1, cutoff 0.88, the dictionary prepared once) and
# difflib.get_close_matches on the same names and queries. First checks that both give the same
# answer to every query (the comparison means nothing otherwise), then takes ROUNDS turns, each one
# C++ measure followed by one CPython pass, so that the machine's load falls on both sides alike;
# prints the medians of CPU time per query and their ratio (goal: at least 50 times CPython's speed).
#
#   bash bench/semelhanca_cpython.sh [pasta-do-build] [voltas]     (default: build, 5)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
voltas=${2:-5}
cmake --build "$build" --target bench_semelhanca -j3 >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dados="$raiz/tests/fixtures/semelhanca/bench3000.json"

# The answers, once.
VANTIRO_SEMELHANCA_RESPOSTAS="$tmp/cpp.json" "$build/bench/bench_semelhanca" \
  --benchmark_filter='^BM_BuscaChat$' --benchmark_min_time=0.01 >/dev/null
python3 - "$tmp/cpp.json" "$dados" <<'PY'
import difflib, json, sys
cpp = json.load(open(sys.argv[1], encoding="utf-8"))
d = json.load(open(sys.argv[2], encoding="utf-8"))
py = [difflib.get_close_matches(q, d["nomes"], 1, 0.88) for q in d["consultas"]]
diferentes = [(q, c, p) for q, c, p in zip(d["consultas"], cpp, py) if c != p]
if len(cpp) != len(py) or diferentes:
    for q, c, p in diferentes[:10]:
        print(f"diferente: {q!r}: C++ {c} / CPython {p}")
    print(f"as respostas diferem em {len(diferentes)} de {len(py)} consultas")
    sys.exit(1)
print(f"mesmas respostas nas {len(py)} consultas ({sum(1 for p in py if p)} com um nome achado)")
PY

for i in $(seq 1 "$voltas"); do
  "$build/bench/bench_semelhanca" --benchmark_filter='^BM_BuscaChat$' --benchmark_format=json \
    >"$tmp/cpp_$i.json"
  python3 - "$dados" >"$tmp/py_$i.txt" <<'PY'
import difflib, json, sys, time
d = json.load(open(sys.argv[1], encoding="utf-8"))
nomes, consultas = d["nomes"], d["consultas"]
t0 = time.process_time()
for q in consultas:
    difflib.get_close_matches(q, nomes, 1, 0.88)
print((time.process_time() - t0) / len(consultas) * 1e6)
PY
done

python3 - "$tmp" "$voltas" <<'PY'
import json, statistics, sys
tmp, voltas = sys.argv[1], int(sys.argv[2])
cpp, py = [], []
for i in range(1, voltas + 1):
    b = [x for x in json.load(open(f"{tmp}/cpp_{i}.json"))["benchmarks"] if x["name"] == "BM_BuscaChat"][0]
    cpp.append(b["cpu_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]])
    py.append(float(open(f"{tmp}/py_{i}.txt").read()))
c, p = statistics.median(cpp), statistics.median(py)
razao = p / c
print(f"C++ BuscaAproximada: {c:.2f} us por consulta (mediana de {voltas}, tempo de CPU; {min(cpp):.2f}-{max(cpp):.2f})")
print(f"CPython difflib:     {p:.1f} us por consulta (mediana de {voltas}, tempo de CPU; {min(py):.1f}-{max(py):.1f})")
print(f"razão: {razao:.1f}x (meta: 50x)")
sys.exit(0 if razao >= 50 else 1)
PY
