#!/usr/bin/env bash
# The real program in its first two minutes with the panel page open, then at rest past them, with
# the panel closed and with the panel page open in headless Chromium, before and after 1,000
# comments fill the panel's lists, against the fake game mod and the fake TikFinity
# (bench_programa_ocioso); and its cost per game command against a game that keeps its
# connections, one that closes them after each reply (saying so or not) and one that answers
# slowly (bench_programa_jogos). Goals: under 0.5 % of a core at rest, panel open or not, and the
# first two minutes within 1.3× the rest with the page open; under 40 MB after the comments (in RAM
# and in swap: on a machine short of memory the resident size alone falls); under 50 µs of CPU per
# command with kept connections, under 100 µs when the game closes them.
#
#   bash bench/ocioso.sh [pasta-do-build] [segundos-em-repouso]     (default: build, 60)
# VANTIRO_BENCH_BIN=<outro vantiro> measures another build with the same benchmarks.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$raiz/build"}
export VANTIRO_OCIOSO_SEGUNDOS=${2:-60}
cmake --build "$build" --target vantiro bench_programa_ocioso bench_programa_jogos -j3 >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "carga da máquina antes: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/bench_programa_ocioso" --benchmark_format=json >"$tmp/ocioso.json"
echo "carga da máquina: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/bench_programa_jogos" --benchmark_format=json >"$tmp/jogos.json"
echo "carga da máquina depois: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$tmp/ocioso.json" "$tmp/jogos.json" <<'PY'
import json, sys
ok = True
b = json.load(open(sys.argv[1]))["benchmarks"][0]
if b.get("error_occurred"):
    print("ocioso falhou:", b.get("error_message"))
    sys.exit(1)
print(f"início -> TikFinity conectado: {b['ms_ate_tikfinity']:.0f} ms")
for chave, texto in (("fechado", "painel fechado"), ("aberto", "painel aberto"),
                     ("fechado_cheio", "painel fechado, listas cheias"), ("aberto_cheio", "painel aberto, listas cheias")):
    pct = b[chave + "_cpu_pct"]
    ok &= pct < 0.5
    print(f"CPU em repouso, {texto}: {pct:.2f} % de um núcleo (laço {b[chave + '_laco_pct']:.2f} %, "
          f"{b[chave + '_acordadas_s']:.1f} acordadas/s) (meta: < 0.5 %)")
if "inicio_aberto_cpu_pct" in b:
    inicio, depois = b["inicio_aberto_cpu_pct"], b["aberto_cpu_pct"]
    razao = inicio / depois if depois > 0 else float("inf")
    ok &= razao <= 1.3
    print(f"CPU nos primeiros dois minutos, painel aberto desde o início: {inicio:.2f} % de um núcleo "
          f"(laço {b['inicio_aberto_laco_pct']:.2f} %, {b['inicio_aberto_acordadas_s']:.1f} acordadas/s); "
          f"{razao:.2f}× o repouso com o painel aberto depois deles (meta: ≤ 1.3×)")
print(f"durante os comentários: {b['cpu_por_comando_us']:.0f} µs de CPU por comando do jogo, "
      f"primeira fill p50 {b['primeira_fill_p50_ms']:.2f} ms, p99 {b['primeira_fill_p99_ms']:.2f} ms")
for chave, texto in (("memoria_ocioso", "em repouso"), ("memoria_apos_comentarios", "após os comentários")):
    print(f"memória {texto}: {b[chave + '_mb']:.1f} MB na RAM e na troca ({b[chave + '_residente_mb']:.1f} MB na RAM, "
          f"{b[chave + '_troca_mb']:.1f} MB na troca; próprios {b[chave + '_anonima_mb']:.1f} MB, arquivos mapeados "
          f"{b[chave + '_arquivos_mb']:.1f} MB; pico {b[chave + '_pico_mb']:.1f} MB) (meta: < 40 MB)")
ok &= b["memoria_apos_comentarios_mb"] < 40
nomes = {0: "mantém as conexões", 1: "fecha a conexão a cada resposta", 2: "responde em 25 ms",
         3: "fecha a conexão a cada resposta sem avisar"}
metas = {0: 50, 1: 100, 3: 100}
for j in json.load(open(sys.argv[2]))["benchmarks"]:
    tipo = int(j["name"].split("jogo:")[1].split("/")[0])
    if j.get("error_occurred"):
        print(f"jogo que {nomes[tipo]}: falhou: {j.get('error_message')}")
        ok = False
        continue
    meta = metas.get(tipo)
    print(f"jogo que {nomes[tipo]}: {j['cpu_por_comando_us']:.0f} µs de CPU por comando "
          f"({j['cpu_liquido_por_comando_us']:.0f} µs sem o repouso; laço {j['laco_por_comando_us']:.0f} µs; "
          f"{j['acordadas_laco_por_comando']:.2f} acordadas do laço e {j['acordadas_por_comando']:.2f} no total por comando), "
          f"primeira fill p50 {j['primeira_fill_p50_ms']:.2f} ms, p99 {j['primeira_fill_p99_ms']:.2f} ms, "
          f"{int(j['conexoes_do_jogo'])} conexões" + (f"; piso desta máquina {j['piso_por_comando_us']:.0f} µs (antes {j['piso_antes_us']:.0f}, depois {j['piso_depois_us']:.0f}; ida e volta {j['piso_ida_e_volta_us']:.0f} µs), "
           f"razão {j['cpu_liquido_por_comando_us'] / j['piso_por_comando_us']:.2f}" if j.get('piso_por_comando_us', 0) > 0 else "") +
          (f" (meta: < {meta} µs)" if meta else ""))
    if meta:
        ok &= j["cpu_liquido_por_comando_us"] < meta
sys.exit(0 if ok else 1)
PY
