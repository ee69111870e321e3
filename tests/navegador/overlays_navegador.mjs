// The four OBS pages and the panel's Overlays tab in headless Chromium against the real program's
// routes (nothing intercepted). The C++ test drives the program's fakes; the two talk by lines:
// this script prints "PRONTO <n>" once its pages have polled and waits for "SEGUE" on its input.
// Step 1: a gift from a viewer whose name is markup, the TikTok viewer count and a death arrive;
// step 2: the counter's mode and label and the death counter's look change; step 3: a sound whose
// name has accents is played.
// Usage: node overlays_navegador.mjs http://127.0.0.1:<porta>/   (exit 0 when every check passed)
import readline from "node:readline";
import { chromium } from "playwright-core";

const base = process.argv[2];
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow
const HOSTIL = "<img src=x onerror=alert(1)>";
const linhas = readline.createInterface({ input: process.stdin });
const fila = [];
let quem = null;
linhas.on("line", (l) => { if (quem) { const q = quem; quem = null; q(l); } else fila.push(l); });
const proximaLinha = () => (fila.length ? Promise.resolve(fila.shift()) : new Promise((r) => { quem = r; }));
async function etapa(n) {
  console.log("PRONTO " + n);
  const l = await proximaLinha();
  if (l.trim() !== "SEGUE") throw new Error("esperava SEGUE, veio " + l);
}

let navegador;
const paginas = [];
async function abrir(caminho, largura, altura) {
  const p = await navegador.newPage({ viewport: { width: largura, height: altura } });
  const erros = [];
  p.on("pageerror", (e) => erros.push("pageerror: " + e.message));
  p.on("console", (m) => { if (m.type() === "error") erros.push("console: " + m.text()); });
  p.on("dialog", (d) => { erros.push("dialog: " + d.message()); d.dismiss().catch(() => {}); });
  // Every policy report the page makes, and every script error it sends to the program's diary.
  await p.addInitScript(() => {
    window.__relatos = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__relatos.push(e.violatedDirective + " " + e.blockedURI));
  });
  const logs = [];
  p.on("request", (r) => { if (r.url().endsWith("/api/log")) logs.push(r.postData()); });
  const resp = await p.goto(new URL(caminho, base).href);
  paginas.push({ p, erros, logs, nome: caminho });
  return { p, resp };
}
const semMarcacao = (p, sel) => p.evaluate((s) => document.querySelectorAll(s + " img, " + s + " script, " + s + " b").length === 0, sel);

try {
  navegador = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--autoplay-policy=no-user-gesture-required"] });

  const alertas = await abrir("/overlay/alertas.html", 1280, 720);
  conferir(alertas.resp.status() === 200 && /default-src 'none'/.test(alertas.resp.headers()["content-security-policy"] || ""),
           "alertas: servido com a política do overlay");
  await alertas.p.waitForRequest((r) => /\/api\/modulos\/overlays\/dados\?desde=\d+$/.test(r.url()), ESPERA);
  const sons = await abrir("/overlay/sons.html", 400, 200);
  await sons.p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
  const mortes = await abrir("/overlay/mortes.html", 400, 200);
  await mortes.p.waitForFunction(() => document.getElementById("mortes").dataset.n === "0", null, ESPERA);
  const esp = await abrir("/overlay/espectadores.html", 800, 300);
  await esp.p.waitForSelector("#contador .total", ESPERA);

  await etapa(1);
  await alertas.p.waitForSelector(".alerta", ESPERA);
  const texto = await alertas.p.textContent(".alerta .titulo");
  conferir(texto === HOSTIL + " mandou 3x Rosa!", "alertas: o presente do programa, com o nome como texto (" + texto + ")");
  conferir(await semMarcacao(alertas.p, "#palco .titulo"), "alertas: o nome do espectador não virou marcação");
  conferir(await alertas.p.evaluate(() => getComputedStyle(document.querySelector(".alerta")).borderTopColor === "rgb(255, 122, 168)"),
           "alertas: a cor do presente do TikTok");
  await sons.p.waitForFunction(() => Number(document.body.dataset.tocados || 0) >= 1, null, ESPERA);
  conferir((await sons.p.evaluate(() => document.body.dataset.ultimo)) === "aplausos.mp3", "sons: tocou o som do presente");
  await mortes.p.waitForFunction(() => document.getElementById("mortes").dataset.n === "1", null, ESPERA);
  conferir((await mortes.p.textContent("#n")) === "1", "mortes: a morte da live aparece");
  await esp.p.waitForFunction(() => (document.querySelector("#contador .total") || {}).textContent === "1.234", null, ESPERA);
  conferir(true, "espectadores: o número do TikTok");

  await etapa(2);
  await esp.p.waitForSelector("#contador .separados", ESPERA);
  conferir((await esp.p.textContent("#contador .rotulo")) === HOSTIL && await semMarcacao(esp.p, "#contador"),
           "espectadores: separados, rótulo como texto");
  conferir((await esp.p.textContent("#contador .separados")).includes("TikTok1.234"), "espectadores: uma linha por plataforma");
  await mortes.p.waitForFunction(() => document.getElementById("mortes").className === "cartao", null, ESPERA);
  conferir(true, "mortes: o visual cartão");

  // The panel's Overlays tab over the same program.
  const painel = await abrir("/", 1366, 900);
  await painel.p.waitForSelector("#aba-overlays", ESPERA);
  await painel.p.click("#aba-overlays");
  await painel.p.waitForFunction(() => document.getElementById("mortes-n").textContent === "1", null, ESPERA);
  await painel.p.click("#mortes-mais");
  await painel.p.waitForFunction(() => document.getElementById("mortes-n").textContent === "2", null, ESPERA);
  conferir(true, "painel: +1 no contador de mortes");
  await painel.p.waitForFunction(() => (document.getElementById("sons-lista") || {}).textContent.includes("aplausos.mp3"), null, ESPERA);
  conferir(true, "painel: a lista de sons");
  await mortes.p.waitForFunction(() => document.getElementById("mortes").dataset.n === "2", null, ESPERA);
  conferir(true, "mortes: o ajuste do painel chega à página");
  await painel.p.click("#testar-seguir");
  await alertas.p.waitForFunction(() => [...document.querySelectorAll(".alerta .titulo")].some((t) => t.textContent.includes("(teste)")),
                                  null, ESPERA);
  conferir(true, "painel: o teste de alerta chega à página");

  // Step 3: a sound whose name has accents ("ção é bom.mp3", kept as "ção_é_bom.mp3") is played.
  await etapa(3);
  await sons.p.waitForFunction(() => Number(document.body.dataset.tocados || 0) >= 2, null, ESPERA);
  const acentuado = await sons.p.evaluate(() => document.body.dataset.ultimo);
  conferir(acentuado === "ção_é_bom.mp3", "sons: tocou o som de nome com acento (" + acentuado + ")");

  for (const { p, erros, logs, nome } of paginas) {
    const relatos = await p.evaluate(() => window.__relatos);
    conferir(erros.length === 0 && relatos.length === 0 && logs.length === 0,
             nome + ": nenhum erro de script nem relato da política" +
             (erros.length + relatos.length + logs.length ? ": " + erros.concat(relatos, logs).join(" | ") : ""));
  }
} catch (e) {
  falhas.push(String(e && e.stack || e));
  console.log("FALHA " + (e && e.stack || e));
} finally {
  if (navegador) await navegador.close();
  linhas.close();
}
process.exit(falhas.length === 0 ? 0 : 1);
