#!/usr/bin/env python3
"""Writes the random-drops data that ship in the program's `programa` folder.

Source: the npm package minecraft-data (Java Edition "pc" 1.20.1):

    npm install --prefix /tmp/mcdata --no-save minecraft-data
    python3 dados/geradores/aleatorio_mc.py /tmp/mcdata/node_modules/minecraft-data

loot_mc.json: "blocos" (every block with a drop table), "mobs" (every entity with one, players
aside) and "naturais" (block -> every item one of its drop entries names, silk-touch and chance
drops included, in source order).

mobs_mc.json: every summonable mob of 1.20.1 (the living entities that are not players or armour
stands), id -> {"nomes": [English, Portuguese, Spanish], "apelidos": [...]}, the Portuguese and
Spanish names and the nicknames from nomes_mobs.tsv beside this script.
"""
import argparse
import json
import pathlib
import re
import sys

from tabela_tsv import ler_tabela

AQUI = pathlib.Path(__file__).resolve().parent
ID = re.compile(r"[a-z0-9_]+\Z")
TIPOS_MOB = {"mob", "hostile", "passive", "animal", "water_creature", "ambient"}


def pasta_versao(dados, versao, chave):
    caminhos = json.loads((dados / "dataPaths.json").read_text(encoding="utf-8"))
    return dados / caminhos["pc"][versao][chave]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pacote", help="folder of the installed minecraft-data npm package")
    ap.add_argument("--saida", default=str(AQUI.parent / "programa"))
    a = ap.parse_args()
    dados = pathlib.Path(a.pacote) / "minecraft-data" / "data"
    loot_blocos = json.loads((pasta_versao(dados, "1.20.1", "blockLoot") / "blockLoot.json").read_text(encoding="utf-8"))
    loot_mobs = json.loads((pasta_versao(dados, "1.20.1", "entityLoot") / "entityLoot.json").read_text(encoding="utf-8"))
    entidades = json.loads((pasta_versao(dados, "1.20.1", "entities") / "entities.json").read_text(encoding="utf-8"))
    tabela = {k: (pt, es, [a.strip() for a in apelidos.split(",") if a.strip()])
              for k, (pt, es, apelidos) in ler_tabela(AQUI / "nomes_mobs.tsv", 4).items()}
    saida = pathlib.Path(a.saida)
    saida.mkdir(parents=True, exist_ok=True)

    blocos, naturais = [], {}
    for b in loot_blocos:
        nome = b["block"]
        if not ID.match(nome) or nome in naturais:
            continue
        blocos.append(nome)
        itens = []
        for d in b.get("drops", []):
            i = d.get("item")
            if isinstance(i, str) and ID.match(i) and i not in itens:
                itens.append(i)
        naturais[nome] = itens
    mobs = sorted({m["entity"] for m in loot_mobs if ID.match(m["entity"]) and m["entity"] != "player"})
    loot = {"blocos": sorted(blocos), "mobs": mobs, "naturais": {k: naturais[k] for k in sorted(naturais)}}
    linhas = ",\n".join(f"  {json.dumps(k)}: {json.dumps(v)}" for k, v in loot["naturais"].items())
    (saida / "loot_mc.json").write_text(
        "{\n \"blocos\": " + json.dumps(loot["blocos"]) + ",\n \"mobs\": " + json.dumps(loot["mobs"]) +
        ",\n \"naturais\": {\n" + linhas + "\n }\n}\n", encoding="utf-8")

    catalogo = {}
    for e in sorted(entidades, key=lambda x: x["id"]):
        mid = e["name"]
        if e.get("type") not in TIPOS_MOB or not ID.match(mid):
            continue
        en = e["displayName"]
        pt, es, apelidos = tabela.get(mid, (en, en, []))
        catalogo[mid] = {"nomes": [en, pt, es], "apelidos": apelidos}
    sobra = sorted(set(tabela) - set(catalogo))
    if sobra:
        print("mobs da tabela que o 1.20.1 não tem:", ", ".join(sobra), file=sys.stderr)
        return 1
    linhas = ",\n".join(f" {json.dumps(k)}: {json.dumps(v, ensure_ascii=False)}" for k, v in catalogo.items())
    (saida / "mobs_mc.json").write_text("{\n" + linhas + "\n}\n", encoding="utf-8")
    print(f"{len(blocos)} blocos com tabela, {len(mobs)} mobs com tabela, {len(catalogo)} mobs no catálogo")
    return 0


if __name__ == "__main__":
    sys.exit(main())
