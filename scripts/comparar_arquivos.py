#!/usr/bin/env python3
"""Compares, byte for byte, two copies of what the program wrote in the same scripted live (one run
on Linux, one on Windows; see tests/principal/ao_vivo/live_roteirizada_teste.cpp): every file of the
data folder, the game's saves and the backup.

    python3 scripts/comparar_arquivos.py <saída-linux> <saída-windows>

Only the differences that are right pass, each by one rule below that says why: the run's folders
and ports, MASCARAS (times, drawn values, machine facts), the system's line ends (MESMOS_FINS,
CRLF_NO_WINDOWS), lines of one system alone (DE_UM_SISTEMA), Wine's limits (SO_NO_WINE) and the
files read in any order (EM_QUALQUER_ORDEM, and a report's copy of the diary, REGISTRO_DO_RELATO).
Any other difference (a line end, a BOM, an escape, a decimal comma, a path separator, a ZIP member's
name) is printed with where it is, and the exit status is 1.

Archives are opened: a ZIP's members are compared by name (the bytes stored, and the UTF-8 flag) and
by content, in the same order; a gzip (the worlds' NBT) by its content, read as NBT so that a value
that is right to differ can be masked by its tag's name.
"""
import gzip
import io
import json
import os
import re
import struct
import sys
import zipfile

# Each rule: (name, why it is right to differ, pattern, what stands in its place). They run in order
# on every text, every file and member name and every NBT value printed.
MASCARAS = [
    ("horas",
     "the moment something happened: each run happens at its own time",
     re.compile(rb"\d{4}-\d{2}-\d{2}[ T_]\d{2}[:\-h]?\d{2}[:\-m]?\d{2}(?:[.,]\d+)?(?:Z|[+-]\d{2}:?\d{2})?"
                rb"|\d{2}/\d{2}/\d{4}(?: \d{2}:\d{2}(?::\d{2})?)?|\b\d{8}[-_]\d{6}(?:-\d{3})?\b|(?<!\d)\d{2}:\d{2}:\d{2}(?:\.\d+)?(?!\d)"),
     b"<HORA>"),
    ("carimbos",
     "seconds or milliseconds since 1970 in the stored state: the run's own moment (a number standing"
     " alone: the digits inside a drawn hexadecimal id are the id's)",
     re.compile(rb"(?<![0-9A-Za-z.])1[6-9]\d{8}(?:\d{3})?(?:\.\d+)?(?![0-9A-Za-z.])"),
     b"<CARIMBO>"),
    ("duracoes",
     "how long a step took on the machine, measured: the load of the machine decides it",
     re.compile(rb"\b\d+(?:\.\d+)? ?(?:ms|s)\b(?= |\)|,|$|\n)"),
     b"<DURACAO>"),
    ("maquina",
     "a problem report describes the computer and the moment it was made in (system, compiler, memory,"
     " disk, minutes open): facts of the machine, not of the program",
     re.compile(rb"(?<=\\n)(?:windows|cpp|nucleos|ram_total_gb|ram_livre_gb|ram_uso_pct|disco_livre_gb"
                rb"|minecraft_conectado_ha_s|programa_aberto_min|minutos_de_live): [^\\\"]*"
                rb"|(?<=CABECALHO   sistema: )[^\n]*"),
     b"<MAQUINA>"),
    ("forma do programa",
     "the program's name says \" (.exe)\" where it runs as the built executable of Windows",
     re.compile(rb"(?<=Vantiro \d\.\d\d\.\d) \(\.exe\)|(?<=Vantiro \d\.\d\.\d) \(\.exe\)"),
     b""),
    ("sorteados",
     "the Bedrock connection's code is drawn at the first start; a block request's marker in the game is"
     " named from the moment it was queued; a firework flies off in a direction drawn at random (the"
     " diary cuts the command after it at a fixed length); a new world's seed is drawn",
     re.compile(rb'(?<="bedrock_codigo": ")[a-z0-9]+(?=")|(?<=semente )-?\d+|\btfq[0-9a-z]+\b|Motion:\[[^\n]*'),
     b"<SORTEADO>"),
    ("contagem de comandos",
     "how many commands a session sent counts those of the watches that run on their own clocks (the"
     " dogs, the deaths, the ambience): a slower machine's session sends more of them",
     re.compile(rb"(?<=comandos: total=)\d+"),
     b"<N>"),
    ("codigos",
     "a report's code and the keys and ids drawn at random for each run (a platform action's among them)",
     re.compile(rb"VZT-[0-9A-F]{6}|(?<=\"id\": \")[0-9a-f]{10}(?=\")|\b[0-9a-fA-F]{16,}\b|\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b"),
     b"<ID>"),
]


