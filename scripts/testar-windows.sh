#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (build first with scripts/compilar-windows.sh; extra
# arguments go to ctest, for example -R SistemaOperacional). Wine gets a prefix of its own inside
# the build folder, one server for the whole run (stopped at the end, only ours), and a virtual
# display (Xvfb) so that windows, the tray icon among them, can be made.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${VANTIRO_BUILD_WIN:-$raiz/build-win}
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi
export WINEPREFIX=${WINEPREFIX:-$build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompt when the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
wineserver -p
trap 'wineserver -k || true' EXIT
ctest --test-dir "$build" --output-on-failure -j "${VANTIRO_JOBS:-$(nproc)}" "$@"
