#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when something is missing.
set -euo pipefail
pacotes=(
  build-essential cmake ninja-build pkg-config git python3
  libboost1.81-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  libzip-dev zlib1g-dev libpcre2-dev libutf8proc-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip clang libclang-rt-14-dev
  libx11-dev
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
