// The Vantiro order protocol and the add-on's pure rules: reading an order, remembering ids,
// writing replies, lenient numbers and ids, and the plans of the longer operations (TNT, boxes,
// cage, random teleport). Nothing here touches the game, so it runs the same outside it.

export const VERSAO_ADDON = "0.4.0";
export const PREFIXO = "vantiro:";
export const OPS = [
  "ping", "tnt", "item", "estado", "chunk", "efeito", "cmd",
  "fillc", "jaula", "drops", "parar", "explodir", "tpal", "fill",
];
export const CANAIS_PADRAO = "t";
export const MAX_LEMBRAR = 300;
export const FUSE_PADRAO_BEDROCK = 80;
export const BLOCOS_PROTEGIDOS = [
  "minecraft:bedrock", "minecraft:end_portal_frame", "minecraft:end_portal",
  "minecraft:end_gateway", "minecraft:portal",
];
/** @type {Record<string, string>} slot name -> the game's equipment slot */
export const ESPACOS = {
  cabeca: "Head", peito: "Chest", pernas: "Legs", pes: "Feet", mao: "Mainhand", mao2: "Offhand",
};
export const AGUA = ["minecraft:water", "minecraft:flowing_water"];
export const LAVA = ["minecraft:lava", "minecraft:flowing_lava"];
export const AR = ["minecraft:air", "minecraft:cave_air", "minecraft:void_air"];
export const MAX_FILLC = 400000;

const RE_ID = /^[A-Za-z0-9]{1,12}$/;
const RE_ID_MC = /^[a-z0-9_:.\-]{1,64}$/;

/**
 * @typedef {{ok: true, op: string, ordem: Record<string, any>}} OrdemLida
 * @typedef {{ok: false, erro: string, id?: string, op?: string}} OrdemRecusada
 */

/**
 * Reads one script event into an order; never throws.
 * @param {unknown} idEvento the script event's id ("vantiro:<op>")
 * @param {unknown} mensagem its message (the order's JSON)
 * @returns {OrdemLida | OrdemRecusada}
 */
export function lerOrdem(idEvento, mensagem) {
  if (typeof idEvento !== "string" || !idEvento.startsWith(PREFIXO)) return { ok: false, erro: "fora_do_vantiro" };
  const op = idEvento.slice(PREFIXO.length);
  /** @type {any} */
  let ordem = {};
  if (typeof mensagem === "string" && mensagem.trim() !== "") {
    try {
      ordem = JSON.parse(mensagem);
    } catch (e) {
      return { ok: false, erro: "json_invalido" };
    }
  }
  if (ordem === null || typeof ordem !== "object" || Array.isArray(ordem)) return { ok: false, erro: "json_invalido" };
  const id = typeof ordem.i === "string" ? ordem.i : "";
  if (!RE_ID.test(id)) return { ok: false, erro: "id_invalido" };
  if (!OPS.includes(op)) return { ok: false, erro: "nao_suportado", id, op };
  return { ok: true, op, ordem };
}

/** The ids of the last `capacidade` orders carried out. */
export class Lembranca {
  /** @param {number} capacidade */
  constructor(capacidade = MAX_LEMBRAR) {
    this.capacidade = capacidade;
    /** @type {Set<string>} */
    this.ids = new Set();
    /** @type {string[]} */
    this.fila = [];
  }
  /** @param {string} id */
  tem(id) {
    return this.ids.has(id);
  }
  /** @param {string} id */
  marcar(id) {
    if (this.ids.has(id)) return;
    this.ids.add(id);
    this.fila.push(id);
    while (this.fila.length > this.capacidade) {
      const velho = /** @type {string} */ (this.fila.shift());
      this.ids.delete(velho);
    }
  }
}

/**
 * The extra as it may go into a tag or a chat line.
 * @param {unknown} extra
 */
export function limparExtra(extra) {
  if (extra === undefined || extra === null) return "";
  return String(extra).replace(/[^A-Za-z0-9_,=\-]/g, "_").slice(0, 80);
}

/**
 * "k=v,k=v" from pairs in their order.
 * @param {Array<[string, unknown]>} pares
 */
export function extraDe(pares) {
  return pares.map(([k, v]) => `${k}=${v}`).join(",");
}

