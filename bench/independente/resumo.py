#!/usr/bin/env python3
"""Junta os JSON das bancadas por tipo de jogo e imprime a tabela (p50/p99 sobre todos os
comentários medidos; CPU por comando = soma das CPUs / soma dos comandos)."""
import json
import sys


def pct(v, p):
    s = sorted(v)
    k = max(0, min(len(s) - 1, int(-(-p * len(s) // 100)) - 1))
    return s[k]


por_tipo = {}
for arq in sys.argv[1:]:
    r = json.load(open(arq))
    por_tipo.setdefault(r.get("rotulo") or r["jogo"], []).append(r)

linhas = []
for tipo, rs in sorted(por_tipo.items()):
    med = [x for r in rs for x in r["rodadas"] if x["medida"]]
    lp = [x["lat_causado_us"] for x in med if x["lat_causado_us"] is not None]
    lr = [x["lat_relay_us"] for x in med if x["lat_relay_us"] is not None]
    cpu_p = sum(r["programa_cpu_s"] for r in rs)
    cpu_ps = sum(r["programa_cpu_sched_s"] for r in rs)
    n_p = sum(r["programa_comandos_janela"] for r in rs)
    cpu_c = sum(r["cliente_cpu_s"] for r in rs)
    n_c = sum(r["cliente_pedidos"] for r in rs)
    cargas = [float(x["carga"][0]) for x in med]
    d = {
        "jogo": tipo, "instancias": len(rs), "comentarios": len(med), "sem_comando": len(med) - len(lp),
        "sem_relay": len(med) - len(lr),
        "prog_p50_ms": pct(lp, 50) / 1e3, "prog_p99_ms": pct(lp, 99) / 1e3,
        "relay_p50_ms": pct(lr, 50) / 1e3, "relay_p99_ms": pct(lr, 99) / 1e3,
        "prog_cpu_cmd_us": cpu_p * 1e6 / n_p, "prog_cpu_cmd_sched_us": cpu_ps * 1e6 / n_p,
        "cli_cpu_req_us": cpu_c * 1e6 / n_c if n_c else float("nan"),  # nan: sem cliente nu (Bedrock)
        "prog_cmds": n_p, "cli_reqs": n_c,
        "carga1_min": min(cargas), "carga1_med": sum(cargas) / len(cargas), "carga1_max": max(cargas),
        "cmds_por_comentario": sorted(set(x["n_causados"] for x in med)),
        "conexoes_prog_janela": sum(r.get("conexoes_programa_janela", 0) for r in rs),
        "conexoes_vazias": [r.get("conexoes_vazias_jogo") for r in rs],
        "painel": [r["painel"] for r in rs], "streamerbot": [r["streamerbot"] for r in rs],
        "programa_vivo": [r["programa_vivo"] for r in rs],
        "carga_inicio_fim": [(r["carga_inicio"], r["carga_fim"]) for r in rs],
    }
    if all("cpu_rajada_us" in x for x in med):
        # CPU (schedstat) do envio do comentário ao fim da rajada, por comando da rajada
        d["rajada_cpu_cmd_us"] = sum(x["cpu_rajada_us"] for x in med) / sum(x["n_rajada"] for x in med)
    if all("rajada_por_thread" in x for x in med):
        # por thread do programa, na rajada: µs e acordadas por comando da rajada
        n_raj = sum(x["n_rajada"] for x in med)
        soma = {}
        for x in med:
            for nome, (us, k) in x["rajada_por_thread"].items():
                s_ = soma.setdefault(nome, [0.0, 0])
                s_[0] += us
                s_[1] += k
        d["rajada_por_thread"] = sorted(((nome, round(us / n_raj, 2), round(k / n_raj, 3)) for nome, (us, k) in soma.items()),
                                        key=lambda x: -x[1])
        d["rajada_acordadas_cmd"] = sum(k for _, (_, k) in soma.items()) / n_raj
        d["rajada_laco_us_cmd"] = soma.get("laço", [0.0, 0])[0] / n_raj
        d["rajada_laco_acordadas_cmd"] = soma.get("laço", [0.0, 0])[1] / n_raj
        d["rajada_pares_python_us_cmd"] = sum(x["bancada_rajada_us"] for x in med) / n_raj
        d["rajada_cmds_media"] = n_raj / len(med)
        d["rajada_s_media"] = sum(x["rajada_s"] for x in med) / len(med)
    if all("ocioso_janela_s" in r for r in rs):
        taxa = sum(r["ocioso_cpu_sched_s"] for r in rs) / sum(r["ocioso_janela_s"] for r in rs)
        d["ocioso_cmds_por_s"] = sum(r["ocioso_comandos"] for r in rs) / sum(r["ocioso_janela_s"] for r in rs)
        jan = sum(r["janela_s"] for r in rs)
        d["ocioso_cpu_ms_por_s"] = taxa * 1e3
        d["prog_cpu_cmd_sem_ocioso_us"] = (cpu_ps - taxa * jan) * 1e6 / n_p
        if "rajada_cpu_cmd_us" in d:
            # a rajada sem o que o programa parado gasta no mesmo tempo (a cauda de 300 ms, o painel,
            # os comandos de fundo): nem a CPU nem os comandos de fundo dessa duração
            raj_s = sum(x["rajada_s"] for x in med)
            cpu_r = sum(x["cpu_rajada_us"] for x in med) / 1e6 - taxa * raj_s
            n_r = sum(x["n_rajada"] for x in med) - d["ocioso_cmds_por_s"] * raj_s
            d["rajada_sem_ocioso_cmd_us"] = cpu_r * 1e6 / n_r
    d["razao_lat_p50"] = d["prog_p50_ms"] / d["relay_p50_ms"]
    d["razao_lat_p99"] = d["prog_p99_ms"] / d["relay_p99_ms"]
    d["razao_cpu"] = d["prog_cpu_cmd_us"] / d["cli_cpu_req_us"]
    linhas.append(d)
    print(json.dumps(d, ensure_ascii=False))

print()
print("| jogo | comentários | programa p50/p99 (ms) | relay p50/p99 (ms) | razão p50/p99 | programa CPU/comando (µs) | cliente nu CPU/pedido (µs) | razão | carga 1 min (mín/méd/máx) |")
print("|---|---|---|---|---|---|---|---|---|")
for d in linhas:
    print(f"| {d['jogo']} | {d['comentarios']} | {d['prog_p50_ms']:.3f} / {d['prog_p99_ms']:.3f} | "
          f"{d['relay_p50_ms']:.3f} / {d['relay_p99_ms']:.3f} | {d['razao_lat_p50']:.1f} / {d['razao_lat_p99']:.1f} | "
          f"{d['prog_cpu_cmd_us']:.0f} (schedstat {d['prog_cpu_cmd_sched_us']:.0f}) | {d['cli_cpu_req_us']:.1f} | "
          f"{d['razao_cpu']:.1f} | {d['carga1_min']:.2f} / {d['carga1_med']:.2f} / {d['carga1_max']:.2f} |")

print()
print("| jogo | CPU na rajada por comando (µs, schedstat) | programa parado: CPU ms/s, comandos/s | CPU/comando sem o custo do programa parado (µs) |")
print("|---|---|---|---|")
for d in linhas:
    if "rajada_cpu_cmd_us" in d and "ocioso_cpu_ms_por_s" in d:
        print(f"| {d['jogo']} | {d['rajada_cpu_cmd_us']:.0f} | {d['ocioso_cpu_ms_por_s']:.2f}, {d['ocioso_cmds_por_s']:.1f} | "
              f"{d['prog_cpu_cmd_sem_ocioso_us']:.0f} |")

if any("rajada_laco_us_cmd" in d for d in linhas):
    print()
    print("| variante | rajada (µs/comando) | rajada sem o parado | cliente nu | razão (rajada / sem o parado) | laço µs e acordadas por comando | acordadas de todas as threads por comando | pares em Python µs/comando | comandos e s por rajada | carga 1 min (mín/méd/máx) |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for d in linhas:
        if "rajada_laco_us_cmd" not in d:
            continue
        sem = d.get("rajada_sem_ocioso_cmd_us", float("nan"))
        print(f"| {d['jogo']} | {d['rajada_cpu_cmd_us']:.1f} | {sem:.1f} | {d['cli_cpu_req_us']:.1f} | "
              f"{d['rajada_cpu_cmd_us'] / d['cli_cpu_req_us']:.2f} / {sem / d['cli_cpu_req_us']:.2f} | "
              f"{d['rajada_laco_us_cmd']:.1f}, {d['rajada_laco_acordadas_cmd']:.2f} | {d['rajada_acordadas_cmd']:.2f} | "
              f"{d['rajada_pares_python_us_cmd']:.1f} | {d['rajada_cmds_media']:.0f}, {d['rajada_s_media']:.2f} | "
              f"{d['carga1_min']:.2f} / {d['carga1_med']:.2f} / {d['carga1_max']:.2f} |")
