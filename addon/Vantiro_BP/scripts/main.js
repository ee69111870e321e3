// The Vantiro add-on inside the world: it takes the program's orders (script events of the
// namespace "vantiro"), carries them out with the game's Script API, answers by tag or chat,
// reports the player's deaths and keeps every player's health in the objective "vantiro_vida".
import { world, system, ItemStack, EnchantmentTypes, EquipmentSlot } from "@minecraft/server";
import {
  VERSAO_ADDON, MAX_LEMBRAR, BLOCOS_PROTEGIDOS, ESPACOS, AR,
  lerOrdem, Lembranca, nomeTag, linhaChat, canaisDe, extraDe, inteiro, deslocamentos, idMinecraft,
  semMinecraft, condicoesSimplesOk, planoTnt, posicaoTnt, chunkDe, colunasChunk, alturaChunk,
  liquidosTrocaveis, trocaNoChunk, caixaFillc, caixaFill, passoFillc, pisoJaula, blocosJaula, textosJaula,
  tituloContagem, foraDaJaula, dentroDaJaula, pontoAleatorio, tetoTpal, lugarDePe,
} from "./protocolo.js";

const VIDA = "vantiro_vida";
const feitos = new Lembranca(MAX_LEMBRAR);
const protegidos = new Set(BLOCOS_PROTEGIDOS);
const PERIGOS_JAULA = ["minecraft:tnt", "minecraft:creeper", "minecraft:tnt_minecart", "minecraft:ender_crystal"];

/**
 * @typedef {import("@minecraft/server").Player} Player
 * @typedef {import("@minecraft/server").Dimension} Dimension
 * @typedef {import("@minecraft/server").Block} Block
 * @typedef {import("@minecraft/server").Vector3} Vector3
 * @typedef {{dim: string, x: number, y: number, z: number, jogador: Player,
 *            notados: Array<{dx: number, dy: number, dz: number, tipo: string}>}} Jaula
 */

const estado = {
  geracao: 0,
  chunk: false,
  /** @type {{item: string, q: number, fim: number} | null} */
  drops: null,
  /** @type {Array<{jogador: Player, ordem: Record<string, any>, responder: (estado: string, extra?: unknown) => void}>} */
  jaulas: [],
  /** @type {Jaula | null} */
  jaula: null,
};

// --- the player --------------------------------------------------------------------------------

/** @param {Player} p */
function vidaDe(p) {
  try {
    const h = /** @type {any} */ (p.getComponent("minecraft:health"));
    if (h && typeof h.currentValue === "number") return h.currentValue;
  } catch (e) {
    // unreadable: counted as full health
  }
  return 20;
}

/** @param {any} origem */
function jogadorDaOrdem(origem) {
  if (origem && origem.typeId === "minecraft:player") return /** @type {Player} */ (origem);
  const todos = world.getAllPlayers();
  return todos.length > 0 ? todos[0] : undefined;
}

/**
 * @param {Player} p
 * @param {string} nome
 */
function espacoDe(p, nome) {
  const slot = /** @type {any} */ (EquipmentSlot)[ESPACOS[nome]];
  const eq = /** @type {any} */ (p.getComponent("minecraft:equippable"));
  return { slot, eq };
}

/**
 * The item types the player carries: inventory and the six equipment slots.
 * @param {Player} p
 */
function itensDe(p) {
  /** @type {Set<string>} */
  const tipos = new Set();
  try {
    const inv = /** @type {any} */ (p.getComponent("minecraft:inventory"));
    const c = inv && inv.container;
    if (c) {
      for (let i = 0; i < c.size; i++) {
        const it = c.getItem(i);
        if (it) tipos.add(it.typeId);
      }
    }
  } catch (e) {
    // an unreadable inventory holds nothing we can test
  }
  for (const nome of Object.keys(ESPACOS)) {
    try {
      const { slot, eq } = espacoDe(p, nome);
      const it = eq && eq.getEquipment(slot);
      if (it) tipos.add(it.typeId);
    } catch (e) {
      // as above
    }
  }
  return tipos;
}

/**
 * @param {Record<string, any>} ordem
 * @param {Player} p
 */
