#!/usr/bin/env python3
"""Resume os eventos da linha_do_tempo.sh: para cada quadro que chegou ao chat (ou, com as sondas de
um presente, à sua ação) e levou a um comando,
a hora de cada sonda e chamada ao sistema da thread do laço em µs depois do recvmsg que leu o quadro,
até o primeiro sendto depois da chamada ao jogo; imprime a mediana de cada passo (na ordem) e o
intervalo desde o passo anterior. uso: linha_do_tempo.py <eventos.txt> [b.json]"""
import json
import re
import statistics as st
import sys

NOMES = {
    "sys_exit_recvmsg": "recvmsg (volta)",
    "sys_exit_epoll_wait": "epoll_wait (volta)",
    "sys_enter_sendto": "sendto: o primeiro comando",
}


def ler(caminho):
    ev = []
    for linha in open(caminho):
        m = re.match(r"\s*(\d+)\s+([\d.]+):\s+(\S+):", linha)
        if m:
            # as sondas de retorno levam "__return" no nome do evento
            ev.append((int(m.group(1)), float(m.group(2)), m.group(3).split(":")[-1].removesuffix("__return")))
    return ev


def quadros(ev):
    # Com as sondas do envio ao Bedrock, o fim é um sendto depois delas.
    com_envio = any(nome.startswith("n_") for _, _, nome in ev)
    for i, (tid, t, nome) in enumerate(ev):
        if nome != "a_quadro":
            continue
        lido = next((ev[j][1] for j in range(i - 1, max(-1, i - 300), -1)
                     if ev[j][0] == tid and ev[j][2] == "sys_exit_recvmsg"), None)
        if lido is None:
            continue
        seq = [("a_quadro", t)]
        # Depois da chamada ao jogo, a thread que entrou na ponte (sonda "l_*") também conta, e o
        # fim é o sendto da thread que passou pelo envio ("n_*"): a ronda das tags, em outra
        # thread, fica de fora.
        envio, ponte = tid, {tid}
        for j in range(i + 1, min(len(ev), i + 5000)):
            quem, quando, nome = ev[j]
            chamou = any(n == "j_comando" for n, _ in seq)
            if chamou and nome.startswith("l_"):
                ponte.add(quem)
            if quem not in ponte:
                continue
            if quem != tid and nome.startswith("sys_") and not (quem == envio and nome == "sys_enter_sendto"):
                continue
            if nome.startswith("n_") and chamou:
                envio = quem
            seq.append((nome if quem == tid or nome == "sys_enter_sendto" else nome + "@outra", quando))
            if nome == "a_quadro":
                seq = []
                break
            if nome == "sys_enter_sendto" and chamou and quem == envio and \
                    (not com_envio or any(n.startswith("n_") for n, _ in seq)):
                break
        if seq and any(n == "d_chat" for n, _ in seq) and seq[-1][0] == "sys_enter_sendto":
            yield lido, seq


def main():
    ev = ler(sys.argv[1])
    passos = {}
    total = 0
    for lido, seq in quadros(ev):
        total += 1
        vez = {}
        for nome, t in seq:
            chave = (nome, vez.get(nome, 0))
            vez[nome] = vez.get(nome, 0) + 1
            passos.setdefault(chave, []).append((t - lido) * 1e6)
    if not total:
        sys.exit("nenhum quadro do chat levou a um comando")
    linhas = [(st.median(v), c) for c, v in passos.items() if len(v) >= total * 0.8]
    linhas.sort()
    print(f"{total} comentários; µs depois do recvmsg do quadro (mediana), e desde o passo anterior")
    antes = 0.0
    for med, (nome, vez) in linhas:
        rotulo = NOMES.get(nome, nome) + (f" #{vez + 1}" if vez else "")
        print(f"{rotulo:34s} {med:7.0f} {med - antes:+6.0f}")
        antes = med
    if len(sys.argv) > 2:
        b = json.load(open(sys.argv[2]))
        print(f"bancada: programa p50 {b['programa_p50_us']:.0f} µs, repasse p50 {b['relay_p50_us']:.0f} µs, "
              f"carga {b['carga_inicio'][0]}–{b['carga_fim'][0]}")


if __name__ == "__main__":
    main()
