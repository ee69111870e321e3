#!/usr/bin/env python3
"""Bancada independente: um processo só com os pares falsos (TikFinity, jogo Java com a API HTTP
local do mod, Streamer.bot, e com `--jogo bedrock` um jogo Bedrock que entra pelo `/connect`,
bedrock_falso.py), o leitor do painel e o relógio (time.perf_counter_ns).

Abre o programa com a pasta de dados dada, dá o nick e INICIAR pelo painel, observa os comandos de
fundo, e então faz rodadas: um comentário ao programa, depois o retransmissor nu (piso de entrada)
e o cliente nu (piso de CPU por pedido), todos contra o mesmo jogo falso. Grava tudo num JSON.
Rodar dentro de um namespace de rede próprio (unshare -n) com lo ligado e 127.0.0.2 disponível.
"""
import argparse
import asyncio
import base64
import hashlib
import json
import os
import random
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from comum_pares import esperar_comando, ws_ler  # noqa: E402

agora = time.perf_counter_ns
GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
PISO = "127.0.0.2"  # origem dos pisos: o jogo falso separa as conexões deles das do programa


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        s = f.read()
    campos = s[s.rindex(")") + 2:].split()
    return int(campos[11]) + int(campos[12])  # utime + stime (todas as threads)


def cpu_ns_sched(pid):
    tot = 0
    for t in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                tot += int(f.read().split()[0])
        except OSError:
            pass
    return tot


def fatias_por_thread(pid):
    """Por thread: nome, ns na CPU e vezes que entrou nela (o 3º campo do schedstat: as acordadas)."""
    d = {}
    for t in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{t}/comm") as f:
                nome = f.read().strip()
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                c = f.read().split()
            d[t] = (nome, int(c[0]), int(c[2]))
        except OSError:
            pass
    return d


def cpu_por_thread(pid):
    return {f"{t}:{nome}": ns for t, (nome, ns, _) in fatias_por_thread(pid).items()}


def carga():
    with open("/proc/loadavg") as f:
        return f.read().split()[:3]


# ---------------------------------------------------------------- WebSocket (lado servidor)
async def ws_aceitar(reader, writer):
    cab = await reader.readuntil(b"\r\n\r\n")
    linhas = cab.decode("latin1").split("\r\n")
    caminho = linhas[0].split(" ")[1] if " " in linhas[0] else "/"
    chave = ""
    for l in linhas[1:]:
        if l.lower().startswith("sec-websocket-key:"):
            chave = l.split(":", 1)[1].strip()
    aceite = base64.b64encode(hashlib.sha1(chave.encode() + GUID).digest()).decode()
    writer.write(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  f"Sec-WebSocket-Accept: {aceite}\r\n\r\n").encode())
    await writer.drain()
    return caminho


def ws_quadro(dados: bytes, op=1) -> bytes:
    n = len(dados)
    if n < 126:
        h = bytes([0x80 | op, n])
    elif n < 65536:
        h = bytes([0x80 | op, 126]) + n.to_bytes(2, "big")
    else:
        h = bytes([0x80 | op, 127]) + n.to_bytes(8, "big")
    return h + dados


async def ws_servir_leituras(reader, writer, ao_texto=None):
    """Responde ping e fecho; entrega os textos a ao_texto."""
    try:
        while True:
            op, p = await ws_ler(reader)
            if op == 9:
                writer.write(ws_quadro(p, 10))
            elif op == 8:
                writer.write(ws_quadro(p[:2], 8))
                await writer.drain()
                break
            elif op == 1 and ao_texto:
                await ao_texto(p)
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


