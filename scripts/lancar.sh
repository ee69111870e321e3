#!/usr/bin/env bash
# The maker's release: signs the packages of this version with the maker's private key and writes
# them with their sealed manifests (scripts/lancar/lancar.cpp, built from the program's own code).
#
#   bash scripts/lancar.sh gerar-chave ~/.vantiro/chave-fabricante.txt    # once: a new key pair
#   bash scripts/lancar.sh --chave ~/.vantiro/chave-fabricante.txt \
#        --windows build-win/Vantiro-1.50.2-windows.zip --linux build-programa/Vantiro --saida ~/lancamento-1.50.2
#
# The key file lies outside the repository (the tool refuses one inside it) and is never printed
# or copied. The tool is built in build-programa/ (or $VANTIRO_BUILD_PROGRAMA) beside the program.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
build=${VANTIRO_BUILD_PROGRAMA:-$raiz/build-programa}
if [ ! -f "$build/build.ninja" ]; then
  bash "$raiz/scripts/dependencias.sh"
  mapfile -t lancamento < <(opcoes_de_lancamento "$raiz")
  [ ${#lancamento[@]} -eq 4 ] || exit 1
  cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VANTIRO_TIPO:-Release}" -DVANTIRO_TESTES=OFF \
    -DVANTIRO_REDE_TESTE=OFF -DVANTIRO_BENCH=OFF -DVANTIRO_FUZZ=OFF "${lancamento[@]}" >/dev/null
fi
cmake --build "$build" -j "$(jobs_de_compilacao 1400000)" --target vantiro_lancar >&2
exec "$build/vantiro_lancar" "$@"
