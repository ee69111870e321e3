#!/usr/bin/env bash
# Runs every fuzz target for the given seconds (60 by default) from its seed corpus.
# Needs the build of scripts/sanitizar.sh (build-asan). A crash leaves its input in build-asan/fuzz-achados/.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
segundos=${1:-60}
build="$raiz/build-asan"
if [ ! -d "$build" ]; then
  bash "$raiz/scripts/dependencias.sh"
  cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVANTIRO_SANITIZAR=address,undefined -DVANTIRO_FUZZ=ON -DVANTIRO_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "${VANTIRO_JOBS:-$(nproc)}"
mkdir -p "$build/fuzz-achados"
falhou=0
for alvo in "$build"/fuzz/fuzz_*; do
  [ -x "$alvo" ] || continue
  nome=$(basename "$alvo"); nome=${nome#fuzz_}
  trabalho="$build/fuzz-corpus/$nome"
  mkdir -p "$trabalho"
  echo "== fuzz $nome (${segundos}s)"
  if ! "$alvo" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/fuzz-achados/$nome-" "$trabalho" "$raiz/fuzz/corpus/$nome" \
       > "$build/fuzz-$nome.log" 2>&1; then
    echo "FALHOU: $nome"; tail -40 "$build/fuzz-$nome.log"; falhou=1
  fi
done
exit $falhou