function condicoesOk(ordem, p) {
  const w = ordem.w;
  if (!w || typeof w !== "object" || Array.isArray(w)) return true;
  if (!condicoesSimplesOk(w, { vida: vidaDe(p), dimensao: p.dimension.id })) return false;
  if (w.sv && typeof w.sv === "string" && w.sv in ESPACOS) {
    try {
      const { slot, eq } = espacoDe(p, w.sv);
      if (eq && eq.getEquipment(slot)) return false;
    } catch (e) {
      // unreadable equipment lets the condition hold
    }
  }
  if (w.si && Array.isArray(w.si) && w.si.length > 0) {
    const tem = itensDe(p);
    for (const x of w.si) {
      const id = idMinecraft(String(x));
      if (id && tem.has(id)) return false;
    }
  }
  return true;
}

// --- replies -----------------------------------------------------------------------------------

/**
 * @param {Player | undefined} p
 * @param {string} id
 * @param {string} estadoResposta
 * @param {unknown} extra
 * @param {unknown} [canais]
 */
function responder(p, id, estadoResposta, extra, canais) {
  if (!p) return;
  const letras = canaisDe(canais);
  const linha = linhaChat(id, estadoResposta, extra);
  if (letras.includes("t")) {
    try {
      const tag = nomeTag(id, estadoResposta, extra);
      p.addTag(tag);
      system.runTimeout(() => {
        try {
          if (p.isValid) p.removeTag(tag);
        } catch (e) {
          // gone: nothing to clean
        }
      }, 600);
    } catch (e) {
      // each channel on its own
    }
  }
  if (letras.includes("s")) {
    try {
      p.dimension.runCommand(`say ${linha}`);
    } catch (e) {
      // each channel on its own
    }
  }
  if (letras.includes("m")) {
    try {
      p.sendMessage(`§8${linha}`);
    } catch (e) {
      // each channel on its own
    }
  }
  if (letras.includes("r")) {
    try {
      p.runCommand(`tellraw @s ${JSON.stringify({ rawtext: [{ text: `§8${linha}` }] })}`);
    } catch (e) {
      // each channel on its own
    }
  }
}

// --- short operations --------------------------------------------------------------------------

