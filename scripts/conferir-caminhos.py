#!/usr/bin/env python3
"""Proves that the Windows program's executables name no folder of the machine that built them.

    python3 scripts/conferir-caminhos.py PASTA              # the folder that ships: no such path
    python3 scripts/conferir-caminhos.py --controle PASTA   # a test build's folder: some found

On Windows a path such as "/home/maker/.cache/..." is a folder of whatever drive the program runs
from, which any user of the PC may create: a library that looks for its settings or its
certificates there (OpenSSL, libcurl) would read what that user put. Every .exe and .dll under
PASTA is read for the build machine's own folders (the repository, the home folder, the Windows
libraries' cache, the temporary folder) and for the Linux folders a TLS library looks in for
certificates, as 8-bit text and as UTF-16, and for any absolute path under a Unix system folder
(/usr, /etc, /home, /tmp and the like: a header's or a library's place on the build machine). The
control reads a test build, whose test programs name the repository, so a look that could not see
a path fails there instead of passing here.
"""
import os
import re
import sys
import tempfile

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Where OpenSSL and libcurl of a Linux build look for certificates and settings.
PASTAS_DE_CERTIFICADOS = ["/etc/ssl", "/etc/pki", "/usr/lib/ssl", "/usr/local/ssl", "/etc/ca-certificates"]
# Top folders of a Unix system: a path that starts with one, not inside a longer name or a URL.
SISTEMA = rb"(?<![A-Za-z0-9_.:~/\\-])/(?:usr|etc|home|root|tmp|opt|var|srv|mnt|media|lib|lib32|lib64|libx32|bin|sbin|nix|snap|proc|sys|dev|run|boot|gnu)/(?=[A-Za-z0-9_.+-])"


def caminhos_da_maquina():
    lugares = {RAIZ, os.path.realpath(RAIZ), os.path.expanduser("~"), tempfile.gettempdir(),
               os.environ.get("VANTIRO_WIN_CACHE") or os.path.expanduser("~/.cache/vantiro-windows")}
    lugares.update(PASTAS_DE_CERTIFICADOS)
    # "/" alone (a home folder of root is "/root", never "/") would match everything.
    return sorted(p.rstrip("/") for p in lugares if p and p.rstrip("/"))


def achados_em(arquivo, lugares):
    """The build machine's paths in the file: a place followed by "/", the end of the text or a
    quote, as 8-bit text or UTF-16; each as far as the text goes."""
    with open(arquivo, "rb") as f:
        dados = f.read()
    r = []
    # Any Unix system path, as 8-bit text and as UTF-16 (read at both byte alignments).
    if m := re.search(SISTEMA + rb"[^\0\"\n]{0,200}", dados):
        r.append(m.group(0).decode(errors="replace"))
    for desloc in (0, 1):
        largo = dados[desloc:].decode("utf-16-le", errors="replace")
        if m := re.search(SISTEMA.decode() + r'[^\0"\n]{0,200}', largo):
            r.append(m.group(0))
            break
    for lugar in lugares:
        estreito = re.compile(re.escape(lugar.encode()) + rb"(?=[/\0\"])[^\0\"\n]{0,200}")
        largo = re.compile(re.escape(lugar.encode("utf-16-le")) + rb"(?=(?:/|\0|\")\0)(?:[^\0]\0){0,200}")
        if m := estreito.search(dados):
            r.append(m.group(0).decode(errors="replace"))
        elif m := largo.search(dados):
            r.append(m.group(0).decode("utf-16-le", errors="replace"))
    return r


def main():
    args = sys.argv[1:]
    controle = bool(args) and args[0] == "--controle"
    if controle:
        args = args[1:]
    if len(args) != 1 or not os.path.isdir(args[0]):
        raise SystemExit(__doc__)
    pasta = os.path.abspath(args[0])
    lugares = caminhos_da_maquina()
    achados = {}
    lidos = 0
    for base, _, nomes in os.walk(pasta):
        for nome in nomes:
            if nome.lower().endswith((".exe", ".dll")):
                lidos += 1
                caminho = os.path.join(base, nome)
                if a := achados_em(caminho, lugares):
                    achados[os.path.relpath(caminho, pasta)] = a
    if not lidos:
        raise SystemExit(f"{pasta}: nenhum .exe nem .dll para ler")
    if controle:
        if not achados:
            raise SystemExit(f"{pasta}: a compilação de testes deveria nomear pastas desta máquina (a conferência não as vê)")
        print(f"{pasta}: pastas desta máquina achadas em {len(achados)} de {lidos} executáveis (a conferência as vê)")
        return
    if achados:
        linhas = [f"  {arq}: {', '.join(sorted(set(a))[:5])}" for arq, a in sorted(achados.items())]
        raise SystemExit(f"{pasta}: executáveis que nomeiam pastas da máquina que os compilou:\n" + "\n".join(linhas))
    print(f"{pasta}: nenhuma pasta desta máquina nos {lidos} executáveis")


if __name__ == "__main__":
    main()