def mascarar_raizes(b, raizes):
    """The run's own folders and ports (a temporary folder of its own, in the system's form of a path,
    and free ports of the moment)."""
    for chave, marca in (("dados", b"<DADOS>"), ("jogo", b"<JOGO>"), ("temporaria", b"<TEMP>")):
        r = raizes.get(chave)
        if not r:
            continue
        formas = set()
        # A problem report names the user's folder as "<usuario>" (the streamer's name stays home).
        sem_usuario = re.sub(r"(?i)(/(?:users|home)/)[^/]+", r"\1<usuario>", r)
        for f in (r, r.replace("/", "\\"), sem_usuario, sem_usuario.replace("/", "\\")):
            formas.add(f.encode())
            formas.add(json.dumps(f)[1:-1].encode())
        for f in sorted(formas, key=len, reverse=True):
            b = b.replace(f, marca)
    # The rest of such a path is in the system's own form: its separators, raw or escaped in JSON.
    b = re.sub(rb"<(?:DADOS|JOGO|TEMP)>(?:(?:\\\\|\\|/)[^\"\n|()<>,;:*?\\/]*)+",
               lambda m: re.sub(rb"\\\\|\\", b"/", m.group(0)), b)
    portas = list(raizes.get("portas", []))
    for e in raizes.get("enderecos", []):
        portas += re.findall(r":(\d+)", e)
    for p in portas:
        b = re.sub(rb"(?<!\d)" + str(p).encode() + rb"(?!\d)", b"<PORTA>", b)
    return b


def mascarar(b, raizes):
    b = mascarar_raizes(b, raizes)
    for _nome, _motivo, padrao, troca in MASCARAS:
        b = padrao.sub(troca, b)
    return b


# Files whose lines are compared as a set, not in order nor by how many times each stands: the diary
# and its archives, and the black box, note what many tasks did as they finished (the game's answers
# to commands sent together) and what the watches on their own clocks did as often as they ran, so
# their order and repeats are the machine's; each line's bytes must still be the same. The live
# report ends with the diary's last lines and its timeline, so it is read the same way.
EM_QUALQUER_ORDEM = re.compile(r"(^|/)(registro[^/]*\.txt|registros/[^/]*\.(txt|jsonl)|relatorio-da-live\.md)$")


def linhas_ordenadas(b):
    fim = b"\n" if b.endswith(b"\n") else b""
    return b"\n".join(sorted(set(b.split(b"\n")))) + fim


# A problem report carries the diary's last lines in its JSON text: they are read as the diary is,
# in any order (the tray's answer and the start's line, say, land as the system gives them).
REGISTRO_DO_RELATO = re.compile(rb"(== Fim do registro ==\\n)(" + rb"(?:[^\\\"]|\\[^n])*" + rb"(?:\\n(?:[^\\\"]|\\[^n])*)*)")


def registro_do_relato_ordenado(b):
    return REGISTRO_DO_RELATO.sub(lambda m: m.group(1) + b"\\n".join(sorted(set(m.group(2).split(b"\\n")))), b)


# ---- NBT, printed as text so that a masked tag can be named ----

def _nbt(dados, pos, tipo, saida, caminho):
    def ler(fmt):
        nonlocal pos
        v = struct.unpack_from(">" + fmt, dados, pos)[0]
        pos += struct.calcsize(fmt)
        return v
    if tipo in (1, 2, 3, 4, 5, 6):
        v = ler("bhiqfd"[tipo - 1])
        saida.append("%s %d %r" % (caminho, tipo, v))
    elif tipo == 8:
        n = ler("H")
        saida.append("%s 8 %r" % (caminho, bytes(dados[pos:pos + n])))
        pos += n
    elif tipo in (7, 11, 12):
        n = ler("i")
        tam = {7: 1, 11: 4, 12: 8}[tipo]
        saida.append("%s %d %s" % (caminho, tipo, bytes(dados[pos:pos + n * tam]).hex()))
        pos += n * tam
    elif tipo == 9:
        sub = ler("b")
        n = ler("i")
        saida.append("%s 9 %d %d" % (caminho, sub, n))
        for i in range(n):
            pos = _nbt(dados, pos, sub, saida, "%s[%d]" % (caminho, i))
    elif tipo == 10:
        saida.append("%s 10" % caminho)
        while True:
            sub = ler("b")
            if sub == 0:
                break
            n = ler("H")
            nome = bytes(dados[pos:pos + n]).decode("utf-8", "replace")
            pos += n
            pos = _nbt(dados, pos, sub, saida, caminho + "/" + nome)
    else:
        raise ValueError("tipo NBT %d em %s" % (tipo, caminho))
    return pos


