// The panel page in headless Chromium against a running program: its own inline scripts run,
// a script planted in the page does not, and a page of another origin cannot make the panel act.
// Usage: node painel_navegador.mjs http://127.0.0.1:<porta>/   (exit 0 when every check passed)
import http from "node:http";
import { chromium } from "playwright-core";

const painel = process.argv[2];
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow

async function estado() {
  const r = await fetch(new URL("/api/estado", painel));
  return r.json();
}

// A page of another origin (another port of this PC, as any local program or site could serve).
const outro = http.createServer((req, res) => {
  res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
  res.end("<!doctype html><title>outro</title><p>outro site</p>");
});
await new Promise((ok) => outro.listen(0, "127.0.0.1", ok));
const outroUrl = `http://127.0.0.1:${outro.address().port}/`;

const navegador = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
});
try {
  const pagina = await navegador.newPage();
  const violacoes = [], errosCarga = [];
  pagina.on("console", (m) => {
    if (/Content Security Policy/i.test(m.text())) violacoes.push(m.text());
    if (m.type() === "error") errosCarga.push(m.text());
  });
  pagina.on("pageerror", (e) => errosCarga.push(e.message));
  await pagina.goto(painel);
  // The page's own inline script polls the snapshot and marks the page ready.
  await pagina.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
  conferir((await pagina.textContent("#estado")) === "PARADO", "o script da própria página rodou (PARADO)");
  // Two more polls of the snapshot answered: what the page's scripts do on load has run by then.
  for (let i = 0; i < 2; i++) await pagina.waitForResponse((r) => new URL(r.url()).pathname === "/api/estado", ESPERA);
  conferir(errosCarga.length === 0, "a página carregou sem erro de script nem de política" + (errosCarga.length ? ": " + errosCarga.join(" | ") : ""));
  conferir(await pagina.isVisible("#iniciar") && (await pagina.textContent("#fila")).includes("Ninguém na fila."),
           "parado: INICIAR à vista e a fila vazia");
  // Every card the page files of the program folder add sits inside a tab, and nothing hangs
  // below the tabs.
  const arrumacao = await pagina.evaluate(() => ({
    fora: Array.from(document.querySelectorAll(".cartao, section, ul, details")).filter((c) => !c.closest("#app > section.aba") && !c.closest(".topo"))
      .map((c) => c.id || c.className || c.tagName),
    soltos: Array.from(document.body.children).filter((c) => !["app", ""].includes(c.id) || c.tagName === "SECTION")
      .filter((c) => !["SCRIPT", "NOSCRIPT", "LINK"].includes(c.tagName)).map((c) => c.tagName + "#" + c.id),
    abas: Array.from(document.querySelectorAll("nav.abas button")).map((b) => b.textContent),
    modos: Array.from(document.querySelectorAll("#sec-modos > .cartao")).map((c) => c.id),
    ajustes: Array.from(document.querySelectorAll("#sec-ajustes > .cartao")).map((c) => c.id),
  }));
  conferir(arrumacao.fora.length === 0 && arrumacao.soltos.length === 0,
           "todo cartão de módulo fica dentro de uma aba" + (arrumacao.fora.length + arrumacao.soltos.length ? ": " + arrumacao.fora.concat(arrumacao.soltos).join(", ") : ""));
  conferir(["cartao-modo-chat", "cartao-comandos", "cartao-comandos-lista", "cartao-drops", "cartao-aleatorio"].every((c) => arrumacao.modos.includes(c)) &&
           arrumacao.ajustes.includes("cartao-lista-blocos"), "os modos do chat na aba Modos, a lista de blocos em Ajustes: " + arrumacao.modos.join(" "));
  conferir(arrumacao.abas.indexOf("Modos") > arrumacao.abas.indexOf("Painel") && arrumacao.abas.indexOf("Modos") < arrumacao.abas.indexOf("Módulos"),
           "as abas na ordem: " + arrumacao.abas.join(" | "));
  // TikFinity connects only at INICIAR; the game watch probes the game from the opening, so its
  // link may already show the game's answer.
  conferir((await pagina.textContent("#lig-tikfinity")).endsWith("aguardando INICIAR") &&
           (await pagina.textContent("#lig-minecraft")).startsWith("Minecraft: "), "parado: TikFinity aguardando");

  // A script planted in the page (as text that got past the escaping would be) never runs.
  await pagina.evaluate(() => {
    const s = document.createElement("script");
    s.textContent = "window.plantado = 1";
    document.body.appendChild(s);
    const d = document.createElement("div");
    d.innerHTML = '<img src="x:" onerror="window.plantado2 = 1">';
    // Heard after the planted handler: once it ran, the planted one had its turn.
    d.querySelector("img").addEventListener("error", () => { window.imagemFalhou = 1; });
    document.body.appendChild(d);
  });
  await pagina.waitForFunction(() => window.imagemFalhou === 1, null, ESPERA);
  conferir(await pagina.evaluate(() => window.plantado === undefined), "script inline plantado não rodou");
  conferir(await pagina.evaluate(() => window.plantado2 === undefined), "atributo onerror plantado não rodou");
  conferir(violacoes.length > 0, "o navegador relatou a violação da política");

  // Another origin: the action header needs a preflight the panel never grants; without it the
  // panel refuses; a form post has no header either; and the panel cannot be framed.
  const fora = await navegador.newPage();
  await fora.goto(outroUrl);
  const tentativas = await fora.evaluate(async ([alvo, prazo]) => {
    const r = {};
    // A frame's page has come (the panel's answer, or the page that stands for a refused one):
    // once the panel has answered, what it was asked has been done or refused. Its first empty
    // page does not count.
    const carregou = (moldura) => new Promise((ok, falha) => {
      const desiste = setTimeout(() => falha(new Error("a moldura não carregou")), prazo);
      moldura.addEventListener("load", function aoCarregar() {
        let vazia = false;
        try { vazia = moldura.contentDocument && moldura.contentDocument.URL === "about:blank"; } catch (e) {}
        if (vazia) return;
        moldura.removeEventListener("load", aoCarregar);
        clearTimeout(desiste);
        ok();
      });
    });
    try {
      await fetch(alvo + "api/comando", { method: "POST", headers: { "X-Painel": "1", "Content-Type": "application/json" },
                                          body: JSON.stringify({ texto: "iniciar" }) });
      r.comCabecalho = "enviado";
    } catch (e) { r.comCabecalho = "bloqueado"; }
    try {
      await fetch(alvo + "api/comando", { method: "POST", mode: "no-cors", body: JSON.stringify({ texto: "iniciar" }) });
      r.semCabecalho = "enviado";
    } catch (e) { r.semCabecalho = "bloqueado"; }
    const f = document.createElement("form");
    f.method = "post"; f.action = alvo + "api/comando"; f.target = "alvo";
    const i = document.createElement("input"); i.name = "texto"; i.value = "iniciar"; f.appendChild(i);
    const fr = document.createElement("iframe"); fr.name = "alvo"; document.body.appendChild(fr);
    const respondido = carregou(fr);
    document.body.appendChild(f); f.submit();
    await respondido;
    const q = document.createElement("iframe"); q.id = "moldura-painel"; const enquadrado = carregou(q);
    q.src = alvo; document.body.appendChild(q);
    await enquadrado;
    return r;
  }, [painel, ESPERA.timeout]);
  conferir(tentativas.comCabecalho === "bloqueado", "outra origem não envia o cabeçalho X-Painel");
  // The frame's own document, read through the browser (the other origin's page cannot read it, so
  // its script could never tell): only a refusal leaves Chromium's error page in the frame; a panel
  // page framed there, or a frame that cannot be read, fails.
  const moldura = await (await fora.$("#moldura-painel")).contentFrame();
  const dentro = await moldura.evaluate(() => location.href).catch((e) => "ilegível: " + e.message);
  conferir(dentro.startsWith("chrome-error:"), "o painel não abre dentro de uma página de outra origem (a moldura mostra " + dentro + ")");
  const depois = await estado();
  conferir(!(depois.inicio && (depois.inicio.iniciado || depois.inicio.iniciando)), "outra origem não iniciou a rodada");

  // The panel's own button does act.
  await pagina.click("#iniciar");
  await pagina.waitForFunction(() => /RODANDO|INICIANDO/.test(document.getElementById("estado").textContent), null,
                               ESPERA);
  conferir(true, "o botão INICIAR do próprio painel iniciou a rodada");
  // A word typed in the command box shows its output in the console list.
  await pagina.fill("#comando", "idiomas");
  await pagina.press("#comando", "Enter");
  await pagina.waitForFunction(() => document.getElementById("console").textContent.includes("Idiomas dos blocos (o que o chat pode escrever)"), null,
                               ESPERA);
  conferir(true, "a palavra digitada na caixa mostra sua saída no console");
} catch (e) {
  falhas.push(String(e && e.stack || e));
  console.log("FALHA " + e);
} finally {
  await navegador.close();
  outro.close();
}
process.exit(falhas.length === 0 ? 0 : 1);
