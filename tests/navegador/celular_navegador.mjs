// The phone page in headless Chromium at phone width against the real phone server (nothing
// intercepted): the invitation link's confirmation page, its button, the phone panel behind the
// cookie it sets (no sideways scroll, no script error, no policy report), the PC-only route refused
// from there; then the PC panel's "Celular" card in the Ajustes tab, switched on, with a link.
// The card's QR code is saved as a picture for the caller to decode.
// Usage: node celular_navegador.mjs <link do convite> http://127.0.0.1:<porta do PC>/ <qr.png>
import { chromium } from "playwright-core";

const [link, pc, arquivoQr] = process.argv.slice(2);
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow

let navegador;
try {
  navegador = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
  });
  const contexto = await navegador.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const p = await contexto.newPage();
  const erros = [];
  p.on("pageerror", (e) => erros.push("pageerror: " + e.message));
  p.on("console", (m) => { if (m.type() === "error" && !/status of 40[13]/.test(m.text())) erros.push("console: " + m.text()); });
  await p.addInitScript(() => {
    window.__relatos = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__relatos.push(e.violatedDirective + " " + e.blockedURI));
  });

  await p.goto(link);
  conferir(await p.isVisible("button[type=submit]"), "o link mostra a página de confirmação com o botão");
  await Promise.all([p.waitForNavigation(ESPERA), p.click("button[type=submit]")]);
  const cookies = await contexto.cookies();
  const tfp = cookies.find((c) => c.name === "tfp");
  conferir(!!tfp && tfp.httpOnly && tfp.sameSite === "Strict", "o botão deixa o cookie tfp (HttpOnly, SameSite=Strict)");
  await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
  conferir(await p.evaluate(() => document.body.dataset.celular === "1"), "a página do celular abriu depois de entrar");
  const largura = await p.evaluate(() => document.documentElement.scrollWidth);
  conferir(largura <= 390, "sem rolagem para o lado na largura do celular (" + largura + " px)");
  conferir(!(await p.evaluate(() => !!document.getElementById("cartao-celular"))), "o cartão Celular não aparece no celular");
  conferir(await p.evaluate(() => { const c = document.getElementById("cartao-copia"); return !c || (c.hidden && !c.offsetParent); }),
           "o cartão Restaurar uma cópia (só pelo PC) não aparece no celular");
  // The Chat tab, the one module route the phone may use: its box, without the PC's settings.
  await p.click("#aba-chat");
  conferir(await p.isVisible("#chat-texto") && await p.isVisible("#chat-enviar") && !(await p.isVisible("#cartao-chat-ajustes")),
           "a aba Chat do celular tem a caixa de envio e não os ajustes do PC");
  await p.click("#aba-painel");
  const status = await p.evaluate(async () => (await fetch("/api/celular")).status);
  conferir(status === 403, "GET /api/celular recusado no celular (" + status + ")");
  const relatos = await p.evaluate(() => window.__relatos);
  conferir(erros.length === 0 && relatos.length === 0,
           "nenhum erro de script nem relato da política" + (erros.length + relatos.length ? ": " + erros.concat(relatos).join(" | ") : ""));

  // The PC panel: the card in Ajustes, on, with the phone link.
  const q = await navegador.newPage({ viewport: { width: 1280, height: 900 } });
  const errosPc = [];
  q.on("pageerror", (e) => errosPc.push("pageerror: " + e.message));
  await q.goto(pc);
  await q.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
  await q.click("#aba-ajustes");
  conferir(await q.evaluate(() => !!document.querySelector("#sec-ajustes #cartao-celular")), "o cartão Celular fica na aba Ajustes");
  await q.waitForFunction(() => document.querySelectorAll("#celular-links .celular-link").length > 0, null, ESPERA);
  const linkPc = await q.evaluate(() => document.querySelector("#celular-links .celular-link").textContent);
  conferir(/^http:\/\/127\.0\.0\.1:\d+\/\?k=[A-Za-z0-9_-]{22}$/.test(linkPc), "o cartão mostra o link do celular: " + linkPc);
  conferir((await q.textContent("#celular-ligar")) === "Desligar o celular", "o botão oferece desligar");
  conferir(/^2 celulares conectados\./.test(await q.textContent("#celular-detalhes")), "o cartão conta os dois celulares pareados (curl e este)");
  // The list of both phones comes with the card's last drawing: the QR code taken after it is the one that stays.
  await q.waitForFunction(() => document.querySelectorAll("#celular-aparelhos li").length === 2, null, ESPERA);
  conferir((await q.$$("#celular-qr svg")).length === 1 && (await q.$$("#celular-links .celular-link")).length === 1,
           "um QR code e um link, sem os de um desenho anterior");
  const desenho = await q.$("#celular-qr svg");
  conferir(!!desenho, "o cartão desenha o QR code");
  if (desenho) {
    await q.evaluate(() => { const s = document.querySelector("#celular-qr svg"); s.setAttribute("width", "400"); s.setAttribute("height", "400"); });
    await desenho.screenshot({ path: arquivoQr });
  }
  console.log("LINK_PC " + linkPc);
  const linhas = await q.$$eval("#celular-aparelhos li", (ls) => ls.map((l) => l.textContent));
  conferir(linhas.every((l) => /^Celular [0-9a-f]{12} · desde .+ · 127\.0\.0\.1Desconectar$/.test(l)),
           "o cartão lista cada celular com o seu botão: " + linhas.join(" | "));
  conferir(errosPc.length === 0, "painel do PC sem erro de script" + (errosPc.length ? ": " + errosPc.join(" | ") : ""));
} catch (e) {
  falhas.push(String(e && e.stack || e));
  console.log("FALHA " + (e && e.stack || e));
} finally {
  if (navegador) await navegador.close();
}
process.exit(falhas.length === 0 ? 0 : 1);
