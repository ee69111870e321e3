// The add-on's pure rules: reading orders, remembering ids, replies, lenient numbers and ids,
// conditions, and the plans of TNT, boxes, cages and the random teleport.
import { test } from "node:test";
import assert from "node:assert/strict";

import * as P from "../../addon/Vantiro_BP/scripts/protocolo.js";

test("lerOrdem: namespace, JSON, id and operation", () => {
  const casos = [
    [["minecraft:ping", '{"i":"a1"}'], { ok: false, erro: "fora_do_vantiro" }],
    [[42, '{"i":"a1"}'], { ok: false, erro: "fora_do_vantiro" }],
    [["vantiro:ping", ""], { ok: false, erro: "id_invalido" }],
    [["vantiro:ping", "   "], { ok: false, erro: "id_invalido" }],
    [["vantiro:ping", "{"], { ok: false, erro: "json_invalido" }],
    [["vantiro:ping", "null"], { ok: false, erro: "json_invalido" }],
    [["vantiro:ping", "[1]"], { ok: false, erro: "json_invalido" }],
    [["vantiro:ping", '"texto"'], { ok: false, erro: "json_invalido" }],
    [["vantiro:ping", '{"i":"abcdefghijklm"}'], { ok: false, erro: "id_invalido" }],
    [["vantiro:ping", '{"i":"a-1"}'], { ok: false, erro: "id_invalido" }],
    [["vantiro:ping", '{"i":7}'], { ok: false, erro: "id_invalido" }],
    [["vantiro:voar", '{"i":"b0010001"}'], { ok: false, erro: "nao_suportado", id: "b0010001", op: "voar" }],
    [["vantiro:ping", '{"i":"b0010001","c":"ts"}'], { ok: true, op: "ping", ordem: { i: "b0010001", c: "ts" } }],
  ];
  for (const [[id, msg], esperado] of casos) assert.deepEqual(P.lerOrdem(id, msg), esperado, `${id} ${msg}`);
  assert.equal(P.OPS.length, 14);
  assert.deepEqual(P.lerOrdem("vantiro:fill", '{"i":"b1","a":[0,0,0,1,1,1],"r":[1,1,1,1,1,1],"b":"air"}').op, "fill");
});

test("Lembranca forgets the oldest id after 300 newer ones", () => {
  const l = new P.Lembranca();
  l.marcar("x");
  l.marcar("x");
  for (let i = 0; i < 299; i++) l.marcar(`n${i}`);
  assert.ok(l.tem("x"));
  l.marcar("n299");
  assert.ok(!l.tem("x"));
  assert.equal(l.fila.length, 300);
});

test("replies: extra cleaned, cut at 80, tag and chat forms", () => {
  assert.equal(P.limparExtra("a b.c=1,d-é"), "a_b_c=1,d-_");
  assert.equal(P.limparExtra("x".repeat(100)).length, 80);
  assert.equal(P.limparExtra(undefined), "");
  assert.equal(P.nomeTag("b1", "ok", "v=0.3.0"), "vzo.b1.ok.v=0_3_0");
  assert.equal(P.nomeTag("b1", "ok", ""), "vzo.b1.ok");
  assert.equal(P.linhaChat("b1", "erro", "n=3,ms=12"), "VZO b1 erro n=3,ms=12");
  assert.equal(P.linhaChat("b1", "ok"), "VZO b1 ok");
  assert.equal(P.extraDe([["n", 3], ["ms", 12]]), "n=3,ms=12");
  assert.equal(P.canaisDe(""), "t");
  assert.equal(P.canaisDe("sm"), "sm");
});

test("inteiro reads leniently, then clamps", () => {
  const casos = [
    [[7.9, 1, 1, 64], 7], [["12", 1, 1, 64], 12], [["x", 5, 1, 64], 5], [[undefined, 5, 1, 64], 5],
    [[null, 5, 0, 64], 0], [[false, 5, 0, 64], 0], [["", 5, 0, 64], 0], [[true, 5, 0, 64], 1],
    [[{}, 5, 0, 64], 5], [[1e9, 1, 1, 64], 64], [[-3.5, 1, -10, 40], -4], [[Infinity, 9, 0, 64], 9],
  ];
  for (const [args, esperado] of casos) assert.equal(P.inteiro(...args), esperado, JSON.stringify(args));
});

