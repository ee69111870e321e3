#!/usr/bin/env python3
"""Writes the English block-name lists that ship beside the program.

The source is the npm package minecraft-data (its Java Edition "pc" language files). Install it
outside the repository and point this script at it, for example:

    npm install --prefix /tmp/mcdata --no-save minecraft-data
    python3 dados/geradores/blocos_en_us.py /tmp/mcdata/node_modules/minecraft-data

Only the members that the program counts as block names are kept (key "block.minecraft." + an id
of lower-case letters, digits and underscores, id not "set_spawn", value a text), in the order of
the source file, so the lists read like the game's own language files.

The 26.3 list comes from the newest "26." version the package carries (see the --versao-26 option).
"""
import argparse
import json
import pathlib
import re
import sys

CHAVE = re.compile(r"block\.minecraft\.([a-z0-9_]+)\Z")
NAO_BLOCOS = {"set_spawn"}


def nomes_de_blocos(lingua: dict) -> dict:
    saida = {}
    for chave, valor in lingua.items():
        m = CHAVE.match(chave)
        if m and m.group(1) not in NAO_BLOCOS and isinstance(valor, str):
            saida[chave] = valor
    return saida


def chave_versao(v: str):
    return tuple(int(p) if p.isdigit() else -1 for p in re.split(r"[.]", v))


def arquivo_lingua(dados: pathlib.Path, versao: str) -> pathlib.Path:
    caminhos = json.loads((dados / "dataPaths.json").read_text(encoding="utf-8"))
    pasta = caminhos["pc"][versao]["language"]
    return dados / pasta / "language.json"


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("pacote", help="folder of the installed minecraft-data npm package")
    ap.add_argument("--saida", default=str(pathlib.Path(__file__).resolve().parent.parent))
    ap.add_argument("--versao-26", default=None,
                    help="pc version for the 26.3 list (default: the newest 26.x in the package)")
    a = ap.parse_args()

    dados = pathlib.Path(a.pacote) / "minecraft-data" / "data"
    caminhos = json.loads((dados / "dataPaths.json").read_text(encoding="utf-8"))
    novas = sorted((v for v in caminhos["pc"]
                    if v.startswith("26.") and "language" in caminhos["pc"][v]), key=chave_versao)
    v26 = a.versao_26 or (novas[-1] if novas else None)
    if v26 is None:
        print("no 26.x language file in the package", file=sys.stderr)
        return 1

    for versao, nome in (("1.20.1", "blocos_en_us_1.20.1.json"), (v26, "blocos_en_us_26.3.json")):
        origem = arquivo_lingua(dados, versao)
        blocos = nomes_de_blocos(json.loads(origem.read_text(encoding="utf-8")))
        destino = pathlib.Path(a.saida) / nome
        destino.write_text(json.dumps(blocos, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
        print(f"{destino.name}: {len(blocos)} block names from pc {versao}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