# ---------------------------------------------------------------- jogo falso (API HTTP do mod)
class Jogo:
    def __init__(self, fechar, lote=False):
        self.fechar = fechar
        # lote: as respostas dos pedidos lidos na mesma volta do laço saem juntas, numa volta só
        # depois deles (como um servidor em epoll que lê todas as conexões prontas e responde),
        # em vez de uma a uma entre as leituras
        self.lote = lote and not fechar
        self.pendentes = []
        self.cmds = []  # (t_ns, origem, comando)
        self.pedido_programa = None  # bytes do primeiro POST do programa
        self.brutos = {}  # o último pedido do programa de cada comando (o de um presente, que não tem fill)
        self.conexoes = {}
        self.gets = 0
        self.aberturas = []  # (t_ns, origem) de cada conexão aceita
        self.vazias = {}  # conexões fechadas sem pedido nenhum, por origem
        self.novo = asyncio.Event()

    async def tratar(self, reader, writer):
        origem = writer.get_extra_info("peername")[0]
        self.conexoes[origem] = self.conexoes.get(origem, 0) + 1
        self.aberturas.append((agora(), origem))
        n = 0
        buf = b""
        try:
            while True:
                while b"\r\n\r\n" not in buf:
                    d = await reader.read(65536)
                    if not d:
                        return
                    buf += d
                i = buf.index(b"\r\n\r\n")
                cab = buf[:i].decode("latin1")
                linhas = cab.split("\r\n")
                metodo, caminho = linhas[0].split(" ")[:2]
                cl = 0
                for l in linhas[1:]:
                    k, _, v = l.partition(":")
                    k = k.strip().lower()
                    if k == "content-length":
                        cl = int(v.strip())
                    elif k == "expect" and "100" in v:
                        writer.write(b"HTTP/1.1 100 Continue\r\n\r\n")
                while len(buf) < i + 4 + cl:
                    d = await reader.read(65536)
                    if not d:
                        return
                    buf += d
                t = agora()
                n += 1
                corpo = buf[i + 4:i + 4 + cl]
                bruto = buf[:i + 4 + cl]
                buf = buf[i + 4 + cl:]
                if metodo == "POST":
                    txt = corpo.decode("utf-8", "replace")
                    if txt.lstrip().startswith("{"):
                        try:
                            cmd = str(json.loads(txt).get("command", ""))
                        except ValueError:
                            cmd = ""
                    else:
                        cmd = urllib.parse.parse_qs(txt, keep_blank_values=True).get("command", [""])[0]
                    if origem != PISO and len(self.brutos) < 4096:
                        self.brutos[cmd] = bruto
                    self.cmds.append((t, origem, cmd))
                    # o pedido que o cliente nu repete: o primeiro "fill" do programa (a maior parte dos comandos)
                    if origem != PISO and self.pedido_programa is None and " fill " in cmd:
                        self.pedido_programa = bruto
                    self.novo.set()
                    resp = b"OK"
                else:
                    self.gets += 1
                    resp = b'{"name":"TikFinity","status":"ok"}' if caminho.startswith("/v1/server") else b"OK"
                extra = b"Connection: close\r\n" if self.fechar else b""
                bruta = (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                         + str(len(resp)).encode() + b"\r\n" + extra + b"\r\n" + resp)
                if self.lote:
                    if not self.pendentes:
                        asyncio.get_running_loop().call_soon(self.despejar)
                    self.pendentes.append((writer, bruta))
                else:
                    writer.write(bruta)
                if self.fechar:
                    await writer.drain()
                    return
        except (ConnectionError, ValueError):
            pass
        finally:
            if n == 0:
                self.vazias[origem] = self.vazias.get(origem, 0) + 1
            writer.close()

    def despejar(self):
        p, self.pendentes = self.pendentes, []
        for w, bruta in p:
            if not w.is_closing():
                w.write(bruta)

    async def esperar(self, pred, prazo_s):
        return await esperar_comando(self.novo, pred, prazo_s)


# ---------------------------------------------------------------- TikFinity falso
class TikFinity:
    def __init__(self):
        self.programa = []  # writers das conexões do programa
        self.relay = None
        self.conexoes = []

    async def tratar(self, reader, writer):
        origem = writer.get_extra_info("peername")[0]
        caminho = await ws_aceitar(reader, writer)
        self.conexoes.append((origem, caminho, time.time()))
        if origem == PISO:
            self.relay = writer
        else:
            self.programa.append(writer)
        await ws_servir_leituras(reader, writer)
        if writer in self.programa:
            self.programa.remove(writer)

    def enviar_programa(self, quadro):
        for w in self.programa:
            w.write(quadro)
        return len(self.programa)


# ---------------------------------------------------------------- Streamer.bot falso
class StreamerBot:
    def __init__(self):
        self.conexoes = 0
        self.pedidos = {}
        self.ligacoes = []  # [writer, {fonte: [tipos]}]
        self.relay = None
        self.assinados = []

    def enviar_evento(self, fonte, tipo, quadro):
        n = 0
        for w, ev in self.ligacoes:
            if tipo in ev.get(fonte, []) and not w.is_closing():
                w.write(quadro)
                n += 1
        return n

    async def tratar(self, reader, writer):
        await ws_aceitar(reader, writer)
        self.conexoes += 1
        if writer.get_extra_info("peername")[0] == PISO:
            self.relay = writer
        eventos = {}
        self.ligacoes.append([writer, eventos])
        hello = {"timestamp": "2027-01-01T00:00:00Z", "session": "falso", "request": "Hello",
                 "info": {"instanceId": "falso", "name": "Streamer.bot", "os": "windows",
                          "osVersion": "10", "version": "0.2.4", "source": "websocketServer"},
                 "authentication": None}
        writer.write(ws_quadro(json.dumps(hello).encode()))

        async def ao_texto(p):
            try:
                j = json.loads(p)
            except ValueError:
                return
            nome = str(j.get("request", ""))
            self.pedidos[nome] = self.pedidos.get(nome, 0) + 1
            r = {"id": j.get("id"), "status": "ok"}
            if nome == "Subscribe":
                r["events"] = j.get("events", {})
                for f, tipos in (j.get("events") or {}).items():
                    eventos.setdefault(f, []).extend(tipos)
                    self.assinados.append([f, tipos])
            elif nome == "GetBroadcaster":
                r["platforms"] = {}
                r["connected"] = []
                r["disconnected"] = ["twitch", "youtube", "kick"]
            elif nome == "GetActions":
                r["actions"] = []
                r["count"] = 0
            writer.write(ws_quadro(json.dumps(r).encode()))

        await ws_servir_leituras(reader, writer, ao_texto)


