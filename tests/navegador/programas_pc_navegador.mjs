// The panel's PC parts in headless Chromium against the real program's routes (nothing
// intercepted): the meter card in the Painel tab, and the Ajustes card of the companion programs, whose
// button starts a search that finds the Streamer.bot the C++ test left in the program's Downloads
// and the TikFinity it runs on the test's machine.
// Usage: node programas_pc_navegador.mjs http://127.0.0.1:<porta>/   (exit 0 when every check passed)
import { chromium } from "playwright-core";

const base = process.argv[2];
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow
const texto = (p, sel) => p.evaluate((s) => (document.querySelector(s) || {}).textContent || "", sel);

let navegador;
try {
  navegador = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
  });
  const p = await navegador.newPage({ viewport: { width: 1280, height: 900 } });
  const erros = [];
  p.on("pageerror", (e) => erros.push("pageerror: " + e.message));
  p.on("console", (m) => { if (m.type() === "error") erros.push("console: " + m.text()); });
  await p.addInitScript(() => {
    window.__relatos = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__relatos.push(e.violatedDirective + " " + e.blockedURI));
  });
  const logs = [];
  p.on("request", (r) => { if (r.url().endsWith("/api/log")) logs.push(r.postData()); });
  await p.goto(base);
  await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);

  // The meter, in the Painel tab: the computer's memory at once, then processor shares.
  conferir(await p.evaluate(() => !!document.querySelector("#sec-painel #cartao-uso-pc")), "o medidor fica na aba Painel");
  await p.waitForFunction(() => /RAM [\d.]+ MB \/ [\d.]+ MB \(\d+%\)$/.test((document.getElementById("medidor-pc") || {}).textContent || ""),
                          null, ESPERA);
  conferir(true, "medidor: a memória do PC");
  await p.waitForFunction(() => /^PC: CPU \d+%/.test((document.getElementById("medidor-pc") || {}).textContent || "") &&
                                /^Vantiro: CPU \d+% · RAM [\d.]+ MB$/.test((document.getElementById("medidor-programa") || {}).textContent || ""),
                          null, ESPERA);
  conferir(true, "medidor: o uso do processador (" + (await texto(p, "#medidor-pc")) + " | " + (await texto(p, "#medidor-programa")) + ")");

  // The card, inside Ajustes: no search yet (the program runs for a test); the button finds it.
  await p.click("#aba-ajustes");
  const noAjustes = await p.evaluate(() => !!document.querySelector("#sec-ajustes #cartao-programas"));
  conferir(noAjustes, "o cartão dos programas fica na aba Ajustes");
  await p.waitForFunction(() => (document.getElementById("programas-situacao") || {}).textContent === "Ainda não procurei neste PC.",
                          null, ESPERA);
  conferir(true, "antes da procura: ainda não procurei");
  await p.click("#programas-procurar");
  await p.waitForFunction(() => ((document.getElementById("programa-sb") || {}).textContent || "").includes("encontrado · "),
                          null, ESPERA);
  // The press's own card gives way to what the search found.
  await p.waitForFunction(() => (document.querySelector("#cartao-programas .msg") || {}).textContent !== "Procurando o Streamer.bot e o TikFinity no PC…",
                          null, ESPERA).catch(() => {});
  const msg = await texto(p, "#cartao-programas .msg");
  conferir(msg === "Procura terminada: Streamer.bot encontrado, TikFinity encontrado.", "o cartão do botão diz o que a procura achou: " + msg);
  const sb = await texto(p, "#programa-sb"), tf = await texto(p, "#programa-tf");
  conferir(sb === "Streamer.bot: encontrado · versão 0.2.5 · achado numa pasta", "Streamer.bot achado: " + sb);
  conferir(tf === "TikFinity: encontrado · versão 1.4 · aberto agora", "TikFinity aberto na máquina do teste: " + tf);
  conferir((await texto(p, "#programas-situacao")).startsWith("Última procura: "), "a situação diz quando procurou");

  const relatos = await p.evaluate(() => window.__relatos);
  conferir(erros.length === 0 && relatos.length === 0 && logs.length === 0,
           "nenhum erro de script nem relato da política" +
           (erros.length + relatos.length + logs.length ? ": " + erros.concat(relatos, logs).join(" | ") : ""));
} catch (e) {
  falhas.push(String(e && e.stack || e));
  console.log("FALHA " + (e && e.stack || e));
} finally {
  if (navegador) await navegador.close();
}
process.exit(falhas.length === 0 ? 0 : 1);