/**
 * @param {string} id
 * @param {string} estado
 * @param {unknown} extra
 */
export function linhaChat(id, estado, extra) {
  const e = limparExtra(extra);
  return `VZO ${id} ${estado}` + (e ? ` ${e}` : "");
}

/**
 * @param {string} id
 * @param {string} estado
 * @param {unknown} extra
 */
export function nomeTag(id, estado, extra) {
  const e = limparExtra(extra);
  return `vzo.${id}.${estado}` + (e ? `.${e}` : "");
}

/**
 * The reply channels of an order: its letters, or "t".
 * @param {unknown} c
 */
export function canaisDe(c) {
  return typeof c === "string" && c !== "" ? c : CANAIS_PADRAO;
}

/**
 * A number as JavaScript's Number() reads it (null, false, "" give 0; objects and missing give NaN).
 * @param {unknown} v
 */
function numero(v) {
  if (v === undefined) return NaN;
  if (v !== null && typeof v === "object") return NaN;
  return Number(v);
}

/**
 * Lenient whole number: rounded down, `padrao` when not finite, then clamped.
 * @param {unknown} v
 * @param {number} padrao
 * @param {number} min
 * @param {number} max
 */
export function inteiro(v, padrao, min, max) {
  let n = Math.floor(numero(v));
  if (!Number.isFinite(n)) n = padrao;
  return Math.min(max, Math.max(min, n));
}

/**
 * An offset entry: a number clamped, 0 when it is not one.
 * @param {unknown} v
 * @param {number} limite
 */
function deslocamento(v, limite) {
  const n = numero(v);
  if (!Number.isFinite(n)) return 0;
  return Math.min(limite, Math.max(-limite, n));
}

/**
 * Three offsets, or null when `o` is not an array of three.
 * @param {unknown} o
 * @param {number} limite
 * @returns {[number, number, number] | null}
 */
export function deslocamentos(o, limite) {
  if (!Array.isArray(o) || o.length !== 3) return null;
  return [deslocamento(o[0], limite), deslocamento(o[1], limite), deslocamento(o[2], limite)];
}

/**
 * A block, item or effect id in the game's form, or null.
 * @param {unknown} s
 */
export function idMinecraft(s) {
  if (typeof s !== "string" || !RE_ID_MC.test(s)) return null;
  return s.includes(":") ? s : `minecraft:${s}`;
}

/**
 * @param {string} id
 */
export function semMinecraft(id) {
  return id.startsWith("minecraft:") ? id.slice(10) : id;
}

/**
 * The dimension condition `d` against the player's dimension id.
 * @param {unknown} d
 * @param {string} dimensao
 * @returns {boolean}
 */
export function dimensaoOk(d, dimensao) {
  const dim = dimensao.replace("minecraft:", "");
  if (Array.isArray(d)) return d.every((x) => dimensaoOk(x, dimensao));
  if (typeof d !== "string") return true;
  if (d.startsWith("!")) return d.replace("!", "") !== dim;
  return d === dim;
}

/**
 * The conditions `w` that need no game reading: life and dimension (slots and items are checked
 * by the caller, who reads the player).
 * @param {unknown} w
 * @param {{vida: number, dimensao: string}} jogador
 */
export function condicoesSimplesOk(w, jogador) {
  if (!w || typeof w !== "object" || Array.isArray(w)) return true;
  const c = /** @type {Record<string, unknown>} */ (w);
  if (c.v && jogador.vida <= 0) return false;
  if (c.d && !dimensaoOk(c.d, jogador.dimensao)) return false;
  return true;
}

/**
 * The TNT plan of an order.
 * @param {Record<string, any>} o
 */
export function planoTnt(o) {
  const q = inteiro(o.q, 1, 1, 200);
  const f = inteiro(o.f, 80, 0, 1200);
  const offsets = deslocamentos(o.o, 64);
  const a = inteiro(o.a, 3, -10, 40);
  const d = inteiro(o.d, 3, 0, 16);
  return {
    q, f, a, d, offsets,
    espera: Math.max(0, f - FUSE_PADRAO_BEDROCK),
    fuse: Math.max(f, FUSE_PADRAO_BEDROCK),
  };
}

