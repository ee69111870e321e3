// A stand-in for the game's "@minecraft/server" module: a small world of blocks, players and
// entities, moved tick by tick by the test (avancar), with the members the add-on uses.

const AR = "minecraft:air";
const LIQUIDOS = new Set(["minecraft:water", "minecraft:flowing_water", "minecraft:lava", "minecraft:flowing_lava"]);
const ITENS_CONHECIDOS = new Set(["minecraft:diamond", "minecraft:stone", "minecraft:diamond_sword", "minecraft:dirt",
  "minecraft:iron_helmet", "minecraft:gold_ingot"]);
const ENCANTOS = { sharpness: 5, unbreaking: 3, mending: 1 };

export const EquipmentSlot = { Head: "Head", Chest: "Chest", Legs: "Legs", Feet: "Feet", Mainhand: "Mainhand", Offhand: "Offhand" };

function sinal() {
  const ouvintes = [];
  return {
    ouvintes,
    subscribe(f, opcoes) {
      ouvintes.push({ f, opcoes });
      return f;
    },
    unsubscribe(f) {
      const i = ouvintes.findIndex((o) => o.f === f);
      if (i >= 0) ouvintes.splice(i, 1);
    },
  };
}

export class ItemStack {
  constructor(tipo, quantidade = 1) {
    if (!ITENS_CONHECIDOS.has(tipo)) throw new Error(`item desconhecido: ${tipo}`);
    this.typeId = tipo;
    this.amount = quantidade;
    this.nameTag = undefined;
    this.encantos = [];
  }
  getComponent(nome) {
    if (nome !== "minecraft:enchantable" || !this.typeId.endsWith("sword")) return undefined;
    return { addEnchantment: (e) => this.encantos.push({ tipo: e.type.id, nivel: e.level }) };
  }
}

export const EnchantmentTypes = {
  get(nome) {
    return nome in ENCANTOS ? { id: nome, maxLevel: ENCANTOS[nome] } : undefined;
  },
};

class Bloco {
  constructor(dim, x, y, z) {
    this.dimension = dim;
    this.location = { x, y, z };
  }
  get typeId() {
    return this.dimension.tipo(this.location.x, this.location.y, this.location.z);
  }
  get isLiquid() {
    return LIQUIDOS.has(this.typeId);
  }
  setType(t) {
    const { x, y, z } = this.location;
    if (this.dimension.travados.has(`${x},${y},${z}`)) throw new Error("bloco travado");
    this.dimension.blocos.set(`${x},${y},${z}`, t);
  }
}

class Dimensao {
  constructor(id, min, max) {
    this.id = id;
    this.heightRange = { min, max };
    this.blocos = new Map();
    this.travados = new Set();
    this.carregado = () => true;
    this.chao = (x, y, z) => (y < 64 ? "minecraft:stone" : AR);
    this.entidades = [];
    this.itens = [];
    this.comandos = [];
    this.explosoes = [];
  }
  tipo(x, y, z) {
    const k = `${x},${y},${z}`;
    return this.blocos.has(k) ? this.blocos.get(k) : this.chao(x, y, z);
  }
  getBlock(l) {
    const x = Math.floor(l.x), y = Math.floor(l.y), z = Math.floor(l.z);
    if (y < this.heightRange.min || y >= this.heightRange.max || !this.carregado(x, z)) return undefined;
    return new Bloco(this, x, y, z);
  }
  spawnEntity(tipo, l) {
    const e = { typeId: tipo, location: { ...l }, dimension: this, isValid: true, tick: jogo.tick,
      remove: () => { e.isValid = false; this.entidades = this.entidades.filter((x) => x !== e); } };
    this.entidades.push(e);
    return e;
  }
  spawnItem(pilha, l) {
    this.itens.push({ pilha, location: { ...l } });
  }
  getEntities(o) {
    return this.entidades.filter((e) => e.typeId === o.type &&
      Math.hypot(e.location.x - o.location.x, e.location.y - o.location.y, e.location.z - o.location.z) <= o.maxDistance);
  }
  createExplosion(l, r, op) {
    this.explosoes.push({ l, r, op });
    return true;
  }
  runCommand(c) {
    this.comandos.push(c);
    return { successCount: 1 };
  }
}

export class Jogador {
  constructor(nome, dim, l) {
    this.typeId = "minecraft:player";
    this.name = nome;
    this.dimension = dim;
    this.location = { ...l };
    this.isValid = true;
    this.tags = new Set();
    this.mensagens = [];
    this.comandos = [];
    this.titulos = [];
    this.efeitos = new Map();
    this.vida = 20;
    this.equipamento = {};
    this.inventario = [];
    this.sucessos = () => 1;
    const eu = this;
    this.onScreenDisplay = { setTitle: (t, o) => eu.titulos.push({ t, o }) };
  }
  addTag(t) {
    this.tags.add(t);
    return true;
  }
  removeTag(t) {
    return this.tags.delete(t);
  }
  sendMessage(m) {
    this.mensagens.push(m);
  }
  runCommand(c) {
    this.comandos.push(c);
    return { successCount: this.sucessos(c) };
  }
  teleport(l, o) {
    this.location = { ...l };
    if (o && o.dimension) this.dimension = o.dimension;
  }
  addEffect(e, d, o) {
    this.efeitos.set(e, { d, ...o });
  }
  removeEffect(e) {
    return this.efeitos.delete(e);
  }
  getComponent(nome) {
    const eu = this;
    if (nome === "minecraft:health") return this.vida === undefined ? undefined : { currentValue: this.vida };
    if (nome === "minecraft:equippable") {
      return {
        getEquipment: (s) => eu.equipamento[s],
        setEquipment: (s, it) => { eu.equipamento[s] = it; return true; },
      };
    }
    if (nome === "minecraft:inventory") {
      return {
        container: {
          size: 36,
          getItem: (i) => eu.inventario[i],
          addItem: (it) => { if (eu.inventario.length >= 36) return it; eu.inventario.push(it); return undefined; },
        },
      };
    }
    return undefined;
  }
}

