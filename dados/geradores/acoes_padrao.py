#!/usr/bin/env python3
"""Writes dados/acoes_padrao.txt: the twelve gift actions a new installation starts with.

The text is embedded in the program at build time and follows the models' header of a new actions
file. Run from the repository's root:  python3 dados/geradores/acoes_padrao.py
"""
import os
import sys

JOG = "{jogador}"
EXE = f"execute as {JOG} at {JOG} run "


def anuncio(texto, cor, guarda=False):
    linha = ('tellraw @a [{"text":"","color":"yellow"},{"text":"{nickname}","bold":true,"color":"gold"},'
             '{"text":"' + texto + '","color":"' + cor + '"}]')
    return ("!" if guarda else "") + linha


def encs(lista):
    return ",".join('{id:"minecraft:%s",lvl:%d}' % (n, l) for n, l in lista)


def item(nome, lista, inquebravel=False):
    partes = []
    if inquebravel:
        partes.append("Unbreakable:1b")
    if lista:
        partes.append("Enchantments:[" + encs(lista) + "]")
    return "minecraft:%s{%s}" % (nome, ",".join(partes)) if partes else "minecraft:" + nome


def vestir(slot, nome, lista, inquebravel=False):
    return EXE + "item replace entity @s armor.%s with %s 1" % (slot, item(nome, lista, inquebravel))


def dar(nome, qtd, lista=(), inquebravel=False, dados=None):
    alvo = item(nome, list(lista), inquebravel) if dados is None else "minecraft:%s%s" % (nome, dados)
    return EXE + "give @s %s %d" % (alvo, qtd)


def tnt(x, y, z, pavio, guarda):
    return ("!" if guarda else "") + "summon minecraft:tnt ~%d ~%d ~%d {Fuse:%d}" % (x, y, z, pavio)


def secao1():
    base = [("protection", 4), ("unbreaking", 3), ("mending", 1)]
    linhas = [anuncio(" mandou o KIT PARA ZERAR O JOGO!", "yellow"),
              vestir("head", "netherite_helmet", base + [("respiration", 3), ("aqua_affinity", 1), ("thorns", 3)]),
              vestir("chest", "netherite_chestplate", base + [("thorns", 3)]),
              vestir("legs", "netherite_leggings", base + [("swift_sneak", 3), ("thorns", 3)]),
              vestir("feet", "netherite_boots", base + [("feather_falling", 4), ("depth_strider", 3),
                                                        ("soul_speed", 3), ("thorns", 3)]),
              dar("netherite_sword", 1, [("sharpness", 5), ("unbreaking", 3), ("mending", 1), ("looting", 3),
                                         ("fire_aspect", 2), ("sweeping", 3), ("knockback", 2)]),
              dar("netherite_pickaxe", 1, [("efficiency", 5), ("unbreaking", 3), ("mending", 1), ("fortune", 3)]),
              dar("netherite_axe", 1, [("sharpness", 5), ("efficiency", 5), ("unbreaking", 3), ("mending", 1)]),
              dar("bow", 1, [("power", 5), ("punch", 2), ("flame", 1), ("infinity", 1), ("unbreaking", 3),
                             ("mending", 1)])]
    for nome, qtd in [("arrow", 1), ("ender_pearl", 16), ("blaze_rod", 64), ("cooked_beef", 64),
                      ("water_bucket", 1), ("ender_eye", 16)]:
        linhas.append(dar(nome, qtd))
    return ["[Rosquinha]", "@nome Kit OP"] + linhas


def secao2():
    return ["[Coração | Hearts | Corações]", "@nome Chunk de lava",
            anuncio(" transformou o chão em LAVA!", "red", guarda=True),
            "!chunk fill ~ ~-25 ~ ~15 ~-1 ~15 minecraft:lava",
            "effect give {jogador} minecraft:fire_resistance 15 0 true"]


def secao3():
    linhas = [anuncio(" apagou o chão! Lá vai você pro void!", "red")]
    for a, b in [(-64, 63), (64, 191), (192, 319)]:
        linhas.append("!chunk execute if dimension minecraft:overworld run fill ~ %d ~ ~15 %d ~15 minecraft:air" % (a, b))
    for a, b in [(0, 127), (128, 255)]:
        linhas.append("!chunk execute unless dimension minecraft:overworld run fill ~ %d ~ ~15 %d ~15 minecraft:air"
                      % (a, b))
    return ["[Bola de Futebol]", "@nome Excluir chunk (void)"] + linhas


def secao4():
    return ["[Chapéu e Bigode]", "@moedas 99", "@nome Limpar inventario",
            anuncio(" limpou o seu inventário!", "yellow"), EXE + "clear @s"]


def secao5():
    return ["[Rosa | Rose]", "@moedas 1", "@repetir", "@nome Dano", "damage @p 6 minecraft:generic"]