test("ids, dimensions and simple conditions", () => {
  assert.equal(P.idMinecraft("stone"), "minecraft:stone");
  assert.equal(P.idMinecraft("mod:coisa"), "mod:coisa");
  for (const ruim of ["Stone", "", "a b", "x".repeat(65), 5, null]) assert.equal(P.idMinecraft(ruim), null);
  const d = ["!nether", "!the_end"];
  assert.ok(P.dimensaoOk(d, "minecraft:overworld"));
  assert.ok(!P.dimensaoOk(d, "minecraft:nether"));
  assert.ok(!P.dimensaoOk(d, "minecraft:the_end"));
  assert.ok(P.dimensaoOk("nether", "minecraft:nether"));
  assert.ok(!P.condicoesSimplesOk({ v: 1 }, { vida: 0, dimensao: "minecraft:overworld" }));
  assert.ok(P.condicoesSimplesOk({ v: 1 }, { vida: 20, dimensao: "minecraft:overworld" }));
  assert.ok(P.condicoesSimplesOk("não é objeto", { vida: 0, dimensao: "x" }));
});

test("TNT plan: the wait before spawning and the reported fuse", () => {
  assert.deepEqual(
    [P.planoTnt({ o: [0, 1, 0], f: 200 }).espera, P.planoTnt({ o: [0, 1, 0], f: 200 }).fuse], [120, 200]);
  assert.deepEqual([P.planoTnt({ f: 40 }).espera, P.planoTnt({ f: 40 }).fuse], [0, 80]);
  const anel = P.planoTnt({ q: 4, d: 3, a: 3 });
  const base = { x: 10, y: 64, z: -5 };
  const pontos = [0, 1, 2, 3].map((k) => P.posicaoTnt(anel, base, k)).map((p) => [p.x, p.y, p.z].map((v) => Math.round(v * 1e9) / 1e9));
  assert.deepEqual(pontos, [[13, 67, -5], [10, 67, -2], [7, 67, -5], [10, 67, -8]]);
  assert.deepEqual(P.planoTnt({ o: [100, "x", -100] }).offsets, [64, 0, -64]);
});

test("chunk order: columns, heights, liquids", () => {
  assert.deepEqual(P.colunasChunk({}, { x: -0.5, z: 17 }), { x1: -16, x2: -1, z1: 16, z2: 31 });
  assert.deepEqual(P.colunasChunk({ ar: "x" }, { x: 5.2, z: 5.9 }), { x1: -3, x2: 12, z1: -3, z2: 12 });
  const faixa = { min: -64, max: 320 };
  assert.deepEqual(P.alturaChunk(70.4, faixa, { ac: 0, ab: 0 }), { y1: 70, y2: 70 });
  assert.deepEqual(P.alturaChunk(70, faixa, {}), { y1: -64, y2: 319 });
  assert.deepEqual(P.alturaChunk(70, faixa, { ac: "x", ab: "y" }), { y1: 46, y2: 85 });
  const lava = P.liquidosTrocaveis(["minecraft:lava"]);
  assert.ok(P.trocaNoChunk("minecraft:lava", true, lava, false));
  assert.ok(!P.trocaNoChunk("minecraft:water", true, lava, false));
  assert.ok(!P.trocaNoChunk("minecraft:air", false, lava, false));
  assert.ok(P.trocaNoChunk("minecraft:air", false, lava, true));
  assert.ok(!P.trocaNoChunk("minecraft:bedrock", false, lava, true));
  assert.ok(P.trocaNoChunk("minecraft:stone", false, new Set(), false));
});

