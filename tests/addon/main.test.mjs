// The add-on's main script over the stand-in game: intake and replies, TNT timing, box changes,
// the drops window, the cage queue and the random teleport.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";

import * as jogo from "./jogo_falso.mjs";

let carga = 0;
let p;

// A fresh world and a fresh copy of the add-on for every test.
beforeEach(async () => {
  jogo.reiniciar();
  p = jogo.novoJogador("Ana");
  await import(`../../addon/Vantiro_BP/scripts/main.js?v=${++carga}`);
});

const ordem = (op, o) => jogo.scriptevent(`vantiro:${op}`, JSON.stringify(o), p);
const tags = () => [...p.tags].sort();

test("intake: unsupported, repeated, skipped, no answer without an id", () => {
  ordem("voar", { i: "b1" });
  ordem("ping", { i: "b2" });
  ordem("ping", { i: "b2" });
  ordem("cmd", { i: "b3", c: "give @s stone", w: { v: 1 }, });
  jogo.scriptevent("vantiro:ping", "", p);
  jogo.scriptevent("outro:ping", '{"i":"b9"}', p);
  assert.deepEqual(tags(), ["vzo.b1.nao_suportado.voar", "vzo.b2.ok.repetida", "vzo.b2.ok.v=0_4_0", "vzo.b3.ok.n=1"].sort());
  p.vida = 0;
  ordem("cmd", { i: "b4", c: "say oi", w: { v: 1 } });
  assert.ok(p.tags.has("vzo.b4.ok.pulado"));
  assert.deepEqual(p.comandos, ["give @s stone"]);
});

test("replies go by the order's channels; a cmd order always by tag", () => {
  ordem("ping", { i: "c1", c: "smr" });
  assert.equal(p.tags.size, 0);
  assert.deepEqual(p.dimension.comandos, ["say VZO c1 ok v=0_4_0"]);
  assert.deepEqual(p.mensagens, ["§8VZO c1 ok v=0_4_0"]);
  assert.deepEqual(p.comandos, ['tellraw @s {"rawtext":[{"text":"§8VZO c1 ok v=0_4_0"}]}']);
  ordem("cmd", { i: "c2", c: "scriptEVENT vantiro:ping {}" });
  assert.ok(p.tags.has("vzo.c2.erro.comando_invalido"));
  jogo.avancar(600);
  assert.ok(!p.tags.has("vzo.c2.erro.comando_invalido"), "the add-on takes its tag off after 600 ticks");
});

test("TNT with a long fuse waits; a stop during the wait drops it", () => {
  ordem("tnt", { i: "t1", o: [0, 1, 0], f: 200 });
  jogo.avancar(119);
  assert.equal(p.dimension.entidades.length, 0);
  jogo.avancar(2);
  assert.equal(p.dimension.entidades.length, 1);
  assert.ok(p.tags.has("vzo.t1.ok.n=1,fuse=200"));

  ordem("tnt", { i: "t2", o: [0, 1, 0], f: 300 });
  ordem("parar", { i: "t3" });
  jogo.avancar(400);
  assert.equal(p.dimension.entidades.length, 1);
  assert.deepEqual(tags().filter((t) => t.startsWith("vzo.t2")), []);
  assert.ok(p.tags.has("vzo.t3.ok"));
});

test("items: slot, drop, inventory, enchantments counted", () => {
  ordem("item", { i: "i1", it: "iron_helmet", sl: "cabeca" });
  assert.equal(p.equipamento.Head.typeId, "minecraft:iron_helmet");
  ordem("item", { i: "i2", it: "diamond", q: 3, sl: "cabeca", dr: [0, 1, 0] });
  assert.equal(p.equipamento.Head.typeId, "minecraft:iron_helmet");
  assert.equal(p.dimension.itens.length, 1);
  ordem("item", { i: "i3", it: "diamond_sword", en: { sharpness: 9, voo: 1 }, nm: "Espada" });
  assert.equal(p.inventario[0].nameTag, "Espada");
  assert.deepEqual(p.inventario[0].encantos, [{ tipo: "sharpness", nivel: 5 }]);
  ordem("item", { i: "i4", it: "Nada" });
  ordem("item", { i: "i5", it: "unobtainium" });
  assert.deepEqual(tags(), ["vzo.i1.ok.enc=0,falhou=0", "vzo.i2.ok.enc=0,falhou=0", "vzo.i3.ok.enc=1,falhou=1",
    "vzo.i4.erro.item_invalido", "vzo.i5.erro.item_desconhecido"]);
});

