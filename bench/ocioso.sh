#!/usr/bin/env bash
# The real program idle and after 1,000 comments, against the fake game mod and the fake TikFinity
# (bench_programa_ocioso): CPU share of one core at rest, resident memory at rest and after the
# comments, and the time from start to the TikFinity connection. Goals: under 0.5 % of a core at
# rest, under 40 MB after the comments.
#
#   bash bench/ocioso.sh [pasta-do-build] [segundos-em-repouso]     (default: build, 60)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
export VANTIRO_OCIOSO_SEGUNDOS=${2:-60}
cmake --build "$build" --target vantiro bench_programa_ocioso -j3 >/dev/null
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
"$build/bench/bench_programa_ocioso" --benchmark_format=json >"$saida"
python3 - "$saida" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
if b.get("error_occurred"):
    print("falhou:", b.get("error_message"))
    sys.exit(1)
print(f"início -> TikFinity conectado: {b['ms_ate_tikfinity']:.0f} ms")
print(f"CPU em repouso: {b['cpu_ocioso_pct']:.2f} % de um núcleo (meta: < 0.5 %)")
print(f"CPU por comando do jogo durante os comentários: {b.get('cpu_por_comando_us', 0):.0f} µs")
print(f"memória: {b['rss_ocioso_mb']:.1f} MB em repouso -> {b['rss_apos_1000_mb']:.1f} MB após 1.000 comentários (meta: < 40 MB)")
sys.exit(0 if b["cpu_ocioso_pct"] < 0.5 and b["rss_apos_1000_mb"] < 40 else 1)
PY
