#!/usr/bin/env bash
# Builds and runs every test; extra arguments go to ctest (for example -R Diario).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/compilar.sh"
build=${VANTIRO_BUILD:-$raiz/build}
ctest --test-dir "$build" --output-on-failure -j "${VANTIRO_JOBS:-$(nproc)}" "$@"
