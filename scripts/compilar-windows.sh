#!/usr/bin/env bash
# The Windows program, cross-built on this Linux machine with MinGW-w64: installs what is missing
# (scripts/dependencias-windows.sh) and builds for Windows.
#
#   bash scripts/compilar-windows.sh            # the program to ship: build-win/Vantiro-<versão>-windows.zip
#   bash scripts/compilar-windows.sh --testes   # the tests' build (build-win-testes/), for scripts/testar-windows.sh
#
# The ZIP is built without the tests and without any test switch (cmake/README.md): packaging stops
# when the build folder has one on, an executable names or follows one, or names a folder of this
# machine (scripts/conferir-caminhos.py); its path is the last line printed. A streamer unzips it
# anywhere and runs Vantiro.exe.
# With --testes the build holds the program with its test hooks, the runtime's, the platform
# layer's, the swapper's and the update engine's test executables (the update's whole road on the
# real program among them) and the real program's whole road; --testes --tudo builds every test
# executable (what CI runs under Wine).
# The ZIP knows the maker's update key and service addresses as opcoes_de_lancamento
# (scripts/comum.sh) finds them; empty stays not configured.
# Other arguments go to CMake. VANTIRO_BUILD_WIN / VANTIRO_BUILD_WIN_TESTES: other build folders.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
testes="" tudo=""
opcoes=()
for a in "$@"; do
  case "$a" in
    --testes) testes=1 ;;
    --tudo) tudo=1 ;;
    *) opcoes+=("$a") ;;
  esac
done
prefixo=$(bash "$raiz/scripts/dependencias-windows.sh" | tail -1)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
jobs=$(jobs_de_compilacao 2500000)

if [ -n "$testes" ]; then
  build=${VANTIRO_BUILD_WIN_TESTES:-$raiz/build-win-testes}
  opcoes=(-DVANTIRO_TESTES=ON -DVANTIRO_REDE_TESTE=ON ${opcoes[@]+"${opcoes[@]}"})
else
  build=${VANTIRO_BUILD_WIN:-$raiz/build-win}
  # The maker's key and service addresses (scripts/comum.sh), before the caller's own options.
  mapfile -t lancamento < <(opcoes_de_lancamento "$raiz")
  [ ${#lancamento[@]} -eq 4 ] || exit 1
  opcoes=(-DVANTIRO_TESTES=OFF -DVANTIRO_REDE_TESTE=OFF -DVANTIRO_BENCH=OFF "${lancamento[@]}" ${opcoes[@]+"${opcoes[@]}"})
fi
mkdir -p "$build"

# The Bedrock add-on is packed into the program at build time by a tool that must run here: it is
# built for this machine, beside the cross build.
gerador=$build/nativo/gerar_embutido
if [ ! -x "$gerador" ] || [ "$raiz/addon/gerar_embutido.cpp" -nt "$gerador" ]; then
  mkdir -p "$build/nativo"
  # shellcheck disable=SC2046
  g++ -std=c++20 -O1 -o "$gerador" "$raiz/addon/gerar_embutido.cpp" $(pkg-config --cflags --libs libzip)
fi

# Batches of at most 8 sources: a MinGW object holds at most 10 MB of section names, which a
# batch of Beast's templates outgrows.
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake" \
  -DVANTIRO_WIN_PREFIXO="$prefixo" -DVANTIRO_GERADOR_ADDON="$gerador" -DVANTIRO_LOTE=8 \
  -DCMAKE_BUILD_TYPE=${VANTIRO_TIPO:-Release} "${opcoes[@]}" >/dev/null
if [ -n "$testes" ] && [ -z "$tudo" ]; then
  cmake --build "$build" -j "$jobs" --target vantiro trocador vantiro_relogio testes_nucleo testes_plataforma \
    testes_trocador testes_atualizador testes_estrada
  exit 0
fi
cmake --build "$build" -j "$jobs"
[ -n "$testes" ] && exit 0

# What ships has no test switch: neither in the folder's settings nor in the executables, nor
# followed when they run (under Wine, in a prefix of this build folder); and no executable names a
# folder of this machine.
if grep -Eq '^VANTIRO_(TESTES|REDE_TESTE|BENCH|FUZZ):BOOL=ON$' "$build/CMakeCache.txt"; then
  echo "build-win tem uma opção de teste ligada; o ZIP não foi feito" >&2
  exit 1
fi
# The libraries' debug sections name the headers of this machine (/usr/include/boost, the MinGW
# headers): they go, and the check below refuses any Unix path left.
find "$build/Vantiro" -type f \( -iname '*.exe' -o -iname '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-debug {} +
WINEPREFIX=$build/wine python3 "$raiz/scripts/conferir-programa.py" "$build/Vantiro/Vantiro.exe" >&2
python3 "$raiz/scripts/conferir-caminhos.py" "$build/Vantiro" >&2

versao=$(sed -n 's/.*VERSAO_PROGRAMA = "\([^"]*\)".*/\1/p' "$raiz/nucleo/versao.hpp")
zip_final="$build/Vantiro-$versao-windows.zip"
rm -f "$zip_final"
# The folder as it ships: named Vantiro, without what only the build uses.
(cd "$build" && zip -qr -X "$zip_final" Vantiro -x 'Vantiro/*.log')
echo "$zip_final"
