#!/usr/bin/env bash
# One scripted live through the real program on Linux and under Wine, then every file each wrote
# (data folder, the game's saves, the backup) compared byte for byte: only the differences the
# comparer's rules name pass (scripts/comparar_arquivos.py says each one and why).
#
#   bash scripts/comparar-sistemas.sh [pasta]   # the runs' files stay in pasta/linux and pasta/windows
#
# Needs the Linux test build (build/) and the Windows one (build-win-testes/, scripts/compilar-windows.sh --testes).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
saida=${1:-}
if [ -z "$saida" ]; then
  saida=$(mktemp -d)
  trap 'rm -rf "$saida"' EXIT
fi
saida=$(realpath "$saida")
rm -rf "$saida/linux" "$saida/windows"
mkdir -p "$saida"
echo "== a live no Linux"
VANTIRO_LIVE_SAIDA=$saida/linux ctest --test-dir "${VANTIRO_BUILD:-$raiz/build}" --output-on-failure \
  --no-tests=error -R '^LiveRoteirizada\.'
echo "== a mesma live no Windows (Wine)"
# A Linux path is the same folder to the Windows program: Wine's Z: drive is this machine's root,
# and the tests run from a folder on it.
VANTIRO_LIVE_SAIDA=$saida/windows bash "$raiz/scripts/testar-windows.sh" --no-tests=error -R '^windows\.LiveRoteirizada\.'
echo "== comparação"
python3 "$raiz/scripts/comparar_arquivos.py" "$saida/linux" "$saida/windows"
