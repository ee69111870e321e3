#!/usr/bin/env bash
# Block requests against a game that closes every connection and listens with a queue of 5
# (bench_jogo_fila_curta: Python's http.server in a process of its own) and a flood of 5,000
# comments in 5 s (bench_inundacao); for each, the program beside its floor and their ratio, with
# the machine's load average. Goals: no request above 2 times its round trips, no SYN sent again;
# a flood admits at least 0.8 times what the game's round trips allow, at most 2.5 ms of the
# loop's CPU per request.
#
#   bash bench/pedidos.sh [pasta-do-build]     (default: build)
# VANTIRO_BENCH_BIN=<outro vantiro> measures another build with the same benchmarks.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
cmake --build "$build" --target vantiro bench_jogo_fila_curta bench_inundacao bench_piso_cliente -j2 >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
carga() { cut -d' ' -f1-3 /proc/loadavg; }
c0=$(carga)
"$build/bench/bench_jogo_fila_curta" --benchmark_format=json >"$tmp/fila.json"
c1=$(carga)
"$build/bench/bench_inundacao" --benchmark_format=json >"$tmp/inundacao.json"
c2=$(carga)
python3 - "$tmp/fila.json" "$tmp/inundacao.json" "$c0" "$c1" "$c2" <<'PY'
import json, sys
ok = True
def ler(arquivo):
    b = json.load(open(arquivo))["benchmarks"][0]
    if b.get("error_occurred"):
        print(f"{arquivo}: falhou: {b.get('error_message')}")
        sys.exit(1)
    return b
f, i = ler(sys.argv[1]), ler(sys.argv[2])
print(f"carga da máquina: {sys.argv[3]} | {sys.argv[4]} | {sys.argv[5]}")
print(f"jogo que fecha as conexões, fila de 5: pedido p50 {f['pedido_p50_ms']:.1f} ms, maior {f['pedido_maior_ms']:.1f} ms; "
      f"piso {f['piso_pedido_ms']:.1f} ms ({f['comandos_por_pedido']:.0f} comandos x {f['ida_e_volta_ms']*1000:.0f} µs); "
      f"razão do maior {f['razao_maior']:.2f} (meta: <= 2); SYN reenviados {f['syn_reenviados']:.0f}, "
      f"fila transbordou {f['fila_transbordou']:.0f} (meta: 0)")
ok &= f["razao_maior"] <= 2 and f["syn_reenviados"] == 0
print(f"inundação: {i['admitidos_na_janela']:.0f} pedidos na janela; piso {i['piso_pedidos']:.0f} "
      f"({i['comandos_por_pedido']:.0f} comandos em {i['conexoes_em_voo']:.0f} conexões, ida e volta "
      f"{i['ida_e_volta_antes_ms']*1000:.0f}/{i['ida_e_volta_depois_ms']*1000:.0f} µs antes/depois: "
      f"{i['piso_pedido_ms']:.2f} ms por pedido; com a estrada vazia {i['pedido_vazio_p50_ms']:.2f} ms); "
      f"razão {i['razao_janela']:.2f} (meta: >= 0.8); "
      f"laço {i['laco_por_pedido_ms']:.2f} ms por pedido (meta: <= 2.5; com a estrada vazia {i['laco_por_pedido_vazio_ms']:.2f}), "
      f"{i['laco_pct_na_inundacao']:.0f} % do laço")
ok &= i["razao_janela"] >= 0.8 and i["laco_por_pedido_ms"] <= 2.5
sys.exit(0 if ok else 1)
PY
