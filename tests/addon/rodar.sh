#!/usr/bin/env bash
# The Bedrock add-on's checks, as CTest runs them:
#   rodar.sh sintaxe        node --check of both scripts, parsed as the modules they are
#   rodar.sh tipos          tsc --checkJs against the pinned @minecraft/server typings
#   rodar.sh comportamento  node --test over the stand-in game
#   rodar.sh tradutor       node --test: the translator's golden table of orders, read and carried out
# Exits 77 (skipped) when the pinned npm packages are not installed (scripts/dependencias.sh).
set -euo pipefail
# Node gets only what finds programs, the run's language, time zone and temporary folder: an
# OPENSSL_CONF it refuses, a proxy or a NODE_OPTIONS of whoever runs the tests never reaches it.
if [ -z "${RODAR_SO_DO_TESTE:-}" ]; then
  manter=()
  for v in LANG LC_ALL TZ TMPDIR; do
    if [ -n "${!v+x}" ]; then manter+=("$v=${!v}"); fi
  done
  # The node the build found comes first (tsc's own "env node" too), before any on the PATH.
  caminho=$PATH
  if [ -n "${VANTIRO_NODE:-}" ]; then caminho=$(dirname "$VANTIRO_NODE"):$PATH; fi
  exec env -i RODAR_SO_DO_TESTE=1 PATH="$caminho" ${manter[@]+"${manter[@]}"} bash "$0" "$@"
fi
cd "$(dirname "$0")"
scripts=../../addon/Vantiro_BP/scripts
case "${1:-}" in
  sintaxe)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    for f in main protocolo; do
      cp "$scripts/$f.js" "$tmp/$f.mjs"
      node --check "$tmp/$f.mjs"
    done
    ;;
  tipos)
    if [ ! -x node_modules/.bin/tsc ] || [ ! -d node_modules/@minecraft/server ]; then
      echo "faltam os pacotes npm de tests/addon (rode scripts/dependencias.sh)"
      exit 77
    fi
    node_modules/.bin/tsc -p tsconfig.json
    ;;
  comportamento)
    node --import ./registrar.mjs --test protocolo.test.mjs main.test.mjs
    ;;
  tradutor)
    node --import ./registrar.mjs --test tradutor.test.mjs
    ;;
  *)
    echo "uso: rodar.sh sintaxe|tipos|comportamento|tradutor" >&2
    exit 2
    ;;
esac
