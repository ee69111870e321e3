#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (build first with scripts/compilar-windows.sh --testes).
#
#   bash scripts/testar-windows.sh          # the self-test, the runtime's, the platform layer's, the
#                                           # swapper's and the update engine's tests and the whole road
#                                           # with the real program
#   bash scripts/testar-windows.sh --tudo   # every test executable (built by compilar-windows.sh --testes --tudo;
#                                           # what CI runs)
#   bash scripts/testar-windows.sh --abertos  # only the tests of tests/windows_abertos.txt, to see which pass now
#   bash scripts/testar-windows.sh -R SistemaOperacional  # other arguments go to ctest
#   bash scripts/testar-windows.sh --zip build-win/Vantiro-<versão>-windows.zip
#                                           # only the self-test of the program that ZIP unpacks to
#
# Wine gets a prefix of its own inside the build folder, one server for the whole run (stopped at
# the end, only ours), and a virtual display (Xvfb) so that windows, the tray icon among them, can
# be made.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTIRO_BUILD_WIN_TESTES:-$raiz/build-win-testes}
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi
# Debian's Wine has no preloader to hold its fixed ranges before its loader's heap exists: this
# kernel puts that heap anywhere in the 1 GiB above the loader, and when it starts just under
# 0x7ffe0000 it covers the shared user data page and the start ends at once with code 1 ("failed to
# map the shared user data"; measured: 13 of 104,000 starts, the heap in that window each time; a
# CreateProcessW to another program fails with "Internal error" the same way). Without the random
# placement the heap starts right above the loader, far from it (0 of 40,000); the setting goes to
# every process of the run. Where the system refuses it, the reruns below still catch such a start.
personalidade=$(cat /proc/self/personality 2>/dev/null || echo 0)
if [ $((0x$personalidade & 0x40000)) -eq 0 ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R bash "$0" "$@"
fi
# A Windows PC has no OpenSSL certificate variables; this machine's would reach the programs
# under Wine and hide a TLS client that finds no root certificates of its own.
unset SSL_CERT_FILE SSL_CERT_DIR
tudo="" so_abertos="" zip=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tudo) tudo=1 ;;
    --abertos) tudo=1 so_abertos=1 ;;
    --zip) zip=$(realpath "${2:?--zip pede o arquivo}"); shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
export WINEPREFIX=${WINEPREFIX:-$build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# This machine's certificate files would reach the Windows programs' OpenSSL: a streamer's PC has
# only the system's store.
unset SSL_CERT_FILE SSL_CERT_DIR
# No Mono or Gecko download prompt when the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # wineboot's exit status on a new prefix says nothing reliable; the prefix's registry does.
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  [ -f "$WINEPREFIX/system.reg" ] || { echo "o Wine não criou o prefixo em $WINEPREFIX" >&2; exit 1; }
fi
wineserver -p
trap 'wineserver -k || true' EXIT

# The program's own self-test, as a streamer's PC would run it: the ZIP's, unpacked as a streamer
# unpacks it, or the tests' build's.
autoteste() {
  local saida rc vez
  for vez in 1 2 3; do
    rc=0
    saida=$(wine "$1" --autoteste | tr -d '\r') || rc=$?
    # Code 1 with nothing written is Wine dropping the start before the program ran (see the
    # reruns below); the self-test always says how it ended.
    [ "$rc" -eq 1 ] && [ -z "$saida" ] && [ "$vez" -lt 3 ] || break
    echo "== o Wine não abriu o autoteste (código 1, nada escrito); de novo"
  done
  echo "$saida"
  grep -q '^AUTOTESTE-OK ' <<<"$saida"
}
if [ -n "$zip" ]; then
  aberto=$(mktemp -d)
  trap 'wineserver -k || true; rm -rf "$aberto"' EXIT
  python3 -m zipfile -e "$zip" "$aberto"
  autoteste "$aberto/Vantiro/Vantiro.exe"
  exit 0
fi
autoteste "$build/Vantiro/Vantiro.exe"

# A test that meets a limit of Wine skips itself and names the limit (apoio::sob_wine()): symbolic
# links (CreateSymbolicLinkW answers TRUE and makes nothing; hard links are made and tested), this machine's python3, node and openssl (Linux programs, which a
# Windows program under Wine does not run), a file's identity as it grows, another process's
# command line (ProcessCommandLineInformation).
# What still fails on Windows and is not mended yet is in tests/windows_abertos.txt, each with why:
# left out here until it is.
abertos=$(sed -e 's/#.*//' -e 's/[[:space:]].*//' "$raiz/tests/windows_abertos.txt" | { grep -v '^$' || true; } | sed 's/\./\\./g' | paste -sd'|')
excluir=()
if [ -n "$so_abertos" ]; then
  [ -n "$abertos" ] || { echo "nenhum teste aberto em tests/windows_abertos.txt"; exit 0; }
  excluir=(-R "^($abertos)\$")
elif [ -n "$abertos" ]; then
  excluir=(-E "^($abertos)\$")
fi
# Without --tudo only the executables the lean build makes have tests to list; with it the road
# runs inside the main program's tests already.
filtro=(-L '^(nucleo|plataforma|trocador|atualizador|estrada)$')
[ -n "$tudo" ] && filtro=(-LE '^estrada$')
falhos="$build/Testing/Temporary/LastTestsFailed.log"
rm -f "$falhos"
set +e
ctest --test-dir "$build" --output-on-failure -j "${VANTIRO_JOBS:-$(nproc)}" "${filtro[@]}" ${excluir[@]+"${excluir[@]}"} ${args[@]+"${args[@]}"}
rc=$?
set -e
[ "$rc" -eq 0 ] && exit 0
[ -s "$falhos" ] || exit "$rc"
nomes=$(cut -d: -f2 "$falhos" | paste -sd' ')
# Wine under many tests at once now and then fails to start one at all (seen: a pure computation
# test failed in 0.00 s with no output: Wine's "failed to map the shared user data", held off above
# where the system lets the placement be fixed). A few failed tests run once more, alone; the run passes
# only if each passes then, and their names are printed so a test that fails now and then is seen.
# More than a few failing is no accident of load: the run fails.
[ "$(wc -l <"$falhos")" -le 3 ] || exit "$rc"
echo "== de novo, um por vez, sob Wine: $nomes"
# By name: the numbers in ctest's list of failures count only the tests the run selected, so
# --rerun-failed without the same exclusions would run other tests.
nomes_re=$(cut -d: -f2 "$falhos" | sed 's/\./\\./g' | paste -sd'|')
ctest --test-dir "$build" --output-on-failure -j 1 --no-tests=error -R "^($nomes_re)\$"
echo "== passaram na segunda vez, sozinhos (falharam uma vez entre ${VANTIRO_JOBS:-$(nproc)} ao mesmo tempo): $nomes"
