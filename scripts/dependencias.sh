#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when something is missing.
set -euo pipefail
pacotes=(
  build-essential cmake ninja-build pkg-config git python3
  libboost1.81-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  libzip-dev zlib1g-dev libpcre2-dev libutf8proc-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip clang libclang-rt-14-dev openssl
  mono-mcs mono-runtime
  libx11-dev xvfb xdotool
  zbar-tools
)
faltam=()
for p in "${pacotes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
done
if [ ${#faltam[@]} -gt 0 ]; then
  echo "Instalando: ${faltam[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${faltam[@]}"
fi

# The pages' checks in a real browser (tests/navegador): Debian's Chromium, driven by the npm
# package playwright-core. VANTIRO_NAVEGADOR=0 leaves both out (the browser tests then skip).
if [ "${VANTIRO_NAVEGADOR:-1}" != "0" ]; then
  if ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q "install ok installed"; then
    echo "Instalando: chromium"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends chromium
  fi
  pasta_nav="$(dirname "$0")/../tests/navegador"
  if [ ! -d "$pasta_nav/node_modules/playwright-core" ]; then
    (cd "$pasta_nav" && npm ci --no-audit --no-fund --silent)
  fi
fi

# The fake Bedrock game of the tests (tests/pares/bedrock_falso): Node.js with the npm package ws.
pasta_bedrock="$(dirname "$0")/../tests/pares/bedrock_falso"
if [ ! -d "$pasta_bedrock/node_modules/ws" ] && command -v npm >/dev/null; then
  (cd "$pasta_bedrock" && npm ci --no-audit --no-fund --silent)
fi

# The Bedrock add-on's checks (tests/addon): the game's Script API typings and TypeScript, pinned.
pasta_addon="$(dirname "$0")/../tests/addon"
if [ ! -d "$pasta_addon/node_modules/@minecraft/server" ] && command -v npm >/dev/null; then
  (cd "$pasta_addon" && npm ci --no-audit --no-fund --silent)
fi