FONTE_SB = {"twitch": ("Twitch", "ChatMessage"), "youtube": ("YouTube", "Message"), "kick": ("Kick", "ChatMessage")}


def quadro_sb(plat, d):
    """Um evento de chat do Streamer.bot 0.2.x (event.source/type, data com user, text, parts)."""
    fonte, tipo = FONTE_SB[plat]
    nick, texto = d["nickname"], d.get("comment", "stone")
    user = {"id": d["userId"], "login": d["uniqueId"], "name": nick, "type": plat, "role": 1,
            "subscribed": False, "badges": [], "color": "#1E90FF", "monthsSubscribed": 0}
    return {"timeStamp": "2027-01-03T20:00:00.0000000-03:00", "event": {"source": fonte, "type": tipo},
            "data": {"messageId": d["msgId"], "meta": {"firstMessage": False},
                     "user": user, "text": texto, "parts": [{"type": "text", "text": texto}],
                     "emotes": [], "isTest": False, "message": {"message": texto, "displayName": nick,
                                                                   "username": d["uniqueId"], "msgId": d["msgId"]}}}


# ---------------------------------------------------------------- painel
async def http_pedido(porta, metodo, caminho, corpo=None, extra=""):
    r, w = await asyncio.open_connection("127.0.0.1", porta)
    dados = json.dumps(corpo).encode() if corpo is not None else b""
    w.write((f"{metodo} {caminho} HTTP/1.1\r\nHost: 127.0.0.1:{porta}\r\nConnection: close\r\n{extra}"
             f"Content-Type: application/json\r\nContent-Length: {len(dados)}\r\n\r\n").encode() + dados)
    await w.drain()
    resp = await r.read()
    w.close()
    cab, _, c = resp.partition(b"\r\n\r\n")
    return int(cab.split(b" ")[1]), c


class LeitorPainel:
    """Pede /api/estado uma vez por segundo, como a página do painel."""

    def __init__(self, porta):
        self.porta = porta
        self.ok = 0
        self.falhas = 0
        self.bytes = 0
        self.parar = False

    async def rodar(self):
        while not self.parar:
            t = time.monotonic()
            try:
                st, c = await asyncio.wait_for(http_pedido(self.porta, "GET", "/api/estado"), 5)
                if st == 200:
                    self.ok += 1
                    self.bytes += len(c)
                else:
                    self.falhas += 1
            except Exception:
                self.falhas += 1
            await asyncio.sleep(max(0.0, 1.0 - (time.monotonic() - t)))


