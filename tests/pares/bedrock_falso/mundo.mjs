// The world behind the fake Bedrock game: what the game answers to each command line the program
// sends, with the player's tags, health score, position and dimension, the syntax errors of the
// game in three languages, and the carried add-on, whose orders are read by its real
// protocolo.js and answered as tags with the outcome the test scripted for each operation.
//
// JSON lines on standard input, one answer line each on standard output, with the request's "n":
//   {"n":1,"cmd":"comando","linha":"tag @s list"}   -> {"n":1,"corpo":{...},"fechar":false}
//   {"n":2,"cmd":"mudar","tags":[...],"vida":20,"dimensao":0,"posicao":{...},
//    "respostas":{"jaula":{"estado":"erro","extra":"nao_montou"},"ping":"silencio"},
//    "erros":{"errado":"pt"},"pacote":false}        -> {"n":2,"ok":true}
//   {"n":3,"cmd":"ver"}                             -> {"n":3,"tags":[...],"ordens":[...]}
// "fechar" true: the game closes the link after answering (closewebsocket). "pacote" false: a world
// without the add-on, where the game accepts every script event and nobody reads it.
import readline from 'node:readline';

import { lerOrdem, Lembranca, nomeTag, VERSAO_ADDON } from '../../../addon/Vantiro_BP/scripts/protocolo.js';

const mundo = {
  tags: new Set(),
  vida: 20,
  dimensao: 0,
  posicao: { x: 10.5, y: 64, z: -3.25 },
  respostas: {},
  erros: {},
  ordens: [],
  pacote: true,
};
const feitos = new Lembranca();

const SINTAXE = {
  en: (l) => `Syntax error: Unexpected "${l}": at "${l}"`,
  pt: (l) => `Erro de sintaxe: "${l}" inesperado`,
  es: (l) => `Error de sintaxis: "${l}" inesperado`,
};

function ordem(linha) {
  if (!mundo.pacote) return;
  const espaco = linha.indexOf(' ', 'scriptevent '.length);
  const id = linha.slice('scriptevent '.length, espaco < 0 ? undefined : espaco);
  const lida = lerOrdem(id, espaco < 0 ? '' : linha.slice(espaco + 1));
  if (!lida.ok) {
    if (lida.id !== undefined) mundo.tags.add(nomeTag(lida.id, 'nao_suportado', lida.op));
    return;
  }
  const o = lida.ordem;
  mundo.ordens.push({ op: lida.op, ordem: o });
  if (feitos.tem(o.i)) {
    mundo.tags.add(nomeTag(o.i, 'ok', 'repetida'));
    return;
  }
  feitos.marcar(o.i);
  const roteiro = mundo.respostas[lida.op];
  if (roteiro === 'silencio') return;
  if (roteiro) {
    mundo.tags.add(nomeTag(o.i, roteiro.estado, roteiro.extra));
    return;
  }
  if (lida.op === 'ping') mundo.tags.add(nomeTag(o.i, 'ok', `v=${VERSAO_ADDON.replace(/\./g, '_')}`));
  else if (lida.op === 'jaula') mundo.tags.add(nomeTag(o.i, 'ok', `s=${o.s}`));
  else mundo.tags.add(nomeTag(o.i, 'ok', ''));
}

function comando(linha) {
  for (const [prefixo, idioma] of Object.entries(mundo.erros)) {
    if (linha.startsWith(prefixo)) return { statusCode: -2147483648, statusMessage: `§c${SINTAXE[idioma](prefixo)}` };
  }
  if (linha === 'tag @s list') {
    const tags = [...mundo.tags];
    return { statusCode: 0, statusMessage: `Ana tem ${tags.length} tags: ${tags.map((t) => `§a${t}§r`).join(', ')}` };
  }
  const remover = /^tag @s remove "(.*)"$/.exec(linha);
  if (remover) {
    mundo.tags.delete(remover[1]);
    return { statusCode: 0, statusMessage: 'Tag removida' };
  }
  if (linha === 'querytarget @s') {
    return { statusCode: 0, details: JSON.stringify([{ dimension: mundo.dimensao, position: mundo.posicao, uniqueId: '-1' }]) };
  }
  if (linha === 'scoreboard players test @s vantiro_vida 1 *') {
    return mundo.vida >= 1
      ? { statusCode: 0, statusMessage: `Score ${mundo.vida} is in range 1 to 2147483647` }
      : { statusCode: -2147483648, statusMessage: `Score ${mundo.vida} is NOT in range 1 to 2147483647` };
  }
  if (linha.startsWith('scriptevent vantiro:')) {
    ordem(linha);
    return { statusCode: 0, statusMessage: 'Script event sent' };
  }
  return { statusCode: 0, statusMessage: `ok: ${linha}` };
}

const pedidos = {
  comando: (p) => ({ corpo: comando(p.linha), fechar: p.linha === 'closewebsocket' }),
  mudar: (p) => {
    if (p.tags) mundo.tags = new Set(p.tags);
    for (const k of ['vida', 'dimensao', 'posicao', 'respostas', 'erros', 'pacote']) if (k in p) mundo[k] = p[k];
    return { ok: true };
  },
  ver: () => ({ tags: [...mundo.tags], ordens: mundo.ordens }),
};

readline.createInterface({ input: process.stdin }).on('line', (linha) => {
  if (!linha.trim()) return;
  let p = {};
  try {
    p = JSON.parse(linha);
    process.stdout.write(JSON.stringify({ n: p.n, ...pedidos[p.cmd](p) }) + '\n');
  } catch (e) {
    process.stdout.write(JSON.stringify({ n: p.n, erro: String(e.message) }) + '\n');
  }
});
process.stdin.on('end', () => process.exit(0));
