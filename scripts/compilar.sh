#!/usr/bin/env bash
# Installs what is missing, configures and builds.
#
#   bash scripts/compilar.sh             # the test build in build/ (or $VANTIRO_BUILD): the program,
#                                        # the tests and the test switches (cmake/README.md)
#   bash scripts/compilar.sh --programa  # the program alone, as it ships, in build-programa/
#                                        # (or $VANTIRO_BUILD_PROGRAMA): no test, no test switch;
#                                        # the maker's key and service addresses as
#                                        # opcoes_de_lancamento (scripts/comum.sh) finds them
#
# Other arguments go to CMake. VANTIRO_JOBS: build jobs (by default what the processors and the
# memory allow). VANTIRO_TIPO: the build type (Release).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
programa=""
opcoes=()
for a in "$@"; do
  if [ "$a" = --programa ]; then programa=1; else opcoes+=("$a"); fi
done
if [ -n "$programa" ]; then
  bash "$raiz/scripts/dependencias.sh"
  build=${VANTIRO_BUILD_PROGRAMA:-$raiz/build-programa}
  # Every test switch named off, so nothing cached in the folder can carry one in; the maker's
  # key and services from the environment or the release file (comum.sh), empty when not given.
  modo=(-DVANTIRO_TESTES=OFF -DVANTIRO_REDE_TESTE=OFF -DVANTIRO_BENCH=OFF -DVANTIRO_FUZZ=OFF)
  mapfile -t lancamento < <(opcoes_de_lancamento "$raiz")
  [ ${#lancamento[@]} -eq 4 ] || exit 1
  modo+=("${lancamento[@]}")
else
  bash "$raiz/scripts/dependencias.sh" --testes
  build=${VANTIRO_BUILD:-$raiz/build}
  modo=(-DVANTIRO_TESTES=ON -DVANTIRO_REDE_TESTE=ON)
fi
jobs=$(jobs_de_compilacao 1400000)
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VANTIRO_TIPO:-Release}" "${modo[@]}" \
  ${opcoes[@]+"${opcoes[@]}"} >/dev/null
cmake --build "$build" -j "$jobs"