def pct(v, p):
    if not v:
        return None
    s = sorted(v)
    k = max(0, min(len(s) - 1, int(-(-p * len(s) // 100)) - 1))  # posição mais próxima (nearest rank)
    return s[k]


async def esperar_ate(parede):
    d = parede - time.time()
    if d > 0:
        await asyncio.sleep(d)


# ---------------------------------------------------------------- principal
async def principal(a):
    java = Jogo(a.jogo == "fecha", a.jogo_lote)
    if a.jogo == "bedrock":
        # só o Bedrock precisa da cifra (o pacote cryptography do Python)
        from bedrock_falso import BedrockFalso, LigacaoBedrock
        jogo = BedrockFalso(PISO)
    else:
        jogo = java
    tik = TikFinity()
    # o programa fora da sua pasta roda sem os arquivos que vêm com ele (a página do painel, os
    # catálogos de itens e mobs) e mede outra coisa
    pasta_prog = os.path.dirname(os.path.abspath(a.programa))
    faltam = [n for n in ("painel.html", os.path.join("programa", "itens_mc.json")) if not os.path.exists(os.path.join(pasta_prog, n))]
    if faltam:
        sys.exit(f"{a.programa}: falta(m) {', '.join(faltam)} ao lado dele; copie a pasta Vantiro inteira")
    sb = StreamerBot()
    servidores = [await asyncio.start_server(java.tratar, "127.0.0.1", 4567),
                  await asyncio.start_server(tik.tratar, "127.0.0.1", 21213),
                  await asyncio.start_server(sb.tratar, "127.0.0.1", 8080)]
    os.makedirs(a.dados, exist_ok=True)
    os.makedirs(os.path.join(a.dados, "casa"), exist_ok=True)
    amb = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    amb["QZV_PASTA_DADOS"] = a.dados
    amb["HOME"] = os.path.join(a.dados, "casa")
    saida = open(os.path.join(a.dados, "saida_programa.txt"), "wb")
    prog = await asyncio.create_subprocess_exec(a.programa, stdin=asyncio.subprocess.PIPE, stdout=saida,
                                                stderr=saida, env=amb, cwd=a.dados)
    res = {"jogo": a.jogo, "rotulo": a.rotulo or a.jogo, "variante": {"evento": a.evento, "painel_comandos": a.painel_comando,
           "jogo_lote": a.jogo_lote, "sem_painel": a.sem_painel, "periodo": a.periodo}, "pid": prog.pid, "inicio_parede": time.time(), "carga_inicio": carga()}

    # porta do painel: o arquivo que o programa escreve, ou a padrão
    porta = None
    for _ in range(600):
        try:
            with open(os.path.join(a.dados, "painel_porta.txt")) as f:
                porta = int(f.read().strip())
                break
        except (OSError, ValueError):
            await asyncio.sleep(0.1)
    porta = porta or 47233
    res["porta_painel"] = porta
    cab = "X-Painel: 1\r\nOrigin: http://127.0.0.1:%d\r\n" % porta
    bedrock_lig = None
    for texto in ["nick Jogador1", "@bedrock"] + a.painel_comando + ["iniciar"]:
        if texto == "@bedrock":
            if a.jogo != "bedrock":
                continue
            # o Bedrock escolhido no painel, e o jogo falso entra pelo /connect
            st, c = await http_pedido(porta, "POST", "/api/modulos/bedrock/edicao", {"ed": "bedrock"}, cab)
            res.setdefault("comandos_painel", []).append(["edicao bedrock", st, c.decode("utf-8", "replace")[:200]])
            bedrock_lig = LigacaoBedrock(jogo, "programa")
            bedrock_lig.addon = not a.bedrock_sem_pacote  # o mundo sem o pacote Vantiro importado
            for _ in range(100):
                try:
                    res["bedrock_tarefa"] = str(await bedrock_lig.ligar("127.0.0.1", a.porta_bedrock))
                    break
                except OSError:
                    await asyncio.sleep(0.1)
            # entrou: a vigia já pergunta as tags
            for _ in range(300):
                if any(c_.startswith("tag @s list") for (_, o_, c_) in jogo.cmds):
                    break
                await asyncio.sleep(0.05)
            res["bedrock_entrada"] = [c_[:160] for (_, o_, c_) in jogo.cmds[:20]]
            res["java_cmds_antes_do_bedrock"] = len(java.cmds)
            continue
        for _ in range(100):
            try:
                st, c = await http_pedido(porta, "POST", "/api/comando", {"texto": texto}, cab)
                res.setdefault("tentativas_painel", []).append([texto, st, c.decode("utf-8", "replace")[:400]])
                if b'"ok": true' in c or b'"ok":true' in c:
                    break
            except OSError:
                pass
            await asyncio.sleep(0.2)
        res.setdefault("comandos_painel", []).append([texto, st, c.decode("utf-8", "replace")[:200]])
    painel = LeitorPainel(porta)
    t_painel = asyncio.create_task(painel.rodar()) if not a.sem_painel else asyncio.create_task(asyncio.sleep(0))

    # espera as duas ligações do programa no TikFinity (cliente principal e leitor do chat)
    for _ in range(300):
        if len(tik.programa) >= 2:
            break
        await asyncio.sleep(0.1)
    t_inicio_fundo = agora()
    # o programa parado: de 15 s depois do INICIAR (passada a arrumação do começo) até a 1ª rodada
    await esperar_ate(min(time.time() + 15, a.t0 + a.deslocamento - 10))
    t_ocioso0 = agora()
    cpu_ocioso0, sch_ocioso0 = cpu_ticks(prog.pid), cpu_ns_sched(prog.pid)
    thr0 = cpu_por_thread(prog.pid)
    # comandos de fundo: o que o jogo recebe sem comentário nenhum
    await esperar_ate(a.t0 + a.deslocamento - 1.0)
    fundo = sorted({c for (t, o, c) in jogo.cmds if o != PISO})
    res["comandos_fundo"] = fundo
    res["fundo_janela_s"] = (agora() - t_inicio_fundo) / 1e9
    # CPU do programa parado (só o fundo e o painel lido a cada segundo), para separar do custo por comando
    res["ocioso_cpu_s"] = (cpu_ticks(prog.pid) - cpu_ocioso0) / os.sysconf("SC_CLK_TCK")
    res["ocioso_cpu_sched_s"] = (cpu_ns_sched(prog.pid) - sch_ocioso0) / 1e9
    thr1 = cpu_por_thread(prog.pid)
    res["ocioso_por_thread_ms"] = sorted(((k, (v - thr0.get(k, 0)) / 1e6) for k, v in thr1.items()),
                                         key=lambda x: -x[1])[:12]
    res["ocioso_janela_s"] = (agora() - t_ocioso0) / 1e9
    res["ocioso_comandos"] = sum(1 for (t, o, c) in jogo.cmds if o != PISO and t >= t_ocioso0)
    cont = {}
    for (t, o, c) in jogo.cmds:
        if o != PISO and t >= t_ocioso0:
            cont[c[:120]] = cont.get(c[:120], 0) + 1
    res["ocioso_por_comando"] = sorted(cont.items(), key=lambda x: -x[1])
    res["ligacoes_tikfinity"] = tik.conexoes[:]
    relay_lig = None
    if a.jogo == "bedrock":
        relay = await asyncio.create_subprocess_exec(a.relay, "bedrock", PISO, "127.0.0.1", "21213", "/relay", "comment",
                                                     "127.0.0.1", "47399", stdout=asyncio.subprocess.PIPE)
        await relay.stdout.readline()
        relay_lig = LigacaoBedrock(jogo, PISO, cifrar=False)
        await relay_lig.ligar("127.0.0.1", 47399)
    elif a.entrada == "streamerbot":
        relay = await asyncio.create_subprocess_exec(a.relay, "http", PISO, "127.0.0.1", "8080", "/", "text",
                                                     "127.0.0.1", "4567")
    else:
        relay = await asyncio.create_subprocess_exec(a.relay, "http", PISO, "127.0.0.1", "21213", "/relay", "comment",
                                                     "127.0.0.1", "4567")
    for _ in range(100):
        if (sb.relay if a.entrada == "streamerbot" else tik.relay):
            break
        await asyncio.sleep(0.05)
    n_java_fundo = len(java.cmds)
    # as ordens ao add-on do Bedrock levam um id novo cada uma: compara sem ele
    import re as _re
    def sem_id(c):
        return _re.sub(r'"i": ?"[^"]*"', '"i":""', c)
    fundo_set = {sem_id(c) for c in fundo}

    rastro = None
    if a.rastro:
        # strace em todas as threads do programa, só durante as rodadas
        rastro = await asyncio.create_subprocess_exec("strace", "-f", "-tt", "-T", "-s", "120", "-o", a.rastro,
                                                      "-p", str(prog.pid), stderr=asyncio.subprocess.DEVNULL)
        await asyncio.sleep(3)
    if a.perf:
        # amostras com o relógio monotônico (o mesmo do perf_counter_ns), para recortar as rajadas;
        # com --perf-eventos, só esses eventos (as sondas da linha_do_tempo.sh), sem amostras
        modo = ["-e", a.perf_eventos] if a.perf_eventos else ["-g", "-F", "20000"]
        rastro = await asyncio.create_subprocess_exec("perf", "record", *modo, "-k", "mono",
                                                      "-o", a.perf, "-p", str(prog.pid),
                                                      stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.DEVNULL)
        await asyncio.sleep(3)
    rodadas = []
    cliente = None
    cpu0 = cpu1 = sch0 = sch1 = None
    n_cmd0 = 0
    t_janela0 = None
    ultimo_piso = len(jogo.cmds)
    cli_cpu0 = None
    cli_cpu1 = None
    cli_antes_cpu = cli_antes_total = 0
    total = a.aquecimento + a.comentarios
    for i in range(total):
        medida = i >= a.aquecimento
        await esperar_ate(a.t0 + a.deslocamento + i * a.periodo)
        if medida and cpu0 is None:
            cpu0, sch0 = cpu_ticks(prog.pid), cpu_ns_sched(prog.pid)
            t_janela0 = agora()
            n_cmd0 = len(jogo.cmds)
            cli_cpu0 = None
        nick = f"Espectador{a.instancia}x{i:04d}"
        dados = {"uniqueId": nick.lower(), "nickname": nick, "comment": "stone",
                 "followRole": 0 if a.evento == "naoseguidor" else 1,
                 "isModerator": False, "userId": str(7000000000000000000 + a.instancia * 100000 + i),
                 "profilePictureUrl": "https://p16-sign.tiktokcdn.com/x.webp",
                 "msgId": str(random.randrange(10**18))}
        nome_ev = "chat"
        if a.evento == "presente":
            nome_ev = "gift"
            del dados["comment"]
            # uma Rosa sozinha (fim da sequência já no primeiro quadro): roda a ação dela do arquivo de ações
            dados.update({"giftId": 5655, "giftName": "Rose", "repeatCount": 1, "repeatEnd": True, "giftType": 1,
                          "diamondCount": 1, "describe": "sent Rose",
                          "giftPictureUrl": "https://p19-webcast.tiktokcdn.com/rose.png"})

        def quadro_de(d):
            if a.entrada == "streamerbot":
                return ws_quadro(json.dumps(quadro_sb(a.plat, d)).encode())
            return ws_quadro(json.dumps({"event": nome_ev, "data": d}).encode())
        quadro = quadro_de(dados)
        n_antes = len(jogo.cmds)
        thr_antes = fatias_por_thread(prog.pid)
        sch_antes = cpu_ns_sched(prog.pid)
        bancada_antes = time.process_time_ns()
        parede_env = time.time()
        t_env = agora()
        if a.entrada == "streamerbot":
            r_env = sb.enviar_evento(*FONTE_SB[a.plat], quadro)
        else:
            r_env = tik.enviar_programa(quadro)

        def primeiro():
            for (t, o, c) in jogo.cmds[n_antes:]:
                if o != PISO and t >= t_env:
                    return t
            return None
        t_prim = await jogo.esperar(primeiro, 6.0)

        # fim da rajada: 300 ms sem comando do programa
        def quieto():
            ult = max((t for (t, o, c) in jogo.cmds[n_antes:] if o != PISO), default=t_env)
            return True if agora() - ult > 300_000_000 else None
        while (await jogo.esperar(quieto, 0.31)) is None and agora() - t_env < 6e9:
            await asyncio.sleep(0.05)
        sch_depois = cpu_ns_sched(prog.pid)
        bancada_depois = time.process_time_ns()
        thr_depois = fatias_por_thread(prog.pid)
        rajada = [(t, c) for (t, o, c) in jogo.cmds[n_antes:] if o != PISO]
        causados = [(t, c) for (t, c) in rajada if sem_id(c) not in fundo_set]
        t_causado = causados[0][0] if causados else None
        r = {"i": i, "medida": medida, "lat_primeiro_us": (t_prim - t_env) / 1e3 if t_prim else None,
             "lat_causado_us": (t_causado - t_env) / 1e3 if t_causado else None,
             "primeiro_causado": causados[0][1][:120] if causados else None,
             "tem_nick": any(nick in c for (t, c) in causados[:1]),
             "parede_env": parede_env, "t_env_ns": t_env, "rajada_inicio": [[round((t - t_env) / 1e3, 1), c[:110]] for (t, c) in rajada[:8]],
             "n_rajada": len(rajada), "n_causados": len(causados), "carga": carga(),
             "cpu_rajada_us": (sch_depois - sch_antes) / 1e3, "rajada_s": (agora() - t_env) / 1e9,
             # a CPU deste processo (os pares em Python) na rajada, e a do programa por thread:
             # nome -> [µs, acordadas]
             "bancada_rajada_us": (bancada_depois - bancada_antes) / 1e3, "rajada_por_thread": {}}
        for tid, (nome, ns, k) in thr_depois.items():
            ns0, k0 = thr_antes.get(tid, (nome, 0, 0))[1:]
            if ns - ns0 > 0 or k - k0 > 0:
                t_ = r["rajada_por_thread"].setdefault("laço" if tid == str(prog.pid) else nome, [0.0, 0])
                t_[0] += (ns - ns0) / 1e3
                t_[1] += k - k0

        # piso (b): o retransmissor nu com o mesmo quadro (outro espectador)
        dados_r = dict(dados, uniqueId="r" + dados["uniqueId"], nickname="R" + nick)
        quadro_r = quadro_de(dados_r)
        n_r = len(jogo.cmds)
        t_r = agora()
        (sb.relay if a.entrada == "streamerbot" else tik.relay).write(quadro_r)

        def do_relay():
            for (t, o, c) in jogo.cmds[n_r:]:
                if o == PISO and t >= t_r:
                    return t
            return None
        t_rc = await jogo.esperar(do_relay, 3.0)
        r["lat_relay_us"] = (t_rc - t_r) / 1e3 if t_rc else None

        # piso (a): o cliente nu manda tantos pedidos quantos o programa mandou desde o último piso
        r["ligacoes_que_receberam"] = r_env
        if a.jogo == "bedrock" or (cliente is None and not causados):
            rodadas.append(r)
            if medida:
                cpu1, sch1 = cpu_ticks(prog.pid), cpu_ns_sched(prog.pid)
                t_janela1 = agora()
                n_cmd1 = len(jogo.cmds)
            continue
        if cliente is None:
            pedido_arq = os.path.join(a.dados, "pedido_programa.bin")
            if jogo.pedido_programa is None and causados:
                # sem fill (um presente): o primeiro comando que ele causou
                jogo.pedido_programa = jogo.brutos.get(causados[0][1])
            if jogo.pedido_programa is None:
                raise SystemExit("o programa não mandou nenhum pedido para o cliente nu repetir")
            with open(pedido_arq, "wb") as f:
                f.write(jogo.pedido_programa)
            cliente = await asyncio.create_subprocess_exec(a.cliente, pedido_arq, PISO, "127.0.0.1", "4567",
                                                           stdin=asyncio.subprocess.PIPE,
                                                           stdout=asyncio.subprocess.PIPE)
        n_prog = sum(1 for (t, o, c) in jogo.cmds[ultimo_piso:] if o != PISO)
        cliente.stdin.write(f"{n_prog}\n".encode())
        await cliente.stdin.drain()
        linha = (await cliente.stdout.readline()).decode().split()
        ultimo_piso = len(jogo.cmds)
        r["cliente_n"] = n_prog
        r["cliente_total"], r["cliente_falhas"] = int(linha[1]), int(linha[2])
        cpu_cli = int(linha[3]) + int(linha[4])
        if medida and cli_cpu0 is None:
            # o lote desta rodada é o primeiro da janela: desconta o que veio antes dele
            cli_cpu0 = (cli_antes_cpu, cli_antes_total)
        cli_antes_cpu, cli_antes_total = cpu_cli, int(linha[1])
        cli_cpu1 = (cpu_cli, int(linha[1]))
        rodadas.append(r)
        if medida:
            cpu1, sch1 = cpu_ticks(prog.pid), cpu_ns_sched(prog.pid)
            t_janela1 = agora()
            n_cmd1 = len(jogo.cmds)

    hz = os.sysconf("SC_CLK_TCK")
    t0n, t1n = t_janela0, t_janela1
    cmds_prog = sum(1 for (t, o, c) in jogo.cmds[n_cmd0:n_cmd1] if o != PISO)
    med = [r for r in rodadas if r["medida"]]
    lat_p = [r["lat_causado_us"] for r in med if r["lat_causado_us"] is not None]
    lat_r = [r["lat_relay_us"] for r in med if r["lat_relay_us"] is not None]
    cpu_prog_s = (cpu1 - cpu0) / hz
    cli_cpu_s = (cli_cpu1[0] - cli_cpu0[0]) / 1e6 if cli_cpu1 and cli_cpu0 else 0
    cli_n = cli_cpu1[1] - cli_cpu0[1] if cli_cpu1 and cli_cpu0 else 0
    res.update({
        "comentarios_medidos": len(med),
        "sem_comando": sum(1 for r in med if r["lat_causado_us"] is None),
        "primeiro_tem_nick": sum(1 for r in med if r["tem_nick"]),
        "programa_p50_us": pct(lat_p, 50), "programa_p99_us": pct(lat_p, 99),
        "relay_p50_us": pct(lat_r, 50), "relay_p99_us": pct(lat_r, 99),
        "janela_s": (t_janela1 - t_janela0) / 1e9,
        "programa_cpu_s": cpu_prog_s, "programa_cpu_sched_s": (sch1 - sch0) / 1e9,
        "programa_comandos_janela": cmds_prog,
        "programa_cpu_por_comando_us": cpu_prog_s * 1e6 / cmds_prog if cmds_prog else None,
        "programa_cpu_sched_por_comando_us": (sch1 - sch0) / 1e3 / cmds_prog if cmds_prog else None,
        "cliente_cpu_s": cli_cpu_s, "cliente_pedidos": cli_n,
        "cliente_cpu_por_pedido_us": cli_cpu_s * 1e6 / cli_n if cli_n else None,
        "comandos_por_comentario": [r["n_causados"] for r in med],
        "conexoes_jogo": jogo.conexoes, "conexoes_vazias_jogo": jogo.vazias, "gets_jogo": jogo.gets,
        "conexoes_programa_janela": sum(1 for (t, o) in jogo.aberturas if o != PISO and t0n <= t <= t1n),
        "pedido_cliente_nu": jogo.pedido_programa.decode("latin1") if jogo.pedido_programa else None,
        "entrada": a.entrada, "evento": a.evento, "plat": a.plat,
        "java_cmds_depois_do_inicio": [c[:160] for (t, o, c) in java.cmds[n_java_fundo:]][:40] if java is not jogo else None,
        "java_cmds_total": len(java.cmds),
        "bedrock": ({"assinaturas": bedrock_lig.assinaturas, "erros": bedrock_lig.erros[:20],
                     "recebidos": bedrock_lig.recebidos, "ordens_addon": bedrock_lig.ordens_addon, "cifrada": bedrock_lig.enc is not None,
                     "relay_recebidos": relay_lig.recebidos if relay_lig else None} if bedrock_lig else None),
        "streamerbot_assinados": sb.assinados,
        "streamerbot": {"conexoes": sb.conexoes, "pedidos": sb.pedidos},
        "painel": {"ok": painel.ok, "falhas": painel.falhas, "bytes": painel.bytes},
        "carga_fim": carga(), "fim_parede": time.time(),
        "programa_vivo": prog.returncode is None,
        "rodadas": rodadas,
    })
    try:
        st, c = await http_pedido(porta, "GET", "/api/estado")
        res["estado_final"] = json.loads(c)
        st, c = await http_pedido(porta, "GET", "/api/modulos/chat/mensagens")
        res["chat_mensagens"] = json.loads(c)
    except Exception as e:  # noqa: BLE001
        res["estado_final"] = str(e)
    res["ligacoes_tikfinity"] = tik.conexoes[:]
    # amostra dos comandos de uma rodada, para o relatório
    res["amostra_rajada"] = [c[:160] for (t, o, c) in jogo.cmds if o != PISO][-60:]
    with open(a.saida, "w") as f:
        json.dump(res, f, ensure_ascii=False, indent=1)
    painel.parar = True
    t_painel.cancel()
    if rastro is not None and a.perf:
        import signal as _sig
        rastro.send_signal(_sig.SIGINT)
        try:
            await asyncio.wait_for(rastro.wait(), 30)
        except asyncio.TimeoutError:
            pass
    for p in (rastro, cliente, relay, prog):
        if p is None:
            continue
        try:
            p.terminate()
        except ProcessLookupError:
            pass
    try:
        await asyncio.wait_for(prog.wait(), 10)
    except asyncio.TimeoutError:
        prog.kill()
    for s in servidores:
        s.close()
    print(json.dumps({k: v for k, v in res.items() if k not in ("rodadas", "amostra_rajada", "comandos_fundo",
                                                                 "comandos_por_comentario")}, ensure_ascii=False))


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--programa", required=True)
    p.add_argument("--dados", required=True)
    p.add_argument("--jogo", choices=["mantem", "fecha", "bedrock"], required=True)
    p.add_argument("--entrada", choices=["tikfinity", "streamerbot"], default="tikfinity")
    p.add_argument("--evento", choices=["comentario", "naoseguidor", "presente"], default="comentario",
                   help="o que cada rodada manda: o comentário stone, o mesmo de quem não segue, ou o presente Rose")
    p.add_argument("--plat", choices=["twitch", "youtube", "kick"], default="twitch")
    p.add_argument("--porta-bedrock", type=int, default=47262)
    p.add_argument("--bedrock-sem-pacote", action="store_true", help="o jogo Bedrock falso não responde às ordens do add-on")
    p.add_argument("--perf", default="", help="arquivo do perf record -g do programa durante as rodadas")
    p.add_argument("--perf-eventos", default="", help="com --perf: os eventos do perf record (separados por vírgula) no lugar das amostras")
    p.add_argument("--rastro", default="", help="arquivo do strace -f do programa durante as rodadas")
    p.add_argument("--cliente", required=True)
    p.add_argument("--relay", required=True)
    p.add_argument("--saida", required=True)
    p.add_argument("--comentarios", type=int, default=150)
    p.add_argument("--aquecimento", type=int, default=3)
    p.add_argument("--periodo", type=float, default=8.4)
    p.add_argument("--t0", type=float, required=True, help="hora de parede da primeira rodada (sem deslocamento)")
    p.add_argument("--deslocamento", type=float, default=0.0)
    p.add_argument("--instancia", type=int, default=0)
    p.add_argument("--sem-painel", action="store_true", help="não lê o /api/estado (para ver o custo do painel)")
    p.add_argument("--painel-comando", action="append", default=[],
                   help="linha do console dada pelo painel depois do nick e antes do INICIAR (repetível), ex. 'caes nao'")
    p.add_argument("--jogo-lote", action="store_true",
                   help="o jogo que mantém a conexão responde junto os pedidos lidos na mesma volta")
    p.add_argument("--rotulo", default="", help="nome da variante na tabela do resumo.py (o tipo de jogo se vazio)")
    asyncio.run(principal(p.parse_args()))