# NBT values that are right to differ: the world's seed (drawn for each new world) and the moments
# it was made and last played.
NBT_MASCARADOS = re.compile(r"/(RandomSeed|seed|LastPlayed|DayTime|Time)$")


def nbt_texto(dados):
    saida = []
    tipo = dados[0]
    n = struct.unpack_from(">H", dados, 1)[0]
    _nbt(dados, 3 + n, tipo, saida, "")
    linhas = []
    for l in saida:
        caminho = l.split(" ", 1)[0]
        linhas.append(caminho + " <MASCARADO>" if NBT_MASCARADOS.search(caminho) else l)
    return ("\n".join(linhas) + "\n").encode()


# ---- the trees ----

def arquivos(raiz):
    r = {}
    for pasta, _subs, nomes in os.walk(raiz):
        for n in nomes:
            p = os.path.join(pasta, n)
            r[os.path.relpath(p, raiz).replace(os.sep, "/")] = p
    return r


def primeira_diferenca(a, b):
    i = 0
    while i < min(len(a), len(b)) and a[i] == b[i]:
        i += 1
    linha = a.count(b"\n", 0, i) + 1
    return "byte %d (linha %d): %r | %r" % (i, linha, a[max(0, i - 30):i + 40], b[max(0, i - 30):i + 40])


# Text files are written with the system's line end, CR LF on Windows (the settings, the lists, the
# diary and the reports: a streamer opens them in Notepad), so a Windows run's CR LF is read as LF.
# Not in these, whose line ends are the same on every system: the data pack the game reads (LF), the
# platform actions and their copies (CR LF), the panel's port (digits alone) and the deaths counter
# (one line).
MESMOS_FINS = re.compile(r"(^|/)datapacks/|(^|[/!])(painel_porta\.txt|mortes\.json|acoes_plataformas[^/]*\.json)$")


# Under Wine a file's identity changes as it grows (Windows keeps it), so the watch of the game's
# latest.log takes it for a new game: those lines of a Wine run are left out. Wine's, not the program's.
# (A line of the diary or black box, or one inside the JSON text of a report.)
_ESCAPADO = rb"(?:[^\\\"\n]|\\u[0-9a-fA-F]{4})*"  # JSON text up to its next escape of a line end
SO_NO_WINE = re.compile(rb"(?m)^[^\n\\]*MC-ABRIU[^\n]*\n?|\\n" + _ESCAPADO + rb"MC-ABRIU" + _ESCAPADO + rb"(?=\\n|\")")


def sem_limites_do_wine(b, raizes):
    return SO_NO_WINE.sub(b"", b) if raizes.get("wine") else b


# Lines of one system alone, each with why, taken out before the comparison: a program restarted on
# Linux says it has left the terminal it was opened from (a Windows program has none); the session's
# closing line names how it was ended, which the test does as a person does on each system (Ctrl+C
# on Linux, taskkill on Windows, where the restarted copy has no console).
DE_UM_SISTEMA = re.compile(rb"(?m)^[^\n]*O programa reabriu sem este terminal[^\n]*\n?|(?<=== FIM DA SESS\xc3\x83O == )[^\n\\]*")


def sem_linhas_de_um_sistema(b):
    return DE_UM_SISTEMA.sub(b"", b)


# And these the program writes itself, so on Windows they are CR LF through and through: the settings
# (also after a restore), the followers, the diary and its archives, the problems file, the black box
# and the live report.
CRLF_NO_WINDOWS = re.compile(r"(^|/)(config\.json|seguidores\.txt|registro\.txt|registros/registro-[^/]*\.txt"
                             r"|registro-PROBLEMAS\.txt|caixa-preta\.jsonl|relatorio-da-live\.md)$")


def fins_de_linha(onde, b, raizes, faltas):
    if raizes.get("sistema") != "windows" or MESMOS_FINS.search(onde):
        return b
    if CRLF_NO_WINDOWS.search(onde) and b"\n" in b and b"\r\n" not in b:
        faltas.append("%s: LF sem CR no Windows" % onde)
        return None
    if b"\r" not in b:
        return b
    # One file, one line end: a bare LF among CR LFs is a writer that skipped the conversion.
    if b.count(b"\n") != b.count(b"\r\n"):
        faltas.append("%s: fins de linha misturados (%d LF, %d CR LF)" % (onde, b.count(b"\n"), b.count(b"\r\n")))
        return None
    return b.replace(b"\r\n", b"\n")