/**
 * Where the k-th TNT of the plan goes.
 * @param {ReturnType<typeof planoTnt>} plano
 * @param {{x: number, y: number, z: number}} base
 * @param {number} k
 */
export function posicaoTnt(plano, base, k) {
  if (plano.offsets) return { x: base.x + plano.offsets[0], y: base.y + plano.offsets[1], z: base.z + plano.offsets[2] };
  const angulo = (k / plano.q) * 2 * Math.PI;
  return { x: base.x + Math.cos(angulo) * plano.d, y: base.y + plano.a, z: base.z + Math.sin(angulo) * plano.d };
}

/**
 * @param {number} x
 * @param {number} z
 */
export function chunkDe(x, z) {
  return { cx: Math.floor(x / 16), cz: Math.floor(z / 16) };
}

/**
 * The columns of a chunk order: the 16 x 16 around the player ("x") or his chunk.
 * @param {Record<string, any>} o
 * @param {{x: number, z: number}} pos
 */
export function colunasChunk(o, pos) {
  const bx = Math.floor(pos.x);
  const bz = Math.floor(pos.z);
  if (o.ar === "x") return { x1: bx - 8, x2: bx + 7, z1: bz - 8, z2: bz + 7 };
  const { cx, cz } = chunkDe(pos.x, pos.z);
  return { x1: cx * 16, x2: cx * 16 + 15, z1: cz * 16, z2: cz * 16 + 15 };
}

/**
 * The heights of a chunk order.
 * @param {number} pes the feet height
 * @param {{min: number, max: number}} faixa the dimension's range (max: one above the top block)
 * @param {Record<string, any>} o
 */
export function alturaChunk(pes, faixa, o) {
  const y = Math.floor(pes);
  let y1 = faixa.min;
  let y2 = faixa.max - 1;
  if ("ac" in o) y2 = Math.min(y2, y + inteiro(o.ac, 15, 0, 1000));
  if ("ab" in o) y1 = Math.max(y1, y - inteiro(o.ab, 24, 0, 100000));
  return { y1, y2 };
}

/**
 * The liquids a chunk order may replace.
 * @param {unknown} f
 */
export function liquidosTrocaveis(f) {
  /** @type {Set<string>} */
  const r = new Set();
  if (!Array.isArray(f)) return r;
  for (const e of f) {
    const nome = String(e).replace("minecraft:", "");
    if (nome === "water") AGUA.forEach((x) => r.add(x));
    if (nome === "lava") LAVA.forEach((x) => r.add(x));
  }
  return r;
}

/**
 * Whether a chunk order changes a block.
 * @param {string} tipo
 * @param {boolean} liquido
 * @param {Set<string>} trocaveis
 * @param {boolean} comAr
 */
export function trocaNoChunk(tipo, liquido, trocaveis, comAr) {
  if (BLOCOS_PROTEGIDOS.includes(tipo)) return false;
  if (AR.includes(tipo)) return comAr;
  if (liquido) return trocaveis.has(tipo) || comAr;
  return true;
}

/**
 * The box of a fillc order, or null when it is malformed, outside the heights or too big.
 * @param {unknown} a
 * @param {boolean} absoluto
 * @param {{x: number, z: number}} canto the north-west corner of the player's chunk
 * @param {number} pes the feet height
 * @param {{min: number, max: number}} faixa
 */
export function caixaFillc(a, absoluto, canto, pes, faixa) {
  if (!Array.isArray(a) || a.length !== 6) return null;
  const v = a.map((x) => (typeof x === "number" ? x : NaN));
  if (!v.every((x) => Number.isFinite(x))) return null;
  const r = v.map((x) => Math.round(x));
  const base = absoluto ? 0 : Math.floor(pes);
  const caixa = {
    x1: canto.x + Math.min(r[0], r[3]), x2: canto.x + Math.max(r[0], r[3]),
    y1: Math.max(faixa.min, base + Math.min(r[1], r[4])), y2: Math.min(faixa.max - 1, base + Math.max(r[1], r[4])),
    z1: canto.z + Math.min(r[2], r[5]), z2: canto.z + Math.max(r[2], r[5]),
  };
  if (caixa.y2 < caixa.y1) return null;
  const n = (caixa.x2 - caixa.x1 + 1) * (caixa.y2 - caixa.y1 + 1) * (caixa.z2 - caixa.z1 + 1);
  if (n > MAX_FILLC) return null;
  return caixa;
}

