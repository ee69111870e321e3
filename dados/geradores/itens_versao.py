#!/usr/bin/env python3
"""Writes itens_versao.json, the item differences between the two game families the Commands mode
builds commands for: the 1.20 line (pc 1.20.1) and the new numbering (the newest "26." version the
package carries).

Source: the npm package minecraft-data (Java Edition "pc" item and entity lists):

    npm install --prefix /tmp/mcdata --no-save minecraft-data
    python3 dados/geradores/itens_versao.py /tmp/mcdata/node_modules/minecraft-data

Keys written:
- "so_26": items only the new numbering has; "so_1_20": items only the 1.20 line has (renamed items
  are in neither: they are in "trocados_26");
- "trocados_26": 1.20 id -> new id, from the short list TROCADOS below (the package does not say
  which ids were renamed); each pair is checked against both item lists;
- "barcos_26": the boat and raft entity kinds of the new numbering (the 1.20 line has only "boat"
  and "chest_boat"), which the mob clean-up must spare by name.
"""
import argparse
import json
import pathlib
import re
import sys

AQUI = pathlib.Path(__file__).resolve().parent
ID = re.compile(r"[a-z0-9_]+\Z")

# Items the new numbering knows under another id.
TROCADOS = [
    ("chain", "iron_chain"),
    ("grass", "short_grass"),
    ("scute", "turtle_scute"),
]


def chave_versao(v):
    return tuple(int(p) if p.isdigit() else -1 for p in v.split("."))


def caminhos(dados):
    return json.loads((dados / "dataPaths.json").read_text(encoding="utf-8"))["pc"]


def lista(dados, versao, chave):
    pasta = dados / caminhos(dados)[versao][chave]
    return json.loads((pasta / (chave + ".json")).read_text(encoding="utf-8"))


def nomes(registros):
    saida = []
    for r in registros:
        n = r.get("name")
        if isinstance(n, str) and ID.match(n) and n not in saida:
            saida.append(n)
    return saida


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pacote", help="folder of the installed minecraft-data npm package")
    ap.add_argument("--versao-26", help="the new-numbering version to compare (default: the newest 26.x)")
    ap.add_argument("--saida", default=str(AQUI.parent / "programa" / "itens_versao.json"))
    a = ap.parse_args()
    dados = pathlib.Path(a.pacote) / "minecraft-data" / "data"
    v26 = a.versao_26 or max((v for v in caminhos(dados) if v.startswith("26.")), key=chave_versao, default=None)
    if not v26:
        sys.exit("o pacote não traz nenhuma versão 26.x")

    velhos = nomes(lista(dados, "1.20.1", "items"))
    novos = nomes(lista(dados, v26, "items"))
    for velho, novo in TROCADOS:
        if velho not in velhos or novo not in novos or novo in velhos or velho in novos:
            sys.exit(f"troca {velho} -> {novo} não confere com as listas de itens")
    trocados_velhos = {v for v, _ in TROCADOS}
    trocados_novos = {n for _, n in TROCADOS}
    conjunto_velhos, conjunto_novos = set(velhos), set(novos)
    so_26 = sorted(i for i in novos if i not in conjunto_velhos and i not in trocados_novos)
    so_1_20 = sorted(i for i in velhos if i not in conjunto_novos and i not in trocados_velhos)
    barcos = [e for e in nomes(lista(dados, v26, "entities")) if e.endswith("_boat") or e.endswith("_raft")]

    saida = {
        "versao_26": v26,
        "so_26": so_26,
        "so_1_20": so_1_20,
        "trocados_26": dict(TROCADOS),
        "barcos_26": barcos,
    }
    destino = pathlib.Path(a.saida)
    destino.parent.mkdir(parents=True, exist_ok=True)
    destino.write_text(json.dumps(saida, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    print(f"{destino}: {len(so_26)} só na {v26}, {len(so_1_20)} só na 1.20.1, {len(TROCADOS)} trocados, "
          f"{len(barcos)} barcos")


if __name__ == "__main__":
    main()
