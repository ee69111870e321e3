#!/usr/bin/env python3
"""apertar.py <dir> <mode> [press ...]: sets the fake mod's mode, presses each button as the
panel page does (its route and body) and prints, per press, the route's answer, the module state the
card then reads (kits.dar / aleatorio.remover) and the commands the fake game got meanwhile.
A press is a name from BOTOES below."""
import json, sys, time, urllib.request

D, modo = sys.argv[1], sys.argv[2]
portas = dict(p.split("=") for p in open(D + "/portas").read().split())
PAINEL, MOD = portas["PAINEL"], portas["MOD"]

def post(rota, corpo=None, t=90):
    r = urllib.request.Request("http://127.0.0.1:%s%s" % (PAINEL, rota), data=json.dumps(corpo or {}).encode(),
                               headers={"Content-Type": "application/json", "X-Painel": "1"}, method="POST")
    try:
        with urllib.request.urlopen(r, timeout=t) as x: return x.status, x.read().decode()
    except urllib.error.HTTPError as e: return e.code, e.read().decode()
    except Exception as e: return None, repr(e)

def estado():
    with urllib.request.urlopen("http://127.0.0.1:%s/api/estado" % PAINEL, timeout=30) as x: return json.loads(x.read())

def log_n():
    try: return sum(1 for _ in open(D + "/comandos.log"))
    except FileNotFoundError: return 0

def log_desde(n):
    try: return [json.loads(l)["cmd"] for l in open(D + "/comandos.log").readlines()[n:]]
    except FileNotFoundError: return []

def esperar_mod(mod, chave, n, limite=60):
    fim = time.time() + limite
    while time.time() < fim:
        d = ((estado().get("modulos") or {}).get("dados") or {}).get(mod) or {}
        v = d.get(chave) or {}
        if v.get("n") == n and v.get("estado") != "rodando": return v
        time.sleep(0.5)
    return "AINDA RODANDO/SEM ESTADO: %r" % v

BOTOES = {
    "iniciar": ("/api/comando", {"texto": "iniciar"}),
    "kit_dar": ("/api/modulos/kits/dar", {}),
    "remover_mobs": ("/api/modulos/aleatorio/remover", {}),
    "drops_limpar": ("/api/modulos/drops/limpar", {}),
    "drops_testar": ("/api/modulos/drops/testar", {}),
    "aleatorio_testar": ("/api/modulos/aleatorio/testar", {}),
    "aleatorio_limpar": ("/api/modulos/aleatorio/limpar", {}),
    "comandos_testar": ("/api/modulos/comandos/testar", {}),
    "comandos_limpar": ("/api/modulos/comandos/limpar", {}),
    "marcar": ("/api/comando", {"texto": "marcar"}),
    "limpar_fila": ("/api/comando", {"texto": "limpar"}),
    "stronghold": ("/api/comando", {"texto": "proteger stronghold"}),
    "mundo": ("/api/comando", {"texto": "mundo"}),
    "pausar": ("/api/comando", {"texto": "pausar"}),
    "retomar": ("/api/comando", {"texto": "retomar"}),
    "acao_kitop": ("/api/comando", {"texto": "acao Rosquinha"}),
    "testar_linhas": ("/api/acoes/testar", {"linhas": ["say oi", "give @s minecraft:dirt 1"], "nome": "Teste do painel"}),
    "morte": ("/api/comando", {"texto": "morte"}),
    "demo": ("/api/demo", {}),
    "demo_parar": ("/api/demo", {"parar": True}),
}

urllib.request.urlopen("http://127.0.0.1:%s/_ctl?modo=%s" % (MOD, modo), timeout=5).read()
for nome in sys.argv[3:]:
    rota, corpo = BOTOES[nome]
    n = log_n(); t0 = time.time()
    st, txt = post(rota, corpo)
    extra = ""
    try:
        j = json.loads(txt)
        if nome == "kit_dar" and j.get("ok"): extra = esperar_mod("kits", "dar", j.get("dar"))
        if nome == "remover_mobs" and j.get("ok"): extra = esperar_mod("aleatorio", "remover", j.get("remover"))
    except Exception: pass
    time.sleep(1.5)
    print("== %s [%s] %.1fs HTTP %s\n   resposta: %s" % (nome, modo, time.time() - t0, st, txt[:1500]))
    if extra: print("   estado: %s" % json.dumps(extra, ensure_ascii=False)[:800])
    cmds = log_desde(n)
    print("   jogo recebeu (%d): %s" % (len(cmds), json.dumps(cmds[:12], ensure_ascii=False)[:900]))
