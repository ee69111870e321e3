// The broadcast pages' "no data" notice and LivePix's voice, in headless Chromium: the pages and their
// policy come from the real program, the data routes are answered by this script. Before a page's
// first good answer it says why it is empty, naming its own module; after it, a program that stops
// answering leaves the page blank (OBS would put the notice on the broadcast). A LivePix widget alert
// that carries LivePix's voice plays it from LivePix's media host once the alert sound had its time.
// Usage: node overlays_avisos_navegador.mjs http://127.0.0.1:<porta>/ <arquivo.mp3>   (exit 0 when every check passed)
import fs from "node:fs";
import { chromium } from "playwright-core";

const [base, mp3] = process.argv.slice(2);
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow
const FECHADO = "Vantiro: o programa não respondeu (ele está aberto?).";
const ligue = (nome) => "Vantiro: ligue o módulo “" + nome + "” no painel (aba Módulos).";
const aviso = (p) => p.evaluate(() => {
  const s = document.getElementById("sem-dados");
  return s && !s.hidden ? s.textContent : "";
});

let navegador;
try {
  navegador = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--autoplay-policy=no-user-gesture-required"] });

  // Each page in turn: the program closed, then its module off, then answering, then closed again.
  const paginas = [
    { caminho: "/overlay/alertas.html", rota: "/api/modulos/overlays/dados", modulo: "Alertas na tela", dados: { seq: 0, eventos: [] } },
    { caminho: "/overlay/espectadores.html", rota: "/api/modulos/overlays/dados", modulo: "Alertas na tela", dados: { seq: 0, eventos: [] } },
    { caminho: "/overlay/sons.html", rota: "/api/modulos/sons/dados", modulo: "Sons da live", dados: { seq: 0, sons: [] } },
    { caminho: "/overlay/mortes.html", rota: "/api/modulos/mortes/dados", modulo: "Contador de mortes", dados: { ok: true, n: 3 } },
  ];
  for (const pg of paginas) {
    const p = await navegador.newPage({ viewport: { width: 800, height: 300 } });
    let modo = "fechado", polls = 0;
    await p.route((u) => u.pathname === pg.rota, async (r) => {
      polls++;
      if (modo === "fechado") return r.abort("connectionrefused");
      const corpo = modo === "desligado" ? { ok: false, erro: "esse módulo está desligado ou não tem essa função" } : pg.dados;
      return r.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(corpo) });
    });
    await p.goto(new URL(pg.caminho, base).href);
    // Once `n` more polls were asked, the page has drawn the answer to at least one of them.
    const depois = async (n) => {
      const alvo = polls + n;
      for (const fim = Date.now() + ESPERA.timeout; Date.now() < fim && polls < alvo;) await p.waitForTimeout(100);
    };
    await depois(2);
    conferir((await aviso(p)) === FECHADO, pg.caminho + ": antes da primeira resposta, o programa fechado é dito (" + (await aviso(p)) + ")");
    modo = "desligado";
    await depois(2);
    conferir((await aviso(p)) === ligue(pg.modulo), pg.caminho + ": o módulo desligado é o da página (" + (await aviso(p)) + ")");
    modo = "ok";
    await p.waitForFunction(() => document.body.dataset.dados === "ok", null, ESPERA);
    await depois(1);
    conferir((await aviso(p)) === "", pg.caminho + ": com dados, nenhum aviso");
    modo = "fechado";
    await depois(3);
    conferir((await aviso(p)) === "", pg.caminho + ": depois da primeira resposta, o programa fechado não aparece na live");
    modo = "desligado";
    await depois(3);
    conferir((await aviso(p)) === "", pg.caminho + ": depois da primeira resposta, o módulo desligado não aparece na live");
    await p.close();
  }

  // LivePix's voice of a widget alert, after the alert sound's seconds; a voice of another host is not played.
  const p = await navegador.newPage({ viewport: { width: 1280, height: 720 } });
  const erros = [];
  p.on("pageerror", (e) => erros.push("pageerror: " + e.message));
  const vozes = [];
  let mostrado = 0;
  await p.route("https://cdn.livepix.gg/**", (r) => {
    vozes.push({ url: r.request().url(), quando: Date.now() });
    return r.fulfill({ status: 200, contentType: "audio/mpeg", body: fs.readFileSync(mp3) });
  });
  await p.route("https://outro.example/**", (r) => { vozes.push({ url: r.request().url(), quando: Date.now() }); return r.abort(); });
  let eventos = [], seq = 0;
  await p.route((u) => u.pathname === "/api/modulos/overlays/dados", (r) => {
    const e = eventos;
    eventos = [];
    for (const x of e) seq = Math.max(seq, x.id);
    return r.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ seq, eventos: e }) });
  });
  await p.goto(new URL("/overlay/alertas.html", base).href);
  await p.waitForFunction(() => document.body.dataset.dados === "ok", null, ESPERA);
  const lp = (tts) => ({ min: 1, max: 2, som: true, audio: 1.5, tts });
  eventos = [
    { id: 1, tipo: "livepix", p: "livepix", nome: "Ana", valor: 5, msg: "oi", teste: false, lp: lp("https://outro.example/voz.mp3") },
    { id: 2, tipo: "livepix", p: "livepix", nome: "Bia", valor: 7, msg: "olá", teste: false, lp: lp("https://cdn.livepix.gg/tts/voz-bia.mp3") },
  ];
  await p.waitForFunction(() => [...document.querySelectorAll(".alerta .titulo")].some((t) => t.textContent.includes("Bia")), null, ESPERA);
  mostrado = Date.now();
  await p.waitForFunction(() => document.body.dataset.vozes === "1", null, ESPERA).catch(() => {});
  conferir((await p.evaluate(() => document.body.dataset.vozes)) === "1", "alertas: a voz do LivePix tocou");
  conferir(vozes.length === 1 && vozes[0].url === "https://cdn.livepix.gg/tts/voz-bia.mp3",
           "alertas: só a voz do servidor do LivePix foi pedida (" + vozes.map((v) => v.url).join(", ") + ")");
  // The card appears a frame or two before it is seen here: the margin keeps the check from racing it.
  conferir(vozes.length === 1 && vozes[0].quando - mostrado >= 1000, "alertas: a voz veio depois do som do alerta");
  conferir(erros.length === 0, "alertas: nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
  await p.close();
} catch (e) {
  falhas.push(String(e && e.stack || e));
  console.log("FALHA " + (e && e.stack || e));
} finally {
  if (navegador) await navegador.close();
}
process.exit(falhas.length === 0 ? 0 : 1);
