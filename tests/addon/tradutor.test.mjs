// Every add-on order the command translator writes in its golden table, as the add-on gets it: read
// by protocolo.js's lerOrdem, then carried out by main.js over the stand-in game, which must answer
// it without a refusal that means the order itself could not be read.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import * as P from "../../addon/Vantiro_BP/scripts/protocolo.js";
import * as jogo from "./jogo_falso.mjs";

const TABELA = JSON.parse(readFileSync(new URL("../fixtures/tradutor_bedrock/tabela.json", import.meta.url), "utf8"));
const MARCA = "scriptevent vantiro:";

// The rows whose step is an add-on order, each split as the game splits "/scriptevent": the
// event's id up to the first space, the message after it.
const ORDENS = TABELA.linhas.filter((c) => c.tipo === "addon").map((c) => {
  const k = c.linha.indexOf(MARCA);
  assert.ok(k >= 0, `sem ${MARCA}: ${c.linha}`);
  const resto = c.linha.slice(k + "scriptevent ".length);
  const espaco = resto.indexOf(" ");
  return { java: c.java, linha: c.linha, id: resto.slice(0, espaco), mensagem: resto.slice(espaco + 1) };
});

// Answers that say the add-on could not make sense of the order's fields.
const NAO_LIDA = new Set(["nao_suportado", "item_invalido", "efeito_invalido", "comando_invalido", "bloco_invalido"]);

test("the table holds orders of several operations", () => {
  const ops = new Set(ORDENS.map((o) => o.id));
  for (const op of ["vantiro:tnt", "vantiro:item", "vantiro:fillc", "vantiro:cmd", "vantiro:tpal", "vantiro:explodir"])
    assert.ok(ops.has(op), op);
});

test("lerOrdem reads every order of the table", () => {
  for (const o of ORDENS) {
    const lida = P.lerOrdem(o.id, o.mensagem);
    assert.equal(lida.ok, true, `${o.linha} -> ${JSON.stringify(lida)}`);
    if (!lida.ok) continue;
    assert.equal(`${P.PREFIXO}${lida.op}`, o.id, o.linha);
    assert.match(lida.ordem.i, /^t\d+$/, o.linha);
    assert.deepEqual(lida.ordem, JSON.parse(o.mensagem), o.linha);
  }
});

let carga = 0;

test("main.js answers every order of the table, none as unreadable", async () => {
  for (const o of ORDENS) {
    // A fresh world and add-on for each order: the table's orders share their ids.
    jogo.reiniciar();
    await import(`../../addon/Vantiro_BP/scripts/main.js?v=${++carga}`);
    const p = jogo.novoJogador("Ana", { x: 0.5, y: 64, z: 0.5 });
    jogo.scriptevent(o.id, o.mensagem, p);
    const i = JSON.parse(o.mensagem).i;
    const respostas = () => [...p.tags].filter((t) => t.startsWith(`vzo.${i}.`));
    // Box jobs run to their end; timers up to the longest fuse the add-on allows, tick by tick
    // (the answer's tag goes away 600 ticks after it came).
    for (let t = 0; t < 1300 && respostas().length === 0; t++) if (jogo.ate_parar() === 0) jogo.avancar(1);
    assert.equal(respostas().length, 1, `${o.linha} -> ${JSON.stringify([...p.tags])}`);
    const [, , estado, extra = ""] = respostas()[0].split(".");
    assert.ok(!NAO_LIDA.has(estado) && !NAO_LIDA.has(extra), `${o.linha} -> ${respostas()[0]}`);
  }
});