/**
 * The box of a fill order at the player's place, or null when it is malformed, outside the heights
 * or too big. Each of the six numbers is a block position as it is (its flag 0) or counted from
 * the player's position (its flag 1), as the game reads "~": the sum rounded down.
 * @param {unknown} a
 * @param {unknown} r
 * @param {{x: number, y: number, z: number}} pos the player's position
 * @param {{min: number, max: number}} faixa
 */
export function caixaFill(a, r, pos, faixa) {
  if (!Array.isArray(a) || a.length !== 6 || !Array.isArray(r) || r.length !== 6) return null;
  const v = a.map((x) => (typeof x === "number" ? x : NaN));
  if (!v.every((x) => Number.isFinite(x)) || !r.every((x) => x === 0 || x === 1)) return null;
  const base = [pos.x, pos.y, pos.z, pos.x, pos.y, pos.z];
  const c = v.map((x, i) => Math.floor((r[i] ? base[i] : 0) + x));
  const caixa = {
    x1: Math.min(c[0], c[3]), x2: Math.max(c[0], c[3]),
    y1: Math.max(faixa.min, Math.min(c[1], c[4])), y2: Math.min(faixa.max - 1, Math.max(c[1], c[4])),
    z1: Math.min(c[2], c[5]), z2: Math.max(c[2], c[5]),
  };
  if (caixa.y2 < caixa.y1) return null;
  const n = (caixa.x2 - caixa.x1 + 1) * (caixa.y2 - caixa.y1 + 1) * (caixa.z2 - caixa.z1 + 1);
  if (!(n <= MAX_FILLC)) return null;
  return caixa;
}

/**
 * What a fillc or fill order does at one position: change it to the target, set it to air on the
 * spot (the inside of "hollow"), or leave it. A protected block always stays, whatever the target:
 * a fill of air never opens the bedrock floor to the void.
 * @param {string} tipo
 * @param {{x: number, y: number, z: number}} p
 * @param {{x1: number, x2: number, y1: number, y2: number, z1: number, z2: number}} caixa
 * @param {string} alvo
 * @param {string | null} filtro
 * @param {string} modo
 * @returns {"trocar" | "esvaziar" | "deixar"}
 */
export function passoFillc(tipo, p, caixa, alvo, filtro, modo) {
  if (BLOCOS_PROTEGIDOS.includes(tipo)) return "deixar";
  if (filtro && tipo !== filtro) return "deixar";
  if (modo === "keep") return tipo === "minecraft:air" ? "trocar" : "deixar";
  if (modo === "hollow" || modo === "outline") {
    const face = p.x === caixa.x1 || p.x === caixa.x2 || p.y === caixa.y1 || p.y === caixa.y2 ||
      p.z === caixa.z1 || p.z === caixa.z2;
    if (face) return "trocar";
    if (modo === "hollow" && tipo !== "minecraft:air") return "esvaziar";
    return "deixar";
  }
  return "trocar";
}

/**
 * The cage's floor height.
 * @param {string} dimensao
 * @param {number} pes
 * @param {{min: number, max: number}} faixa
 */
export function pisoJaula(dimensao, pes, faixa) {
  const y = Math.floor(pes) + 15;
  if (dimensao === "minecraft:nether") return Math.min(y, 116);
  if (dimensao === "minecraft:the_end") return Math.min(y, 250);
  return Math.min(y, faixa.max - 6);
}

/**
 * The 125 positions of a cage with the block each gets.
 * @returns {Array<{dx: number, dy: number, dz: number, tipo: string}>}
 */
export function blocosJaula() {
  const r = [];
  for (let dy = 0; dy <= 4; dy++) {
    for (let dx = -2; dx <= 2; dx++) {
      for (let dz = -2; dz <= 2; dz++) {
        let tipo = "minecraft:air";
        if (dy === 0 || dy === 4) tipo = "minecraft:bedrock";
        else if (Math.abs(dx) === 2 || Math.abs(dz) === 2) tipo = "minecraft:iron_bars";
        r.push({ dx, dy, dz, tipo });
      }
    }
  }
  return r;
}

