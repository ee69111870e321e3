#!/usr/bin/env bash
# Roda uma bancada dentro de um namespace de rede próprio (como root): lo ligado, portas padrão livres.
# uso: rodar_ns.sh <cpus> <argumentos do bancada.py...>
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
cpus=$1; shift
exec unshare -n bash -c 'ip link set lo up && exec taskset -c "$0" python3 "$1"/bancada.py "${@:2}"' "$cpus" "$aqui" "$@"