def secao6():
    base = [("protection", 4), ("fire_protection", 4), ("blast_protection", 4), ("projectile_protection", 4),
            ("unbreaking", 3), ("mending", 1), ("thorns", 3)]
    um = [("unbreaking", 3), ("mending", 1)]
    ferr = [("efficiency", 5), ("fortune", 3)] + um
    linhas = [anuncio(" mandou o MAESTRO SAPO! Armadura de lenda e TCHAU, rumo ao END!", "light_purple"),
              "effect give {jogador} minecraft:slow_falling 12 0 true",
              vestir("head", "netherite_helmet", base + [("respiration", 3), ("aqua_affinity", 1)], True),
              vestir("chest", "netherite_chestplate", base, True),
              vestir("legs", "netherite_leggings", base + [("swift_sneak", 3)], True),
              vestir("feet", "netherite_boots", base + [("feather_falling", 4), ("depth_strider", 3),
                                                        ("soul_speed", 3)], True),
              dar("netherite_sword", 1, [("sharpness", 5), ("smite", 5), ("bane_of_arthropods", 5),
                                         ("fire_aspect", 2), ("looting", 3), ("sweeping", 3), ("knockback", 2)] + um,
                  True),
              dar("netherite_axe", 1, [("sharpness", 5), ("smite", 5), ("bane_of_arthropods", 5),
                                       ("efficiency", 5)] + um, True),
              dar("netherite_pickaxe", 1, ferr, True),
              dar("netherite_shovel", 1, ferr, True),
              dar("bow", 1, [("power", 5), ("punch", 2), ("flame", 1), ("infinity", 1)] + um, True),
              dar("crossbow", 1, [("quick_charge", 3), ("multishot", 1), ("piercing", 4)] + um, True),
              dar("arrow", 64),
              dar("shield", 1, um, True),
              dar("elytra", 1, um, True),
              dar("firework_rocket", 64, dados="{Fireworks:{Flight:3b,Explosions:[]}}"),
              EXE + "item replace entity @s weapon.offhand with minecraft:totem_of_undying 1",
              dar("totem_of_undying", 3),
              dar("potion", 8, dados='{Potion:"minecraft:strong_healing"}'),
              dar("potion", 6, dados='{Potion:"minecraft:strong_regeneration"}'),
              dar("splash_potion", 4, dados='{Potion:"minecraft:strong_healing"}')]
    for nome, qtd in [("enchanted_golden_apple", 32), ("cooked_beef", 64), ("ender_pearl", 16),
                      ("water_bucket", 1), ("cobblestone", 64)]:
        linhas.append(dar(nome, qtd))
    linhas += ["execute in minecraft:the_end run tp {jogador} 0.5 78 0.5",
               "execute as @a at @s run playsound minecraft:entity.enderman.teleport master @s ~ ~ ~ 1 1",
               'tellraw @a [{"text":"3 WITHERS","bold":true,"color":"dark_purple"},'
               '{"text":" chegam em 30 segundos!","color":"yellow"}]']
    assert len(linhas) == 29, len(linhas)
    fim = "execute in minecraft:the_end if entity @a[name={jogador},distance=0..]"
    linhas += ["@esperar 30",
               fim + ' run tellraw @a {"text":"OS 3 WITHERS CHEGARAM!","bold":true,"color":"dark_purple"}',
               fim + " at {jogador} run playsound minecraft:entity.wither.spawn master @a ~ ~ ~ 1 1"]
    for x, y, z in [(15, 3, 0), (-8, 3, 13), (-8, 3, -13)]:
        def c(v):
            return "~" if v == 0 else "~%d" % v
        linhas.append(fim + " at {jogador} run summon minecraft:wither %s %s %s "
                      "{Invul:220,CustomName:'{\"text\":\"Wither de {nickname}\"}'}" % (c(x), c(y), c(z)))
    return ["[Coqueiro | Coconut]", "@moedas 199", "@nome TP END + 3x Whiters"] + linhas


def secao7():
    return ["[Duviv Ir | Heart-Me]", "@moedas 1", "@repetir", "@nome Explodir",
            "summon minecraft:creeper ~ ~ ~ {Fuse:0,ExplosionRadius:4}"]


def secao8():
    linhas = [anuncio(" encheu a área de TNT!", "red", guarda=True)]
    for x in (-6, -2, 2, 6):
        for z in (-6, -2, 2, 6):
            linhas.append(tnt(x, 3, z, 100, True))
    return ["[Capybara]", "@nome 16 TNTs (ativas)"] + linhas


def secao9():
    linhas = []
    grade10 = range(-9, 10, 2)
    for _ in range(11):
        for z in grade10:
            for x in grade10:
                linhas.append(tnt(x, 12, z, 80, True))
    grade4 = (-3, -1, 1, 3)
    for rodada in range(86):
        for z in grade4:
            for x in grade4:
                linhas.append(tnt(x, 12, z, 80, rodada < 52))
    return ["[Chapéu da alegria | Hat of Joy]", "@moedas 450", "@nome 2500 TNTs"] + linhas


def secao10():
    linhas = [tnt(x, 12, z, 80, False) for z in (-4, -2, 0, 2, 4) for x in (-4, -2, 0, 2, 4)]
    return ["[Mãos fazendo coração | Finger Heart]", "@moedas 5", "@nome 25 TNTs"] + linhas


def secao11():
    return ["[Lupa | Magnifying Glass]", "@moedas 10", "@nome TP aleatório", "spreadplayers 0 0 1 10000 false @p"]


def secao12():
    return ["[Buquê de flores | Bouquet Flower]", "@moedas 30", "@nome Jaula", "@jaula 60"]


def texto():
    hifens = "# " + "-" * 76
    linhas = ["", hifens, "# AÇÕES QUE JÁ VÊM PRONTAS (valem em todos os modos). Mude ou apague à vontade.", hifens]
    secoes = [secao1(), secao2(), secao3(), secao4(), secao5(), secao6(), secao7(), secao8(), secao9(), secao10(),
              secao11(), secao12()]
    for i, s in enumerate(secoes):
        if i:
            linhas += ["", ""]
        linhas += s
    return "\n".join(linhas) + "\n"


def main():
    raiz = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    destino = sys.argv[1] if len(sys.argv) > 1 else os.path.join(raiz, "acoes_padrao.txt")
    with open(destino, "w", encoding="utf-8", newline="\n") as f:
        f.write(texto())


if __name__ == "__main__":
    main()
