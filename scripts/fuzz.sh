#!/usr/bin/env bash
# Runs every fuzz target (fuzz/<nome>.cpp) for the given seconds, from its committed seed corpus
# plus what earlier runs found (build-asan/fuzz-corpus/<nome>/), several at once.
#
#   bash scripts/fuzz.sh             # 60 s per target (what CI runs)
#   bash scripts/fuzz.sh 3600        # a longer campaign
#   bash scripts/fuzz.sh 600 ao_vivo # only some targets
#
# Uses the build of scripts/sanitizar.sh (build-asan, ASan + UBSan) and builds only the fuzz
# targets when something is missing. VANTIRO_FUZZ_JOBS: targets at once (default: processors).
# A crash leaves its input in build-asan/fuzz-achados/<nome>-crash-*; turn it into a test.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
segundos=${1:-60}
shift || true
build="$raiz/build-asan"

nomes=("$@")
if [ ${#nomes[@]} -eq 0 ]; then
  for f in "$raiz"/fuzz/*.cpp; do nomes+=("$(basename "$f" .cpp)"); done
fi

if [ ! -f "$build/build.ninja" ]; then
  bash "$raiz/scripts/dependencias.sh" --testes
  # shellcheck source=scripts/asan_config.sh
  source "$raiz/scripts/asan_config.sh"
  configurar_asan "$raiz"
fi
alvos=()
for n in "${nomes[@]}"; do alvos+=("fuzz_$n"); done
cmake --build "$build" -j "${VANTIRO_JOBS:-$(nproc)}" --target "${alvos[@]}"
mkdir -p "$build/fuzz-achados"

rodar_alvo() {
  local nome=$1 trabalho temporaria rc=0
  trabalho="$build/fuzz-corpus/$nome"
  mkdir -p "$trabalho"
  # The files a target writes go to a folder of its own, removed after it, not the machine's /tmp.
  temporaria=$(mktemp -d "$build/fuzz-tmp-$nome.XXXXXX")
  # -timeout: one input taking over 10 s is a hang; -rss_limit_mb: a runaway allocation is a fault.
  TMPDIR="$temporaria" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$build/fuzz/fuzz_$nome" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/fuzz-achados/$nome-" \
       "$trabalho" "$raiz/fuzz/corpus/$nome" > "$build/fuzz-$nome.log" 2>&1 || rc=$?
  rm -rf "$temporaria"
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $nome: ok (${segundos}s, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$nome.log" | grep -o '[0-9]*$') entradas)"
  else
    echo "FALHOU: fuzz $nome (log: $build/fuzz-$nome.log)"; tail -40 "$build/fuzz-$nome.log"; return 1
  fi
}
export -f rodar_alvo
export build raiz segundos
t0=$SECONDS
printf '%s\n' "${nomes[@]}" |
  xargs -r -P "${VANTIRO_FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'rodar_alvo "$1"' _ {}
echo "== fuzz: $((SECONDS - t0)) s"