def comparar_bytes(onde, a, b, raizes_a, raizes_b, faltas):
    if a[:2] == b"\x1f\x8b" and b[:2] == b"\x1f\x8b":
        try:
            ca, cb = gzip.decompress(a), gzip.decompress(b)
        except OSError as e:
            faltas.append("%s: gzip ilegível (%s)" % (onde, e))
            return
        try:
            ca, cb = nbt_texto(ca), nbt_texto(cb)
        except (ValueError, struct.error, IndexError):
            pass
        comparar_bytes(onde + " (gzip)", ca, cb, raizes_a, raizes_b, faltas)
        return
    if a[:4] == b"PK\x03\x04" and b[:4] == b"PK\x03\x04":
        comparar_zip(onde, a, b, raizes_a, raizes_b, faltas)
        return
    a = fins_de_linha(onde, a, raizes_a, faltas)
    b = fins_de_linha(onde, b, raizes_b, faltas)
    if a is None or b is None:
        return
    a, b = sem_limites_do_wine(a, raizes_a), sem_limites_do_wine(b, raizes_b)
    a, b = sem_linhas_de_um_sistema(a), sem_linhas_de_um_sistema(b)
    ma, mb = mascarar(a, raizes_a), mascarar(b, raizes_b)
    if EM_QUALQUER_ORDEM.search(onde):
        ma, mb = linhas_ordenadas(ma), linhas_ordenadas(mb)
    ma, mb = registro_do_relato_ordenado(ma), registro_do_relato_ordenado(mb)
    if ma != mb:
        faltas.append("%s: %s" % (onde, primeira_diferenca(ma, mb)))


def comparar_zip(onde, a, b, raizes_a, raizes_b, faltas):
    za, zb = zipfile.ZipFile(io.BytesIO(a)), zipfile.ZipFile(io.BytesIO(b))
    # The names as stored: with the UTF-8 flag, the bytes themselves; without it, what Python read.
    def nomes(z):
        return [(mascarar(i.orig_filename.encode("utf-8"), {}), bool(i.flag_bits & 0x800)) for i in z.infolist()]
    na, nb = nomes(za), nomes(zb)
    if na != nb:
        faltas.append("%s: membros diferentes: %r | %r" % (onde, na, nb))
        return
    for ia, ib in zip(za.infolist(), zb.infolist()):
        comparar_bytes("%s!%s" % (onde, ia.filename), za.read(ia), zb.read(ib), raizes_a, raizes_b, faltas)


def ler_raizes(pasta):
    p = os.path.join(pasta, "raizes.json")
    with open(p, "rb") as f:
        return json.loads(f.read().decode("utf-8"))


def comparar_pastas(pasta_a, pasta_b):
    """The differences found, each a line; empty when the two runs wrote the same."""
    ra, rb = ler_raizes(pasta_a), ler_raizes(pasta_b)
    fa, fb = arquivos(pasta_a), arquivos(pasta_b)
    faltas = []
    # File names carry times too (a copy of the actions file named by its moment).
    def por_nome(fs, raizes):
        r = {}
        for nome, caminho in fs.items():
            if nome == "raizes.json":
                continue
            r.setdefault(mascarar(nome.encode("utf-8"), raizes).decode("utf-8", "replace"), []).append(caminho)
        return r
    na, nb = por_nome(fa, ra), por_nome(fb, rb)
    for nome in sorted(set(na) | set(nb)):
        if nome not in nb:
            faltas.append("%s: só no primeiro" % nome)
            continue
        if nome not in na:
            faltas.append("%s: só no segundo" % nome)
            continue
        la, lb = sorted(na[nome]), sorted(nb[nome])
        if len(la) != len(lb):
            faltas.append("%s: %d | %d arquivos" % (nome, len(la), len(lb)))
            continue
        for pa, pb in zip(la, lb):
            with open(pa, "rb") as f:
                a = f.read()
            with open(pb, "rb") as f:
                b = f.read()
            comparar_bytes(nome, a, b, ra, rb, faltas)
    return faltas


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    faltas = comparar_pastas(argv[1], argv[2])
    n = len(arquivos(argv[1]))
    for f in faltas:
        print("DIFERENTE " + f)
    if faltas:
        print("%d diferença(s) que nenhuma regra explica" % len(faltas))
        return 1
    print("iguais: %d arquivos (regras: pastas e portas da execução, %s; fins de linha do sistema, linhas de um"
          " sistema só, limites do Wine, diário em qualquer ordem)" % (n, ", ".join(m[0] for m in MASCARAS)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
