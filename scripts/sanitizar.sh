#!/usr/bin/env bash
# Sanitizer suites, built with clang (which also builds the fuzz targets):
#   - AddressSanitizer + UndefinedBehaviorSanitizer (leaks included) over the test suite, in build-asan;
#   - ThreadSanitizer over the runtime and settings-store tests (label nucleo) and the module
#     system's (label modulos: events arrive on several threads), in build-tsan.
#
#   bash scripts/sanitizar.sh            # by hand: the whole test suite under ASan, then TSan
#   bash scripts/sanitizar.sh --ci       # time-boxed for CI: the reduced ASan suite, then TSan
#   bash scripts/sanitizar.sh asan|tsan  # only one of the two parts (also with --ci)
#
# The reduced suite (--ci, or VANTIRO_SANITIZAR_CI=1) leaves out the tests that start the built
# program as a separate process (their code paths are covered by the unit tests, and each start
# costs seconds under ASan); it still builds everything, fuzz targets included, so
# scripts/fuzz.sh can follow without building. VANTIRO_JOBS limits the build and test jobs.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
ci=${VANTIRO_SANITIZAR_CI:-0}
partes=()
for a in "$@"; do
  case $a in
    --ci) ci=1 ;;
    asan|tsan) partes+=("$a") ;;
    *) echo "uso: $0 [--ci] [asan|tsan]" >&2; exit 2 ;;
  esac
done
[ ${#partes[@]} -gt 0 ] || partes=(asan tsan)
jobs=${VANTIRO_JOBS:-$(nproc)}
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
# A sanitized unity batch takes up to about 2.5 GB to compile.
jobs_build=$(jobs_de_compilacao 2500000)
bash "$raiz/scripts/dependencias.sh" --testes

# shellcheck source=scripts/asan_config.sh
source "$raiz/scripts/asan_config.sh"

# Tests that run the built program as another process (named by suite, as CTest lists them).
# New end-to-end suites join this list.
# The update's real-program tests zip, hash and unpack whole copies of the program folder, which
# under ASan holds about 500 MB of executables: past their deadlines there.
# ServidoresReal sends hundreds of megabytes against the program's body floors and drains, whose
# rates a sanitized program does not keep; its memory bounds are the shipped allocator's.
# NomesNasAcoes runs every shipped action line against hostile names (thousands of fills and
# translations): minutes under the sanitizers; the actions' fuzz target covers the same code there.
FORA_NO_CI='^(NomesNasAcoes|Programa|ProgramaReal|Despacho|AcaoReal|ConsoleReal|EstradaReal|ModulosReal|AcoesEditorReal|ModoComandosReal|MundoReal|DropsEMobsReal|ChatReal|StreamerbotReal|DadosLiveReal|ArquivosHostisReal|BedrockReal|OverlaysReal|LivePixReal|JogoSeguroReal|SondasPcReal|DiagnosticoReal|RelatosReal|FerramentasReal|JanelaWinReal|CelularReal|ServidoresReal|AtualizacaoReal|CadaPasso/AtualizacaoRealQueda)\.'

# cronometro <label> <command...>: runs it and prints how long it took (CI reads these lines).
cronometro() { local rotulo=$1 t0=$SECONDS; shift; "$@"; echo "== $rotulo: $((SECONDS - t0)) s" >&2; }

parte_asan() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$raiz/scripts/lsan.supp
  configurar_asan "$raiz"
  cronometro "asan: build" cmake --build "$raiz/build-asan" -j "$jobs_build"
  local filtro=()
  [ "$ci" = 1 ] && filtro=(-E "$FORA_NO_CI")
  cronometro "asan: testes" ctest --test-dir "$raiz/build-asan" --output-on-failure -j "$jobs" "${filtro[@]}"
}

parte_tsan() {
  # halt_on_error: the first race fails the test; second_deadlock_stack: both stacks of a lock cycle.
  # suppressions: a false report of Boost.Asio's fence-based reference count (see the file).
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$raiz/scripts/tsan.supp
  cmake -S "$raiz" -B "$raiz/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS_RELEASE=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -gline-tables-only" \
    -DVANTIRO_SANITIZAR=thread -DVANTIRO_BENCH=OFF -DVANTIRO_TESTES=ON -DVANTIRO_REDE_TESTE=ON >/dev/null
  cronometro "tsan: build" cmake --build "$raiz/build-tsan" -j "$jobs_build" --target testes_nucleo testes_modulos pasta_programa
  cronometro "tsan: testes" ctest --test-dir "$raiz/build-tsan" --output-on-failure -j "$jobs" -L 'nucleo|modulos'
}

for p in "${partes[@]}"; do "parte_$p"; done