test("fillc box: rounding, clamping, the 400000 limit", () => {
  const faixa = { min: -64, max: 320 };
  const canto = { x: 32, z: -16 };
  assert.deepEqual(P.caixaFillc([0, 0, 0, 15.6, -1.4, 15], false, canto, 70.9, faixa),
    { x1: 32, x2: 48, y1: 69, y2: 70, z1: -16, z2: -1 });
  assert.deepEqual(P.caixaFillc([0, -100, 0, 0, 400, 0], true, canto, 70, faixa), { x1: 32, x2: 32, y1: -64, y2: 319, z1: -16, z2: -16 });
  assert.equal(P.caixaFillc([0, 0, 0, 99, 40, 99], false, canto, 70, faixa), null);
  assert.notEqual(P.caixaFillc([0, 0, 0, 99, 39, 99], false, canto, 70, faixa), null);
  assert.equal(P.caixaFillc([0, 0, 0, 1, 1], false, canto, 70, faixa), null);
  assert.equal(P.caixaFillc([0, 0, "0", 1, 1, 1], false, canto, 70, faixa), null);
  assert.equal(P.caixaFillc([0, 500, 0, 1, 600, 1], false, canto, 70, faixa), null);
});

test("fill box at the player: each corner as it is or counted from the player, rounded down", () => {
  const faixa = { min: -64, max: 320 };
  const pos = { x: 10.5, y: 64, z: -3.25 };
  assert.deepEqual(P.caixaFill([-1, -1, -1, 1, 2, 1], [1, 1, 1, 1, 1, 1], pos, faixa), { x1: 9, x2: 11, y1: 63, y2: 66, z1: -5, z2: -3 });
  assert.deepEqual(P.caixaFill([0.5, 0, 0, -2.5, 0, 0], [1, 1, 0, 1, 1, 0], pos, faixa), { x1: 8, x2: 11, y1: 64, y2: 64, z1: 0, z2: 0 });
  assert.deepEqual(P.caixaFill([100, -100, 7, 90, 400, 7.9], [0, 0, 0, 0, 0, 0], pos, faixa), { x1: 90, x2: 100, y1: -64, y2: 319, z1: 7, z2: 7 });
  assert.equal(P.caixaFill([0, 0, 0, 99, 40, 99], [0, 0, 0, 0, 0, 0], pos, faixa), null);  // over 400000
  assert.equal(P.caixaFill([0, 0, 0, 1, 1, 1], [1, 1, 1, 1, 1], pos, faixa), null);
  assert.equal(P.caixaFill([0, 0, 0, 1, 1, 1], [1, 1, 1, 1, 1, 2], pos, faixa), null);
  assert.equal(P.caixaFill([0, 0, 0, 1e300, 1, 1], [0, 0, 0, 0, 0, 0], pos, faixa), null);
  assert.equal(P.caixaFill([0, 500, 0, 1, 600, 1], [0, 0, 0, 0, 0, 0], pos, faixa), null);
});

test("fillc step: protected blocks, filter, modes", () => {
  const c = { x1: 0, x2: 2, y1: 0, y2: 2, z1: 0, z2: 2 };
  const meio = { x: 1, y: 1, z: 1 };
  const face = { x: 0, y: 1, z: 1 };
  // A fill of air never opens the bedrock floor, not even with bedrock as its filter.
  for (const t of ["minecraft:bedrock", "minecraft:end_portal_frame", "minecraft:end_portal", "minecraft:end_gateway",
    "minecraft:portal"]) {
    assert.equal(P.passoFillc(t, face, c, "minecraft:air", null, "replace"), "deixar", t);
    assert.equal(P.passoFillc(t, face, c, "minecraft:air", t, "replace"), "deixar", t);
  }
  assert.equal(P.passoFillc("minecraft:bedrock", face, c, "minecraft:stone", null, "replace"), "deixar");
  assert.equal(P.passoFillc("minecraft:dirt", face, c, "minecraft:stone", "minecraft:grass", "replace"), "deixar");
  assert.equal(P.passoFillc("minecraft:dirt", face, c, "minecraft:stone", null, "keep"), "deixar");
  assert.equal(P.passoFillc("minecraft:air", face, c, "minecraft:stone", null, "keep"), "trocar");
  assert.equal(P.passoFillc("minecraft:dirt", meio, c, "minecraft:stone", null, "hollow"), "esvaziar");
  assert.equal(P.passoFillc("minecraft:dirt", meio, c, "minecraft:stone", null, "outline"), "deixar");
  assert.equal(P.passoFillc("minecraft:dirt", face, c, "minecraft:stone", null, "outline"), "trocar");
  assert.equal(P.passoFillc("minecraft:dirt", meio, c, "minecraft:stone", null, "destroy"), "trocar");
});

