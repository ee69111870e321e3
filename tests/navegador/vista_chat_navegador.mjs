// The detached chat window's page (the panel with ?vista=chat) in headless Chromium against the
// real program: its own title, the chat alone, no header or tabs; the panel itself unchanged.
// Usage: node vista_chat_navegador.mjs http://127.0.0.1:<porta>/
// Exit 0 when every check passed.
import { chromium } from "playwright-core";

const [painel] = process.argv.slice(2);
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 15000 };

let navegador;
try {
  navegador = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
  });
  const p = await navegador.newPage({ viewport: { width: 440, height: 780 } });
  const erros = [];
  p.on("pageerror", (e) => erros.push("pageerror: " + e.message));
  await p.goto(new URL("/?vista=chat", painel).href);
  await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
  await p.waitForSelector("#cartao-chat", { state: "visible", ...ESPERA });
  conferir((await p.title()) === "Chat da live", "a janela do chat tem o título próprio: " + (await p.title()));
  const visiveis = await p.evaluate(() => Array.from(document.querySelectorAll("section.aba, header.topo, nav.abas"))
    .filter((e) => e.offsetParent !== null).map((e) => e.id || e.className));
  conferir(visiveis.length === 1 && visiveis[0] === "sec-chat", "só o chat aparece: " + visiveis.join(", "));
  conferir(erros.length === 0, "sem erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));

  const q = await navegador.newPage({ viewport: { width: 1280, height: 900 } });
  await q.goto(painel);
  await q.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
  conferir((await q.title()) === "Vantiro", "o painel continua com o título Vantiro");
  conferir(await q.isVisible("nav.abas"), "o painel continua com as abas");
} catch (e) {
  falhas.push(String(e && e.stack || e));
  console.log("FALHA " + (e && e.stack || e));
} finally {
  if (navegador) await navegador.close();
}
process.exit(falhas.length === 0 ? 0 : 1);
