#!/usr/bin/env bash
# Installs the Debian packages that are missing: what the program needs to build and run, and with
# --testes also what only the tests need (their libraries and tools, a browser, the Node.js peers).
#
#   bash scripts/dependencias.sh            # the run command's: compiler, CMake, Ninja, the libraries
#   bash scripts/dependencias.sh --testes   # the test command's
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
testes=""
[ "${1:-}" = --testes ] && testes=1

programa=(
  build-essential cmake ninja-build pkg-config lld
  libboost1.81-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  libzip-dev zlib1g-dev libpcre2-dev libutf8proc-dev libstb-dev libx11-dev
  ca-certificates
)
instalar_pacotes "${programa[@]}"
[ -n "$testes" ] || exit 0

so_testes=(
  git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip clang libclang-rt-14-dev openssl
  mono-mcs mono-runtime
  xvfb xauth xdotool
  zbar-tools
)
instalar_pacotes "${so_testes[@]}"
# Node.js and npm serve the fake peers and the pages' checks; a machine may have its own Node.js.
command -v npm >/dev/null || instalar_pacotes nodejs npm

# The pages' checks in a real browser (tests/navegador): Debian's Chromium, driven by the npm
# package playwright-core. VANTIRO_NAVEGADOR=0 leaves both out (the browser tests then skip).
if [ "${VANTIRO_NAVEGADOR:-1}" != "0" ]; then
  instalar_pacotes --sem-recomendados chromium
  if [ ! -d "$raiz/tests/navegador/node_modules/playwright-core" ]; then
    (cd "$raiz/tests/navegador" && npm ci --no-audit --no-fund --silent)
  fi
fi

# The fake Bedrock game of the tests (tests/pares/bedrock_falso): Node.js with the npm package ws.
if [ ! -d "$raiz/tests/pares/bedrock_falso/node_modules/ws" ]; then
  (cd "$raiz/tests/pares/bedrock_falso" && npm ci --no-audit --no-fund --silent)
fi

# The Bedrock add-on's checks (tests/addon): the game's Script API typings and TypeScript, pinned.
if [ ! -d "$raiz/tests/addon/node_modules/@minecraft/server" ]; then
  (cd "$raiz/tests/addon" && npm ci --no-audit --no-fund --silent)
fi
