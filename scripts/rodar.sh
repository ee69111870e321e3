#!/usr/bin/env bash
# Builds the program alone (no tests, no test switch) and runs it; the arguments go to the program.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/compilar.sh" --programa
exec "${VANTIRO_BUILD_PROGRAMA:-$raiz/build-programa}/Vantiro/vantiro" "$@"
