#!/usr/bin/env bash
# Runs the tests that start the real program, and those whose outcome depends on the time things
# take, again with every processor busy, as on a streamer's
# PC with the game and the broadcast open: stress-ng with one processor worker per processor runs
# from the first test to the last and is stopped at the end (only the one this script started).
# The tests wait for what they expect, never for a clock, so they pass on a loaded machine.
#
#   bash scripts/testar-sob-carga.sh            # the Linux build in build/ (built already)
#   bash scripts/testar-sob-carga.sh --windows  # the Windows build under Wine (scripts/testar-windows.sh,
#                                               # which also takes --tudo)
#
# Other arguments go to ctest (or to testar-windows.sh). VANTIRO_JOBS: tests at once (by default one
# per processor; under Wine at most 8, as CI runs it).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
windows=""
args=()
for a in "$@"; do
  if [ "$a" = --windows ]; then windows=1; else args+=("$a"); fi
done
instalar_pacotes stress-ng
command -v stress-ng >/dev/null || { echo "stress-ng não está instalado" >&2; exit 1; }

# The tests that carry the label "carga" (tests/CMakeLists.txt says which).
nucleos=$(nproc)

stress-ng --cpu "$nucleos" --timeout 0 --quiet &
carga=$!
trap 'kill "$carga" 2>/dev/null || true; wait "$carga" 2>/dev/null || true' EXIT
echo "== carga: stress-ng com $nucleos processo(s) de processador (pid $carga)"

if [ -n "$windows" ]; then
  j=${VANTIRO_JOBS:-$((nucleos < 8 ? nucleos : 8))}
  VANTIRO_JOBS=$j bash "$raiz/scripts/testar-windows.sh" -L carga ${args[@]+"${args[@]}"}
else
  build=${VANTIRO_BUILD:-$raiz/build}
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "${VANTIRO_JOBS:-$nucleos}" -L carga \
    ${args[@]+"${args[@]}"}
fi
