#!/usr/bin/env bash
# Runs every fuzz target for the given seconds (60 by default) from its seed corpus, as many at
# once as there are processors. Needs the build of scripts/sanitizar.sh (build-asan); a crash
# leaves its input in build-asan/fuzz-achados/.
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

rodar_alvo() {
  local alvo=$1 nome trabalho
  nome=$(basename "$alvo"); nome=${nome#fuzz_}
  trabalho="$build/fuzz-corpus/$nome"
  mkdir -p "$trabalho"
  if "$alvo" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/fuzz-achados/$nome-" "$trabalho" "$raiz/fuzz/corpus/$nome" \
       > "$build/fuzz-$nome.log" 2>&1; then
    echo "fuzz $nome: ok (${segundos}s)"
  else
    echo "FALHOU: fuzz $nome"; tail -40 "$build/fuzz-$nome.log"; return 1
  fi
}
export -f rodar_alvo
export build raiz segundos
find "$build/fuzz" -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | sort |
  xargs -r -P "$(nproc)" -I{} bash -c 'rodar_alvo "$1"' _ {}