/**
 * @param {unknown} q who caged the player
 * @param {unknown} p the gift
 * @param {number} segundos
 */
export function textosJaula(q, p, segundos) {
  const quem = (typeof q === "string" && q !== "" ? q : "Alguém").slice(0, 24);
  const presente = (typeof p === "string" ? p : "").slice(0, 24);
  const subtitulo = presente ? `§6§l${quem}§r§e mandou §b§l${presente}` : `§6§l${quem}§r§e te prendeu`;
  return {
    titulo: "§c§lVOCÊ FOI PRESO!",
    subtitulo,
    chat: `§6§l${quem}§r§e prendeu você na jaula por ${segundos}s!`,
  };
}

/** @param {number} resta */
export function tituloContagem(resta) {
  return `§c§lPRESO: ${resta <= 10 ? "§c" : "§f"}§l${resta}s`;
}

/**
 * Whether the caged player must be put back in the middle.
 * @param {{x: number, y: number, z: number}} pos
 * @param {string} dimensao
 * @param {{dim: string, x: number, y: number, z: number}} jaula
 */
export function foraDaJaula(pos, dimensao, jaula) {
  if (dimensao !== jaula.dim) return true;
  if (Math.abs(pos.x - (jaula.x + 0.5)) > 1.6 || Math.abs(pos.z - (jaula.z + 0.5)) > 1.6) return true;
  return pos.y < jaula.y + 0.5 || pos.y > jaula.y + 4;
}

/**
 * Whether a block position lies inside the standing cage.
 * @param {{x: number, y: number, z: number}} b
 * @param {string} dimensao
 * @param {{dim: string, x: number, y: number, z: number}} jaula
 */
export function dentroDaJaula(b, dimensao, jaula) {
  return dimensao === jaula.dim && Math.abs(b.x - jaula.x) <= 2 && Math.abs(b.z - jaula.z) <= 2 &&
    b.y >= jaula.y && b.y <= jaula.y + 4;
}

/**
 * A point of the random teleport's square.
 * @param {Record<string, any>} o
 * @param {number} sorteioX a fraction in [0, 1)
 * @param {number} sorteioZ a fraction in [0, 1)
 */
export function pontoAleatorio(o, sorteioX, sorteioZ) {
  const r = inteiro(o.r, 1000, 0, 1000000);
  const cx = inteiro(o.x, 0, -29999000, 29999000);
  const cz = inteiro(o.z, 0, -29999000, 29999000);
  return {
    x: Math.floor(cx - r + sorteioX * (2 * r + 1)),
    z: Math.floor(cz - r + sorteioZ * (2 * r + 1)),
  };
}

/**
 * The random teleport's ceiling.
 * @param {Record<string, any>} o
 * @param {{min: number, max: number}} faixa
 */
export function tetoTpal(o, faixa) {
  if (!("u" in o)) return faixa.max;
  return Math.min(faixa.max, inteiro(o.u, faixa.max, faixa.min + 3, faixa.max));
}

const PERIGOS = ["lava", "water", "fire", "magma", "cactus", "powder_snow", "sweet_berry"];

/**
 * A place to stand in one column, from the ceiling down.
 * @param {(y: number) => string | undefined} tipoEm the block type at a height; undefined: not loaded
 * @param {number} teto
 * @param {number} chao
 * @returns {{estado: "carregando"} | {estado: "nenhum"} | {estado: "ok", y: number}}
 */
export function lugarDePe(tipoEm, teto, chao) {
  /** @param {number} y */
  const livre = (y) => {
    const t = tipoEm(y);
    return t === undefined || AR.includes(t);
  };
  for (let y = teto - 2; y >= chao; y--) {
    const t = tipoEm(y);
    if (t === undefined) return { estado: "carregando" };
    if (AR.includes(t)) continue;
    if (PERIGOS.some((p) => t.includes(p))) return { estado: "nenhum" };
    if (livre(y + 1) && livre(y + 2)) return { estado: "ok", y: y + 1 };
  }
  return { estado: "nenhum" };
}
