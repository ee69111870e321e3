"""The hand-kept name tables beside the generators: one id a line, tab-separated columns, "#"
comments and blank lines skipped. A malformed line or a repeated id stops the generator."""
import pathlib
import re

ID = re.compile(r"[a-z0-9_]+\Z")


def ler_tabela(caminho: pathlib.Path, colunas: int) -> dict:
    """id -> the other columns, as a tuple."""
    t = {}
    for n, linha in enumerate(caminho.read_text(encoding="utf-8").splitlines(), 1):
        if not linha.strip() or linha.startswith("#"):
            continue
        partes = linha.split("\t")
        if len(partes) != colunas or not ID.match(partes[0]) or partes[0] in t:
            raise SystemExit(f"{caminho.name}:{n}: linha inválida: {linha!r}")
        t[partes[0]] = tuple(partes[1:])
    return t