test("fillc hollow counts the faces only; chunk waits its turn", () => {
  p.location = { x: 3.5, y: 70, z: 3.5 };
  ordem("fillc", { i: "f1", a: [0, 0, 0, 2, 2, 2], b: "dirt", m: "hollow" });
  ordem("chunk", { i: "k1", b: "stone", ac: 0, ab: 0, ia: 1 });
  ordem("chunk", { i: "k2", b: "stone" });
  assert.ok(p.tags.has("vzo.k2.erro.ocupado"));
  jogo.ate_parar();
  const d = p.dimension;
  assert.equal(d.tipo(1, 71, 1), "minecraft:air");
  assert.equal(d.tipo(0, 71, 1), "minecraft:dirt");
  const f1 = tags().find((t) => t.startsWith("vzo.f1.ok.blocos=26,"));
  assert.ok(f1, tags().join(" "));
  const k1 = tags().find((t) => t.startsWith("vzo.k1.ok.blocos="));
  assert.ok(k1 && k1.includes("vistos=256"), tags().join(" "));
  ordem("chunk", { i: "k3", b: "stone" });
  assert.ok(!p.tags.has("vzo.k3.erro.ocupado"));
});

test("fill at the player keeps bedrock and the End portal; fillc of air too", () => {
  // The ground is stone below height 64; the box is x 1..5, y 63..65, z 2..4 around the player.
  p.location = { x: 3.5, y: 64, z: 3.5 };
  const d = p.dimension;
  const protegidos = ["minecraft:bedrock", "minecraft:end_portal_frame", "minecraft:end_portal", "minecraft:end_gateway"];
  protegidos.forEach((t, i) => d.blocos.set(`${2 + i},63,3`, t));
  d.blocos.set("1,63,3", "minecraft:bedrock");
  ordem("fill", { i: "p1", a: [-2, -1, -1, 2, 1, 1], r: [1, 1, 1, 1, 1, 1], b: "air" });
  ordem("fill", { i: "p2", a: [1, 63, 3, 1, 63, 3], r: [0, 0, 0, 0, 0, 0], b: "glass" });
  ordem("fill", { i: "p3", a: [0, 0, 0, 1, 1, 1], r: [1, 1, 1, 1, 1, 1], b: "Nada!" });
  ordem("fill", { i: "p4", a: [0, 0, 0, 200, 20, 200], r: [1, 1, 1, 1, 1, 1], b: "air" });
  jogo.ate_parar();
  protegidos.forEach((t, i) => assert.equal(d.tipo(2 + i, 63, 3), t, t));
  assert.equal(d.tipo(1, 63, 3), "minecraft:bedrock");
  assert.equal(d.tipo(1, 63, 2), "minecraft:air");  // stone before, in the box
  assert.equal(d.tipo(5, 63, 4), "minecraft:air");
  assert.equal(d.tipo(0, 63, 3), "minecraft:stone");  // outside the box
  assert.equal(d.tipo(3, 62, 3), "minecraft:stone");
  const p1 = tags().find((t) => t.startsWith("vzo.p1.ok.blocos="));
  assert.ok(p1 && p1.startsWith(`vzo.p1.ok.blocos=${5 * 3 - 5},`), tags().join(" "));
  assert.ok(tags().some((t) => t.startsWith("vzo.p2.ok.blocos=0,")), tags().join(" "));
  assert.ok(p.tags.has("vzo.p3.erro.bloco_invalido"));
  assert.ok(p.tags.has("vzo.p4.erro.fora_do_mundo"));
  // The chunk's own fill of air (the void action) stops at the bedrock floor as well.
  d.blocos.set("5,60,5", "minecraft:bedrock");
  ordem("fillc", { i: "p5", a: [0, 60, 0, 15, 60, 15], b: "air", ya: 1 });
  ordem("fillc", { i: "p6", a: [5, 60, 5, 5, 60, 5], b: "air", ya: 1, f: "bedrock" });
  jogo.ate_parar();
  assert.equal(d.tipo(5, 60, 5), "minecraft:bedrock");
  assert.equal(d.tipo(6, 60, 5), "minecraft:air");
  assert.ok(tags().some((t) => t.startsWith("vzo.p6.ok.blocos=0,")), tags().join(" "));
});

test("a stop cuts a chunk change short and answers erro", () => {
  ordem("chunk", { i: "k4", b: "dirt", ia: 1 });
  jogo.avancar(10);
  ordem("parar", { i: "k5" });
  jogo.ate_parar();
  const k4 = tags().find((t) => t.startsWith("vzo.k4."));
  assert.match(k4, /^vzo\.k4\.erro\.blocos=\d+,vistos=10,/);
});

