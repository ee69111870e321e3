#!/usr/bin/env bash
# The Windows program, cross-built on this Linux machine with MinGW-w64: installs what is missing
# (scripts/dependencias-windows.sh), builds into build-win/ (or $VANTIRO_BUILD_WIN) and packs the
# program folder (Vantiro.exe, trocador.exe, the pages and the data files) into
# build-win/Vantiro-<versão>-windows.zip, whose path it prints on its last line.
#
#   bash scripts/compilar-windows.sh                       # program, tests and the ZIP
#   bash scripts/compilar-windows.sh -DVANTIRO_TESTES=OFF  # program and the ZIP only
#
# A streamer unzips it anywhere and runs Vantiro.exe; the tests run under Wine with
# scripts/testar-windows.sh.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
prefixo=$(bash "$raiz/scripts/dependencias-windows.sh" | tail -1)
build=${VANTIRO_BUILD_WIN:-$raiz/build-win}
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake" \
  -DVANTIRO_WIN_PREFIXO="$prefixo" -DCMAKE_BUILD_TYPE=${VANTIRO_TIPO:-Release} "$@" >/dev/null
cmake --build "$build" -j "${VANTIRO_JOBS:-$(nproc)}"

versao=$(sed -n 's/.*VERSAO_PROGRAMA = "\([^"]*\)".*/\1/p' "$raiz/nucleo/versao.hpp")
zip_final="$build/Vantiro-$versao-windows.zip"
rm -f "$zip_final"
# The folder as it ships: named Vantiro, without what only the build uses.
(cd "$build" && zip -qr -X "$zip_final" Vantiro -x 'Vantiro/*.log')
echo "$zip_final"