test("cage: floor height, blocks, texts", () => {
  assert.equal(P.pisoJaula("minecraft:nether", 110.7, { min: 0, max: 128 }), 116);
  assert.equal(P.pisoJaula("minecraft:the_end", 240, { min: 0, max: 256 }), 250);
  assert.equal(P.pisoJaula("minecraft:overworld", 64.2, { min: -64, max: 320 }), 79);
  assert.equal(P.pisoJaula("minecraft:overworld", 310, { min: -64, max: 320 }), 314);
  const b = P.blocosJaula();
  assert.equal(b.length, 125);
  const conta = (t) => b.filter((x) => x.tipo === t).length;
  assert.deepEqual([conta("minecraft:bedrock"), conta("minecraft:iron_bars"), conta("minecraft:air")], [50, 48, 27]);
  assert.deepEqual(P.textosJaula("", "", 30), {
    titulo: "§c§lVOCÊ FOI PRESO!", subtitulo: "§6§lAlguém§r§e te prendeu", chat: "§6§lAlguém§r§e prendeu você na jaula por 30s!",
  });
  assert.equal(P.textosJaula("x".repeat(30), "Rosa", 5).subtitulo, `§6§l${"x".repeat(24)}§r§e mandou §b§lRosa`);
  assert.equal(P.tituloContagem(11), "§c§lPRESO: §f§l11s");
  assert.equal(P.tituloContagem(10), "§c§lPRESO: §c§l10s");
  const j = { dim: "minecraft:overworld", x: 0, y: 80, z: 0 };
  assert.ok(!P.foraDaJaula({ x: 0.5, y: 81, z: 0.5 }, "minecraft:overworld", j));
  assert.ok(P.foraDaJaula({ x: 2.2, y: 81, z: 0.5 }, "minecraft:overworld", j));
  assert.ok(P.foraDaJaula({ x: 0.5, y: 80.4, z: 0.5 }, "minecraft:overworld", j));
  assert.ok(P.foraDaJaula({ x: 0.5, y: 81, z: 0.5 }, "minecraft:nether", j));
  assert.ok(P.dentroDaJaula({ x: -2, y: 84, z: 2 }, "minecraft:overworld", j));
  assert.ok(!P.dentroDaJaula({ x: -3, y: 84, z: 2 }, "minecraft:overworld", j));
});

test("random teleport: point, ceiling, a place to stand", () => {
  assert.deepEqual(P.pontoAleatorio({ x: 100, z: -100, r: 10 }, 0, 0.999999), { x: 90, z: -90 });
  assert.deepEqual(P.pontoAleatorio({ r: 0 }, 0.5, 0.5), { x: 0, z: 0 });
  const faixa = { min: -64, max: 320 };
  assert.equal(P.tetoTpal({}, faixa), 320);
  assert.equal(P.tetoTpal({ u: 100 }, faixa), 100);
  assert.equal(P.tetoTpal({ u: -500 }, faixa), -61);
  const coluna = (mapa) => (y) => (y in mapa ? mapa[y] : y < 60 ? "minecraft:stone" : "minecraft:air");
  assert.deepEqual(P.lugarDePe(coluna({}), 100, -64), { estado: "ok", y: 60 });
  assert.deepEqual(P.lugarDePe(coluna({ 59: "minecraft:water" }), 100, -64), { estado: "nenhum" });
  assert.deepEqual(P.lugarDePe(coluna({ 59: "minecraft:magma_block" }), 100, -64), { estado: "nenhum" });
  assert.deepEqual(P.lugarDePe((y) => (y > 80 ? "minecraft:air" : undefined), 100, -64), { estado: "carregando" });
  assert.deepEqual(P.lugarDePe(() => "minecraft:air", 100, -64), { estado: "nenhum" });
  assert.deepEqual(P.lugarDePe(coluna({ 61: "minecraft:stone" }), 100, -64), { estado: "ok", y: 62 });
});