test("drops window: protected blocks break normally, others drop the item", () => {
  ordem("drops", { i: "d1", it: "gold_ingot", q: 2, s: 60 });
  assert.ok(p.tags.has("vzo.d1.ok"));
  const d = p.dimension;
  d.blocos.set("1,60,1", "minecraft:bedrock");
  assert.equal(jogo.quebrar(p, { x: 1, y: 60, z: 1 }), true);
  assert.equal(jogo.quebrar(p, { x: 2, y: 60, z: 2 }), false);
  jogo.avancar(1);
  assert.equal(d.tipo(2, 60, 2), "minecraft:air");
  assert.deepEqual(d.itens.map((i) => [i.pilha.typeId, i.pilha.amount]), [["minecraft:gold_ingot", 2]]);
  ordem("drops", { i: "d2", it: "unobtainium" });
  assert.ok(p.tags.has("vzo.d2.erro.item_desconhecido"));
});

test("cages stand one at a time; a cage that cannot stand is taken down", () => {
  p.location = { x: 0.5, y: 64, z: 0.5 };
  ordem("jaula", { i: "j1", s: 2, q: "Bia", p: "Rosa" });
  ordem("jaula", { i: "j2", s: 1 });
  assert.ok(p.tags.has("vzo.j1.ok.s=2"));
  assert.ok(![...p.tags].some((t) => t.startsWith("vzo.j2")));
  assert.equal(p.dimension.tipo(0, 79, 0), "minecraft:bedrock");
  assert.deepEqual(p.location, { x: 0.5, y: 80, z: 0.5 });
  assert.equal(p.titulos[0].o.subtitle, "§6§lBia§r§e mandou §b§lRosa");
  assert.equal(jogo.quebrar(p, { x: 2, y: 81, z: 0 }), false, "no one breaks the cage");
  jogo.avancar(40);
  assert.deepEqual(p.location, { x: 0.5, y: 64, z: 0.5 });
  jogo.avancar(10);
  assert.ok(p.tags.has("vzo.j2.ok.s=1"), "the second cage is answered when its turn comes");
  jogo.avancar(30);
  assert.equal(p.dimension.tipo(2, 81, 0), "minecraft:air", "the cages came down");
  assert.equal(p.dimension.tipo(0, 79, 0), "minecraft:air");

  const d = p.dimension;
  d.travados.add("2,83,2");
  d.blocos.set("0,79,0", "minecraft:dirt");
  ordem("jaula", { i: "j3" });
  assert.ok(p.tags.has("vzo.j3.erro.nao_montou"));
  assert.equal(d.tipo(0, 79, 0), "minecraft:dirt", "the blocks changed before the failure are put back");
  assert.equal(d.tipo(-2, 80, -2), "minecraft:air");
});

test("random teleport: six points over water, then back where he was", () => {
  const d = p.dimension;
  d.chao = (x, y) => (y < 60 ? "minecraft:stone" : y === 60 ? "minecraft:water" : "minecraft:air");
  p.location = { x: 5.5, y: 64, z: 5.5 };
  ordem("tpal", { i: "r1", r: 100 });
  assert.equal(p.efeitos.get("slow_falling").amplifier, 0);
  jogo.avancar(10 * 6);
  assert.ok(p.tags.has("vzo.r1.erro.sem_lugar_seguro"));
  assert.deepEqual(p.location, { x: 5.5, y: 64, z: 5.5 });

  d.chao = (x, y) => (y < 60 ? "minecraft:stone" : "minecraft:air");
  let pronto = false;
  d.carregado = () => pronto;
  ordem("tpal", { i: "r2", r: 0, x: 1000, z: -1000, u: 100 });
  jogo.avancar(30);
  assert.ok(![...p.tags].some((t) => t.startsWith("vzo.r2")), "waits while the column loads");
  pronto = true;
  jogo.avancar(10);
  assert.ok(p.tags.has("vzo.r2.ok.x=1000,y=60,z=-1000"), tags().join(" "));
  assert.deepEqual(p.location, { x: 1000.5, y: 60, z: -999.5 });
});

test("deaths are reported by tag; the health objective follows the players", () => {
  jogo.morrer(p, "lava");
  assert.ok(p.tags.has("vzo.morte.evento.causa=lava"));
  p.vida = 7.6;
  jogo.avancar(10);
  assert.equal(jogo.placar("vantiro_vida").pontos.get("Ana"), 8);
  p.vida = undefined;
  jogo.avancar(10);
  assert.equal(jogo.placar("vantiro_vida").pontos.get("Ana"), 20);
});