const jogo = {
  tick: 0,
  proximo: 1,
  timers: [],
  jobs: [],
  placar: new Map(),
  dimensoes: new Map(),
  jogadores: [],
};

export const system = {
  get currentTick() {
    return jogo.tick;
  },
  afterEvents: { scriptEventReceive: sinal() },
  runTimeout(f, ticks = 1) {
    const id = jogo.proximo++;
    jogo.timers.push({ id, f, quando: jogo.tick + Math.max(1, ticks), cada: 0 });
    return id;
  },
  runInterval(f, ticks = 1) {
    const id = jogo.proximo++;
    jogo.timers.push({ id, f, quando: jogo.tick + Math.max(1, ticks), cada: Math.max(1, ticks) });
    return id;
  },
  run(f) {
    return system.runTimeout(f, 1);
  },
  runJob(g) {
    const id = jogo.proximo++;
    jogo.jobs.push({ id, g });
    return id;
  },
  clearRun(id) {
    jogo.timers = jogo.timers.filter((t) => t.id !== id);
  },
  clearJob(id) {
    jogo.jobs = jogo.jobs.filter((j) => j.id !== id);
  },
};

export const world = {
  beforeEvents: { playerBreakBlock: sinal() },
  afterEvents: { entityDie: sinal(), playerSpawn: sinal() },
  getAllPlayers: () => jogo.jogadores.filter((p) => p.isValid),
  getDimension(id) {
    const d = jogo.dimensoes.get(id.includes(":") ? id : `minecraft:${id}`);
    if (!d) throw new Error(`dimensão desconhecida: ${id}`);
    return d;
  },
  scoreboard: {
    getObjective: (id) => jogo.placar.get(id),
    addObjective(id, nome) {
      const o = { id, nome, pontos: new Map(), setScore: (p, n) => o.pontos.set(p.name, n) };
      jogo.placar.set(id, o);
      return o;
    },
  },
};

// --- what the tests drive ------------------------------------------------------------------------

// A fresh world: the three dimensions, no players, no timers, no listeners.
export function reiniciar() {
  jogo.tick = 0;
  jogo.timers = [];
  jogo.jobs = [];
  jogo.placar = new Map();
  jogo.jogadores = [];
  jogo.dimensoes = new Map([
    ["minecraft:overworld", new Dimensao("minecraft:overworld", -64, 320)],
    ["minecraft:nether", new Dimensao("minecraft:nether", 0, 128)],
    ["minecraft:the_end", new Dimensao("minecraft:the_end", 0, 256)],
  ]);
  for (const s of [system.afterEvents.scriptEventReceive, world.beforeEvents.playerBreakBlock,
    world.afterEvents.entityDie, world.afterEvents.playerSpawn]) s.ouvintes.length = 0;
}

export function dimensao(id = "minecraft:overworld") {
  return jogo.dimensoes.get(id);
}

export function novoJogador(nome = "Ana", l = { x: 0.5, y: 64, z: 0.5 }, dim = "minecraft:overworld") {
  const p = new Jogador(nome, jogo.dimensoes.get(dim), l);
  jogo.jogadores.push(p);
  return p;
}

// Runs `n` ticks: due timers in order, then one step of every job.
export function avancar(n = 1) {
  for (let i = 0; i < n; i++) {
    jogo.tick++;
    for (;;) {
      const t = jogo.timers.filter((x) => x.quando <= jogo.tick).sort((a, b) => a.quando - b.quando || a.id - b.id)[0];
      if (!t) break;
      if (t.cada) t.quando += t.cada;
      else jogo.timers = jogo.timers.filter((x) => x !== t);
      t.f();
    }
    for (const j of [...jogo.jobs]) {
      if (j.g.next().done) jogo.jobs = jogo.jobs.filter((x) => x !== j);
    }
  }
}

// Runs ticks until no job is left (at most `limite`).
export function ate_parar(limite = 100000) {
  let n = 0;
  while (jogo.jobs.length > 0 && n < limite) {
    avancar(1);
    n++;
  }
  return n;
}

// A script event as "/scriptevent" delivers it.
export function scriptevent(id, mensagem, origem) {
  const ns = id.split(":")[0];
  for (const { f, opcoes } of system.afterEvents.scriptEventReceive.ouvintes) {
    if (opcoes && opcoes.namespaces && !opcoes.namespaces.includes(ns)) continue;
    f({ id, message: mensagem, sourceEntity: origem });
  }
}

// A player breaking a block; true when the game lets the break happen.
export function quebrar(p, l) {
  const ev = { player: p, block: p.dimension.getBlock(l), cancel: false };
  for (const { f } of world.beforeEvents.playerBreakBlock.ouvintes) f(ev);
  if (!ev.cancel) ev.block.setType(AR);
  return !ev.cancel;
}

export function morrer(p, causa) {
  for (const { f, opcoes } of world.afterEvents.entityDie.ouvintes) {
    if (opcoes && opcoes.entityTypes && !opcoes.entityTypes.includes(p.typeId)) continue;
    f({ deadEntity: p, damageSource: { cause: causa } });
  }
}

export function placar(id) {
  return jogo.placar.get(id);
}

reiniciar();
