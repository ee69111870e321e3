#!/usr/bin/env bash
# Builds and runs the program; the arguments go to the program.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/compilar.sh"
exec "${VANTIRO_BUILD:-$raiz/build}/Vantiro/vantiro" "$@"
