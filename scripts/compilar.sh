#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/ (or $VANTIRO_BUILD).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/dependencias.sh"
build=${VANTIRO_BUILD:-$raiz/build}
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VANTIRO_TIPO:-Release} "$@" >/dev/null
cmake --build "$build" -j "${VANTIRO_JOBS:-$(nproc)}"
