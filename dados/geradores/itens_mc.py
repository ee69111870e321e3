#!/usr/bin/env python3
"""Writes the item catalogue and the mined-block list that ship in the program's `programa` folder.

Source: the npm package minecraft-data (Java Edition "pc" 1.20.1). Install it outside the
repository and point this script at it:

    npm install --prefix /tmp/mcdata --no-save minecraft-data
    python3 dados/geradores/itens_mc.py /tmp/mcdata/node_modules/minecraft-data

itens_mc.json: one member per item of the 1.20.1 registry, in registry order, id -> [English,
Portuguese, Spanish]. The Portuguese and Spanish names come from nomes_itens.tsv beside this
script and from the material rules below (tools, swords, armour); an item neither covers has an
empty Portuguese and Spanish name: the program then takes the name from the installed game's own
language files, or shows the English one, and says how many names it has.

blocos_mc.json: the block ids whose "mined" counter the Drops pack reads, each a 1.20.1 block id.
The list only grows: a block's position names the objective qzm<position> that worlds already
hold, so an id already listed keeps its place and new ids go at the end.
"""
import argparse
import json
import pathlib
import re
import sys

from tabela_tsv import ler_tabela

AQUI = pathlib.Path(__file__).resolve().parent
ID = re.compile(r"[a-z0-9_]+\Z")

# Material words of the item ids: (Portuguese, Spanish) as the names use them.
MATERIAIS = {
    "wooden": ("madeira", "madera"), "stone": ("pedra", "piedra"), "golden": ("ouro", "oro"),
    "iron": ("ferro", "hierro"), "diamond": ("diamante", "diamante"),
    "netherite": ("netherita", "netherita"),
}
FERRAMENTAS = {
    "sword": ("Espada", "Espada"), "pickaxe": ("Picareta", "Pico"), "axe": ("Machado", "Hacha"),
    "shovel": ("Pá", "Pala"), "hoe": ("Enxada", "Azada"),
}
ARMADURAS = {
    "leather": {"helmet": ("Gorro de couro", "Gorro de cuero"), "chestplate": ("Túnica de couro", "Túnica de cuero"),
                "leggings": ("Calças de couro", "Pantalones de cuero"), "boots": ("Botas de couro", "Botas de cuero")},
    "chainmail": {"helmet": ("Capacete de malha", "Casco de cota de malla"), "chestplate": ("Cota de malha", "Cota de malla"),
                  "leggings": ("Calças de malha", "Grebas de cota de malla"),
                  "boots": ("Botas de malha", "Botas de cota de malla")},
}
PECAS = {"helmet": ("Capacete", "Casco"), "chestplate": ("Peitoral", "Peto"),
         "leggings": ("Calças", "Grebas"), "boots": ("Botas", "Botas")}
for _m in ("iron", "golden", "diamond", "netherite"):
    ARMADURAS[_m] = {p: (f"{pt} de {MATERIAIS[_m][0]}", f"{es} de {MATERIAIS[_m][1]}") for p, (pt, es) in PECAS.items()}

# Blocks that never count as mined by a player (air, fluids, fire).
NAO_MINERADOS = {"air", "cave_air", "void_air", "water", "lava", "bubble_column", "fire", "soul_fire"}


def nomes_por_regra(iid: str):
    m = re.fullmatch(r"(wooden|stone|golden|iron|diamond|netherite)_(sword|pickaxe|axe|shovel|hoe)", iid)
    if m:
        pt, es = FERRAMENTAS[m.group(2)]
        return f"{pt} de {MATERIAIS[m.group(1)][0]}", f"{es} de {MATERIAIS[m.group(1)][1]}"
    m = re.fullmatch(r"(leather|chainmail|iron|golden|diamond|netherite)_(helmet|chestplate|leggings|boots)", iid)
    if m:
        return ARMADURAS[m.group(1)][m.group(2)]
    return None


def pasta_versao(dados: pathlib.Path, versao: str, chave: str) -> pathlib.Path:
    caminhos = json.loads((dados / "dataPaths.json").read_text(encoding="utf-8"))
    return dados / caminhos["pc"][versao][chave]


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("pacote", help="folder of the installed minecraft-data npm package")
    ap.add_argument("--saida", default=str(AQUI.parent / "programa"))
    a = ap.parse_args()
    dados = pathlib.Path(a.pacote) / "minecraft-data" / "data"
    itens = json.loads((pasta_versao(dados, "1.20.1", "items") / "items.json").read_text(encoding="utf-8"))
    blocos = json.loads((pasta_versao(dados, "1.20.1", "blocks") / "blocks.json").read_text(encoding="utf-8"))
    tabela = ler_tabela(AQUI / "nomes_itens.tsv", 3)

    saida = pathlib.Path(a.saida)
    saida.mkdir(parents=True, exist_ok=True)

    catalogo = {}
    for it in sorted(itens, key=lambda x: x["id"]):
        iid = it["name"]
        if not ID.match(iid) or iid in catalogo:
            continue
        en = it["displayName"]
        pt, es = tabela.get(iid) or nomes_por_regra(iid) or ("", "")
        catalogo[iid] = [en, pt, es]
    sobra = sorted(set(tabela) - set(catalogo))
    if sobra:
        print("ids da tabela que o 1.20.1 não tem:", ", ".join(sobra), file=sys.stderr)
        return 1
    linhas = ",\n".join(f" {json.dumps(k)}: {json.dumps(v, ensure_ascii=False)}" for k, v in catalogo.items())
    (saida / "itens_mc.json").write_text("{\n" + linhas + "\n}\n", encoding="utf-8")

    ids_blocos = {b["name"] for b in blocos}
    arq_blocos = saida / "blocos_mc.json"
    lista = json.loads(arq_blocos.read_text(encoding="utf-8")) if arq_blocos.exists() else []
    fora = [b for b in lista if b not in ids_blocos]
    if fora:
        print("blocos_mc.json tem ids que o 1.20.1 não tem:", ", ".join(fora), file=sys.stderr)
        return 1
    ja = set(lista)
    for b in sorted(blocos, key=lambda x: x["id"]):
        nome = b["name"]
        if (nome in ja or nome in NAO_MINERADOS or not ID.match(nome) or not b.get("diggable")
                or b.get("hardness") is None or b["hardness"] < 0):
            continue
        lista.append(nome)
        ja.add(nome)
    arq_blocos.write_text(json.dumps(lista, indent=0) + "\n", encoding="utf-8")
    print(f"{len(catalogo)} itens ({sum(1 for v in catalogo.values() if v[1])} com nome em português), "
          f"{len(lista)} blocos")
    return 0


if __name__ == "__main__":
    sys.exit(main())