/** @typedef {(estado: string, extra?: unknown) => void} Resposta */

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opEstado(p, o, r) {
  const l = p.location;
  r("ok", extraDe([["vida", Math.round(vidaDe(p))], ["dim", semMinecraft(p.dimension.id)],
    ["x", Math.floor(l.x)], ["y", Math.floor(l.y)], ["z", Math.floor(l.z)]]));
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opTnt(p, o, r) {
  const plano = planoTnt(o);
  const dim = p.dimension;
  const l = p.location;
  const base = { x: l.x, y: l.y, z: l.z };
  const geracao = estado.geracao;
  system.runTimeout(() => {
    if (estado.geracao !== geracao) return;
    system.runJob((function* () {
      let n = 0;
      for (let k = 0; k < plano.q; k++) {
        try {
          dim.spawnEntity("minecraft:tnt", posicaoTnt(plano, base, k));
          n++;
        } catch (e) {
          // a failed spawn is skipped
        }
        if (k % 5 === 4) yield;
      }
      r(n === plano.q ? "ok" : "erro", extraDe([["n", n], ["fuse", plano.fuse]]));
    })());
  }, plano.espera);
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opItem(p, o, r) {
  const id = idMinecraft(o.it);
  if (!id) return r("erro", "item_invalido");
  /** @type {ItemStack} */
  let pilha;
  try {
    pilha = new ItemStack(id, inteiro(o.q, 1, 1, 64));
  } catch (e) {
    return r("erro", "item_desconhecido");
  }
  let enc = 0;
  let falhou = 0;
  if (o.en && typeof o.en === "object" && !Array.isArray(o.en)) {
    for (const [nome, nivel] of Object.entries(o.en)) {
      try {
        const tipo = EnchantmentTypes.get(semMinecraft(String(nome)));
        const encantavel = /** @type {any} */ (pilha.getComponent("minecraft:enchantable"));
        if (!tipo || !encantavel) {
          falhou++;
          continue;
        }
        const maximo = typeof tipo.maxLevel === "number" && tipo.maxLevel > 0 ? tipo.maxLevel : 255;
        encantavel.addEnchantment({ type: tipo, level: inteiro(nivel, 1, 1, maximo) });
        enc++;
      } catch (e) {
        falhou++;
      }
    }
  }
  if (typeof o.nm === "string" && o.nm !== "") {
    try {
      pilha.nameTag = o.nm.slice(0, 60);
    } catch (e) {
      // the name is a courtesy
    }
  }
  try {
    const dr = deslocamentos(o.dr, 32);
    const l = p.location;
    if (dr) {
      p.dimension.spawnItem(pilha, { x: l.x + dr[0], y: l.y + dr[1], z: l.z + dr[2] });
    } else if (typeof o.sl === "string" && o.sl in ESPACOS) {
      const { slot, eq } = espacoDe(p, o.sl);
      eq.setEquipment(slot, pilha);
    } else {
      const inv = /** @type {any} */ (p.getComponent("minecraft:inventory"));
      const sobra = inv.container.addItem(pilha);
      if (sobra) p.dimension.spawnItem(sobra, l);
    }
  } catch (e) {
    return r("erro", "nao_equipou");
  }
  r("ok", extraDe([["enc", enc], ["falhou", falhou]]));
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opEfeito(p, o, r) {
  const id = idMinecraft(o.e);
  if (!id) return r("erro", "efeito_invalido");
  try {
    p.addEffect(semMinecraft(id), inteiro(o.s, 10, 1, 100000) * 20, {
      amplifier: inteiro(o.n, 0, 0, 255), showParticles: true,
    });
  } catch (e) {
    return r("erro", "efeito_desconhecido");
  }
  r("ok");
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opCmd(p, o, r) {
  const c = o.c;
  if (typeof c !== "string" || c === "" || c.toLowerCase().includes("scriptevent")) return r("erro", "comando_invalido");
  try {
    const res = p.runCommand(c);
    const n = res && typeof res.successCount === "number" ? res.successCount : 0;
    r(n > 0 ? "ok" : "erro", extraDe([["n", n]]));
  } catch (e) {
    r("erro", "falhou");
  }
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opExplodir(p, o, r) {
  const d = deslocamentos(o.o, 32) || [0, 0, 0];
  const l = p.location;
  try {
    const ok = p.dimension.createExplosion({ x: l.x + d[0], y: l.y + d[1], z: l.z + d[2] }, inteiro(o.r, 3, 1, 12), {
      breaksBlocks: true, causesFire: false,
    });
    if (ok === false) return r("erro", "nao_explodiu");
  } catch (e) {
    return r("erro", "nao_explodiu");
  }
  r("ok");
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opParar(p, o, r) {
  estado.geracao++;
  estado.drops = null;
  estado.chunk = false;
  r("ok");
}

// --- box changes -------------------------------------------------------------------------------

/**
 * Changes a box over many ticks, top layer first.
 * @param {Dimension} dim
 * @param {{x1: number, x2: number, y1: number, y2: number, z1: number, z2: number}} c
 * @param {string} alvo
 * @param {(b: Block, pos: Vector3) => "trocar" | "esvaziar" | "deixar"} teste
 * @param {(fim: {blocos: number, vistos: number, ms: number, ticks: number, cortado: boolean}) => void} acabar
 */
function trocarCaixa(dim, c, alvo, teste, acabar) {
  const geracao = estado.geracao;
  let vistos = 0;
  let blocos = 0;
  const t0 = Date.now();
  const tick0 = system.currentTick;
  const fim = (/** @type {boolean} */ cortado) =>
    acabar({ blocos, vistos, ms: Date.now() - t0, ticks: system.currentTick - tick0, cortado });
  system.runJob((function* () {
    try {
      for (let y = c.y2; y >= c.y1; y--) {
        for (let x = c.x1; x <= c.x2; x++) {
          for (let z = c.z1; z <= c.z2; z++) {
            if (estado.geracao !== geracao) return fim(true);
            const pos = { x, y, z };
            /** @type {Block | undefined} */
            let b;
            try {
              b = dim.getBlock(pos);
            } catch (e) {
              b = undefined;
            }
            vistos++;
            if (b && b.typeId !== alvo) {
              const o = teste(b, pos);
              try {
                if (o === "trocar") {
                  b.setType(alvo);
                  blocos++;
                } else if (o === "esvaziar") {
                  b.setType("minecraft:air");
                }
              } catch (e) {
                // a block that cannot change is not counted
              }
            }
            yield;
          }
        }
      }
    } catch (e) {
      return fim(true);
    }
    fim(false);
  })());
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opChunk(p, o, r) {
  const alvo = idMinecraft(o.b);
  if (!alvo) return r("erro", "bloco_invalido");
  if (estado.chunk) return r("erro", "ocupado");
  const dim = p.dimension;
  const col = colunasChunk(o, p.location);
  const alt = alturaChunk(p.location.y, dim.heightRange, o);
  const trocaveis = liquidosTrocaveis(o.f);
  const comAr = !!o.ia;
  estado.chunk = true;
  trocarCaixa(dim, { ...col, ...alt }, alvo,
    (b) => (trocaNoChunk(b.typeId, b.isLiquid, trocaveis, comAr) ? "trocar" : "deixar"),
    (fim) => {
      estado.chunk = false;
      r(fim.cortado ? "erro" : "ok",
        extraDe([["blocos", fim.blocos], ["vistos", fim.vistos], ["ms", fim.ms], ["ticks", fim.ticks]]));
    });
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opFillc(p, o, r) {
  const alvo = idMinecraft(o.b);
  if (!alvo) return r("erro", "bloco_invalido");
  const dim = p.dimension;
  const { cx, cz } = chunkDe(p.location.x, p.location.z);
  const caixa = caixaFillc(o.a, !!o.ya, { x: cx * 16, z: cz * 16 }, p.location.y, dim.heightRange);
  if (!caixa) return r("erro", "fora_do_mundo");
  const filtro = o.f !== undefined ? idMinecraft(o.f) : null;
  const modo = typeof o.m === "string" ? o.m : "replace";
  trocarCaixa(dim, caixa, alvo, (b, pos) => passoFillc(b.typeId, pos, caixa, alvo, filtro, modo),
    (fim) => r("ok", extraDe([["blocos", fim.blocos], ["ms", fim.ms]])));
}

/**
 * A fill that the game's own command would run over bedrock and the End portal: changed block by
 * block here, where they stay.
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opFill(p, o, r) {
  const alvo = idMinecraft(o.b);
  if (!alvo) return r("erro", "bloco_invalido");
  const dim = p.dimension;
  const caixa = caixaFill(o.a, o.r, p.location, dim.heightRange);
  if (!caixa) return r("erro", "fora_do_mundo");
  const modo = typeof o.m === "string" ? o.m : "replace";
  trocarCaixa(dim, caixa, alvo, (b, pos) => passoFillc(b.typeId, pos, caixa, alvo, null, modo),
    (fim) => r("ok", extraDe([["blocos", fim.blocos], ["ms", fim.ms]])));
}

// --- drops window ------------------------------------------------------------------------------

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opDrops(p, o, r) {
  const item = idMinecraft(o.it);
  if (!item) return r("erro", "item_invalido");
  try {
    new ItemStack(item, 1);
  } catch (e) {
    return r("erro", "item_desconhecido");
  }
  estado.drops = { item, q: inteiro(o.q, 1, 1, 64), fim: Date.now() + inteiro(o.s, 10, 1, 3600) * 1000 };
  r("ok");
}

world.beforeEvents.playerBreakBlock.subscribe((ev) => {
  if (estado.drops && Date.now() > estado.drops.fim) estado.drops = null;
  const b = ev.block;
  const j = estado.jaula;
  if (j && dentroDaJaula(b.location, b.dimension.id, j)) {
    ev.cancel = true;
    return;
  }
  const drops = estado.drops;
  if (!drops || protegidos.has(b.typeId)) return;
  ev.cancel = true;
  const dim = b.dimension;
  const l = b.location;
  system.run(() => {
    try {
      const alvo = dim.getBlock(l);
      if (alvo) alvo.setType("minecraft:air");
      dim.spawnItem(new ItemStack(drops.item, drops.q), { x: l.x + 0.5, y: l.y + 0.3, z: l.z + 0.5 });
    } catch (e) {
      // the drop is a courtesy
    }
  });
});

// --- the cage ----------------------------------------------------------------------------------

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opJaula(p, o, r) {
  estado.jaulas.push({ jogador: p, ordem: o, responder: r });
  if (!estado.jaula) proximaJaula();
}

/**
 * Puts the noted blocks back where the cage's blocks (or air) still stand.
 * @param {Dimension} dim
 * @param {{x: number, y: number, z: number}} centro
 * @param {Array<{dx: number, dy: number, dz: number, tipo: string}>} notados
 */
function desmontar(dim, centro, notados) {
  for (const n of notados) {
    try {
      const b = dim.getBlock({ x: centro.x + n.dx, y: centro.y + n.dy, z: centro.z + n.dz });
      if (b && (b.typeId === "minecraft:bedrock" || b.typeId === "minecraft:iron_bars" || AR.includes(b.typeId))) {
        b.setType(n.tipo);
      }
    } catch (e) {
      // a block the world no longer lets us touch stays
    }
  }
}

function proximaJaula() {
  while (estado.jaulas.length > 0) {
    const vez = /** @type {any} */ (estado.jaulas.shift());
    /** @type {Player} */
    const p = vez.jogador;
    if (!p.isValid) continue;
    const o = vez.ordem;
    /** @type {Resposta} */
    const r = vez.responder;
    const segundos = inteiro(o.s, 30, 1, 1800);
    const dim = p.dimension;
    const l = p.location;
    const volta = { x: l.x, y: l.y, z: l.z };
    const centro = { x: Math.floor(l.x), y: pisoJaula(dim.id, l.y, dim.heightRange), z: Math.floor(l.z) };
    /** @type {Array<{dx: number, dy: number, dz: number, tipo: string}>} */
    const notados = [];
    let montou = true;
    for (const b of blocosJaula()) {
      try {
        const bloco = dim.getBlock({ x: centro.x + b.dx, y: centro.y + b.dy, z: centro.z + b.dz });
        if (!bloco) {
          montou = false;
          break;
        }
        const antes = bloco.typeId;
        bloco.setType(b.tipo);
        notados.push({ dx: b.dx, dy: b.dy, dz: b.dz, tipo: antes });
      } catch (e) {
        montou = false;
        break;
      }
    }
    if (!montou) {
      // Half a cage in the sky helps nobody: what was changed goes back first.
      desmontar(dim, centro, notados);
      r("erro", "nao_montou");
      continue;
    }
    /** @type {Jaula} */
    const jaula = { dim: dim.id, x: centro.x, y: centro.y, z: centro.z, jogador: p, notados };
    estado.jaula = jaula;
    const meio = { x: centro.x + 0.5, y: centro.y + 1, z: centro.z + 0.5 };
    try {
      p.teleport(meio, { dimension: dim });
    } catch (e) {
      // the countdown puts him back
    }
    const textos = textosJaula(o.q, o.p, segundos);
    try {
      p.onScreenDisplay.setTitle(textos.titulo, {
        subtitle: textos.subtitulo, fadeInDuration: 5, stayDuration: 50, fadeOutDuration: 10,
      });
      p.sendMessage(textos.chat);
    } catch (e) {
      // the texts are a courtesy
    }
    r("ok", extraDe([["s", segundos]]));
    contarJaula(jaula, segundos, textos.subtitulo, volta, dim, meio);
    return;
  }
}

/**
 * @param {Jaula} jaula
 * @param {number} segundos
 * @param {string} subtitulo
 * @param {Vector3} volta
 * @param {Dimension} dim
 * @param {Vector3} meio
 */
function contarJaula(jaula, segundos, subtitulo, volta, dim, meio) {
  let resta = segundos;
  const p = jaula.jogador;
  const relogio = system.runInterval(() => {
    resta--;
    if (estado.jaula !== jaula || !p.isValid) {
      system.clearRun(relogio);
      // The player left: the cage comes down and the next one may stand.
      if (estado.jaula === jaula) {
        estado.jaula = null;
        desmontar(dim, jaula, jaula.notados);
        proximaJaula();
      }
      return;
    }
    if (resta <= 0) {
      system.clearRun(relogio);
      soltar(jaula, volta, dim);
      return;
    }
    try {
      p.onScreenDisplay.setTitle(tituloContagem(resta), {
        subtitle: subtitulo, fadeInDuration: 0, stayDuration: 30, fadeOutDuration: 5,
      });
      if (resta <= 10) p.runCommand(`playsound note.pling @s ~ ~ ~ 1 ${resta <= 3 ? 2 : 1.5}`);
    } catch (e) {
      // ignored
    }
    try {
      for (const tipo of PERIGOS_JAULA) {
        for (const e of dim.getEntities({ type: tipo, location: { x: jaula.x + 0.5, y: jaula.y + 2, z: jaula.z + 0.5 }, maxDistance: 8 })) {
          e.remove();
        }
      }
    } catch (e) {
      // ignored
    }
    try {
      for (const b of blocosJaula()) {
        if (b.tipo !== "minecraft:iron_bars") continue;
        const bloco = dim.getBlock({ x: jaula.x + b.dx, y: jaula.y + b.dy, z: jaula.z + b.dz });
        if (bloco && AR.includes(bloco.typeId)) bloco.setType("minecraft:iron_bars");
      }
    } catch (e) {
      // ignored
    }
    try {
      if (foraDaJaula(p.location, p.dimension.id, jaula)) p.teleport(meio, { dimension: dim });
    } catch (e) {
      // ignored
    }
  }, 20);
}

/**
 * @param {Jaula} jaula
 * @param {Vector3} volta
 * @param {Dimension} dim
 */
function soltar(jaula, volta, dim) {
  const p = jaula.jogador;
  try {
    if (p.isValid) p.teleport(volta, { dimension: dim });
  } catch (e) {
    // ignored
  }
  system.runTimeout(() => {
    desmontar(dim, jaula, jaula.notados);
    if (estado.jaula === jaula) estado.jaula = null;
    proximaJaula();
  }, 10);
}

// --- random teleport ---------------------------------------------------------------------------

/**
 * @param {Player} p
 * @param {Dimension} dim
 * @param {Vector3} alvo
 */
function segurar(p, dim, alvo) {
  try {
    p.addEffect("slow_falling", 400, { amplifier: 0, showParticles: false });
    p.addEffect("resistance", 400, { amplifier: 4, showParticles: false });
    p.teleport(alvo, { dimension: dim });
  } catch (e) {
    // ignored
  }
}

/**
 * @param {Player} p
 * @param {Record<string, any>} o
 * @param {Resposta} r
 */
function opTpal(p, o, r) {
  const l = p.location;
  const volta = { x: l.x, y: l.y, z: l.z };
  const dimVolta = p.dimension;
  let dim = p.dimension;
  if (typeof o.dm === "string") {
    try {
      dim = world.getDimension(o.dm);
    } catch (e) {
      dim = p.dimension;
    }
  }
  const faixa = dim.heightRange;
  const teto = tetoTpal(o, faixa);
  const alturaSegura = Math.min(teto - 2, faixa.max - 2);
  let ponto = pontoAleatorio(o, Math.random(), Math.random());
  let passes = 0;
  let tentativas = 0;
  segurar(p, dim, { x: ponto.x + 0.5, y: alturaSegura, z: ponto.z + 0.5 });
  const busca = system.runInterval(() => {
    if (!p.isValid) {
      system.clearRun(busca);
      return;
    }
    passes++;
    const achado = lugarDePe((y) => {
      try {
        const b = dim.getBlock({ x: ponto.x, y, z: ponto.z });
        return b ? b.typeId : undefined;
      } catch (e) {
        return undefined;
      }
    }, teto, faixa.min);
    if (achado.estado === "carregando" && passes < 40) {
      if (passes % 4 === 0) segurar(p, dim, { x: ponto.x + 0.5, y: alturaSegura, z: ponto.z + 0.5 });
      return;
    }
    if (achado.estado !== "ok") {
      tentativas++;
      if (tentativas >= 6) {
        system.clearRun(busca);
        try {
          p.teleport(volta, { dimension: dimVolta });
          p.removeEffect("slow_falling");
        } catch (e) {
          // ignored
        }
        r("erro", "sem_lugar_seguro");
        return;
      }
      ponto = pontoAleatorio(o, Math.random(), Math.random());
      passes = 0;
      segurar(p, dim, { x: ponto.x + 0.5, y: alturaSegura, z: ponto.z + 0.5 });
      return;
    }
    system.clearRun(busca);
    try {
      p.teleport({ x: ponto.x + 0.5, y: achado.y, z: ponto.z + 0.5 }, { dimension: dim });
      p.removeEffect("slow_falling");
    } catch (e) {
      // ignored
    }
    r("ok", extraDe([["x", ponto.x], ["y", achado.y], ["z", ponto.z]]));
  }, 10);
}

// --- intake ------------------------------------------------------------------------------------

/** @type {Record<string, (p: Player, o: Record<string, any>, r: Resposta) => void>} */
const OPERACOES = {
  ping: (p, o, r) => r("ok", `v=${VERSAO_ADDON.replace(/\./g, "_")}`),
  tnt: opTnt,
  item: opItem,
  estado: opEstado,
  chunk: opChunk,
  efeito: opEfeito,
  cmd: opCmd,
  fillc: opFillc,
  jaula: opJaula,
  drops: opDrops,
  parar: opParar,
  explodir: opExplodir,
  tpal: opTpal,
  fill: opFill,
};

/**
 * One order from a script event.
 * @param {string} id
 * @param {string} mensagem
 * @param {any} origem
 */
export function receber(id, mensagem, origem) {
  const lida = lerOrdem(id, mensagem);
  const p = jogadorDaOrdem(origem);
  if (!lida.ok) {
    if (lida.id !== undefined) responder(p, lida.id, "nao_suportado", lida.op);
    return;
  }
  const o = lida.ordem;
  const canais = lida.op === "cmd" ? undefined : o.c;
  if (feitos.tem(o.i)) return responder(p, o.i, "ok", "repetida", canais);
  feitos.marcar(o.i);
  if (!p) return;
  if (!condicoesOk(o, p)) return responder(p, o.i, "ok", "pulado", canais);
  /** @type {Resposta} */
  const r = (e, extra) => responder(p, o.i, e, extra, canais);
  try {
    OPERACOES[lida.op](p, o, r);
  } catch (e) {
    r("erro", "falhou");
  }
}

system.afterEvents.scriptEventReceive.subscribe((ev) => receber(ev.id, ev.message, ev.sourceEntity), {
  namespaces: ["vantiro"],
});

world.afterEvents.entityDie.subscribe((ev) => {
  const morto = /** @type {Player} */ (ev.deadEntity);
  const causa = ev.damageSource && ev.damageSource.cause ? String(ev.damageSource.cause) : "desconhecida";
  responder(morto, "morte", "evento", extraDe([["causa", causa]]), "t");
}, { entityTypes: ["minecraft:player"] });

world.afterEvents.playerSpawn.subscribe((ev) => {
  if (!ev.initialSpawn) return;
  try {
    ev.player.sendMessage(`§d§lVantiro§r §7Bedrock §8(${VERSAO_ADDON}, em desenvolvimento)§r §7— ligado.`);
  } catch (e) {
    // ignored
  }
});

system.runInterval(() => {
  try {
    const placar = world.scoreboard.getObjective(VIDA) || world.scoreboard.addObjective(VIDA, "Vantiro");
    for (const p of world.getAllPlayers()) {
      try {
        placar.setScore(p, Math.max(0, Math.round(vidaDe(p))));
      } catch (e) {
        // one player's score
      }
    }
  } catch (e) {
    // the objective comes back next time
  }
}, 10);
