// The floating chat's own page (/flutuante) in headless Chromium against the real program's routes:
// the unified chat's sample lines show as text only, the live numbers head the page, the box
// sends through the floating chat's send route, which answers with the unified chat's sender, the
// saved settings are applied, and the window the program opened (the mark in its address) reports
// where it stands while the same page elsewhere (a tab, a preview) never does.
// Usage: node flutuante_navegador.mjs http://127.0.0.1:<porta>/   (exit 0 when every check passed)
import { chromium } from "playwright-core";

const painel = process.argv[2];
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow

async function postar(rota, corpo) {
  const r = await fetch(new URL(rota, painel), { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" },
                                                 body: JSON.stringify(corpo || {}) });
  return r.json();
}

const navegador = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
});
try {
  const p = await navegador.newPage();
  const erros = [];
  p.on("pageerror", (e) => erros.push(e.message));
  p.on("console", (m) => { if (m.type() === "error") erros.push(m.text()); });
  const enviados = [];
  const eEnvio = (r) => r.request().method() === "POST" && r.url().endsWith("/api/modulos/flutuante/enviar");
  // Noted as the answer arrives; its body is read when it is checked.
  p.on("response", (r) => {
    if (eEnvio(r)) enviados.push({ pedido: r.request().postDataJSON(), resposta: r.json().catch(() => null) });
  });
  await p.goto(new URL("/flutuante", painel).href);
  const exemplo = await postar("/api/modulos/flutuante/exemplo", {});
  conferir(exemplo.ok === true, "exemplo do chat pela rota do chat flutuante");
  await p.waitForFunction(() => document.querySelectorAll("#linhas li").length > 0, null, ESPERA).catch(() => {});
  const linhas = await p.$$eval("#linhas li", (lis) => lis.map((li) => ({
    texto: li.textContent, filhos: Array.from(li.querySelectorAll("*")).map((e) => e.tagName) })));
  conferir(linhas.length > 0, "as linhas do chat aparecem (" + linhas.length + ")");
  conferir(linhas.every((l) => l.texto.length > 0 && l.filhos.every((t) => t === "SPAN")), "cada linha é só texto, com o nome e a plataforma");
  await p.waitForFunction(() => document.getElementById("numeros").textContent.includes("mensagens"), null, ESPERA).catch(() => {});
  conferir((await p.textContent("#numeros")).includes("mensagens"), "os números da live no topo");

  // The box (shown only with a platform to send to) posts to the send route.
  await p.evaluate(() => { document.getElementById("enviar").hidden = false; });
  await p.fill("#texto", "  oi   chat  ");
  // The box may clear before the answer comes: the answer itself is waited for.
  const envio = p.waitForResponse(eEnvio, ESPERA).catch(() => null);
  await p.click("#mandar");
  await envio;
  await p.waitForFunction(() => document.getElementById("aviso").textContent !== "" || document.getElementById("texto").value === "",
                          null, ESPERA).catch(() => {});
  conferir(enviados.length === 1 && enviados[0].pedido.texto === "  oi   chat  ", "o texto vai à rota de envio do chat flutuante");
  const resp = enviados[0] && (await enviados[0].resposta);
  conferir(resp && typeof resp.ok === "boolean" && resp.erro !== "O chat ainda está abrindo.", "quem responde é o envio do chat unificado: " + JSON.stringify(resp));
  if (resp && resp.ok === false) conferir((await p.textContent("#aviso")) === String(resp.erro), "a recusa aparece na janela");

  // The settings the panel saves reach the page: background, opacity, theme, the numbers, the lock.
  const geos = [];
  const salvo = await postar("/api/modulos/flutuante/config", { origem: "painel", fundo: "escuro", opacidade: 0.5,
    estatisticas: false, travado: true, negrito: true, tema: { texto: "#112233" } });
  conferir(salvo.ok === true, "ajustes salvos pela rota do painel");
  await p.waitForFunction(() => document.body.classList.contains("travado"), null, ESPERA).catch(() => {});
  const visto = await p.evaluate(() => ({
    classes: Array.from(document.body.classList), opacidade: getComputedStyle(document.body).opacity,
    numeros: document.getElementById("numeros").hidden, caixa: document.getElementById("enviar").hidden,
    texto: getComputedStyle(document.body).color, cliques: getComputedStyle(document.body).pointerEvents }));
  conferir(visto.classes.includes("escuro") && visto.classes.includes("negrito"), "fundo escuro e letras em negrito: " + visto.classes);
  conferir(visto.opacidade === "0.5", "a opacidade salva (" + visto.opacidade + ")");
  conferir(visto.numeros && visto.caixa, "sem os números e sem a caixa de envio quando pedido/travado");
  conferir(visto.cliques === "none", "travada, a janela não pega cliques");
  conferir(visto.texto === "rgb(17, 34, 51)", "a cor do texto do tema (" + visto.texto + ")");
  // Where the window stands goes to the route as the window's own report ("janela"), once (a
  // window of a floating chat's size: a full screen's is not taken for one).
  await postar("/api/modulos/flutuante/config", { origem: "painel", travado: false });
  const q = await navegador.newPage({ viewport: { width: 420, height: 640 } });
  let leiturasJanela = 0;
  q.on("request", (r) => {
    if (r.method() === "GET" && r.url().endsWith("/api/modulos/flutuante/config")) leiturasJanela++;
  });
  // A report is noted once its answer is in: the saved settings are read right after.
  q.on("requestfinished", (r) => {
    if (r.method() === "POST" && r.url().endsWith("/api/modulos/flutuante/config")) geos.push(r.postDataJSON());
  });
  // The window the program opens carries the mark in its address.
  await q.goto(new URL("/flutuante?janela=1", painel).href);
  for (const fim = Date.now() + ESPERA.timeout; Date.now() < fim && !geos.some((g) => g.origem === "janela");) await q.waitForTimeout(100);
  const geo = geos.find((g) => g.origem === "janela");
  conferir(!!geo && ["x", "y", "w", "h"].every((k) => Number.isInteger(geo[k])), "a janela informa onde está: " + JSON.stringify(geo));
  if (geo) {
    const cfg = (await (await fetch(new URL("/api/modulos/flutuante/config", painel))).json()).cfg;
    conferir(cfg.x === geo.x && cfg.y === geo.y && cfg.w === geo.w && cfg.h === geo.h, "a geometria informada ficou salva");
    // More rounds of the window's cycle without another report: each round reads its settings and
    // tells its place in the same turn, so a report of the second would be in before the third's read.
    const alvo = leiturasJanela + 3;
    for (const fim = Date.now() + ESPERA.timeout; Date.now() < fim && leiturasJanela < alvo;) await q.waitForTimeout(50);
    conferir(leiturasJanela >= alvo, "a janela segue lendo os ajustes (" + leiturasJanela + " leituras)");
    conferir(geos.filter((g) => g.origem === "janela").length === 1, "parada no lugar, a janela não repete o aviso");
    // The same page without the mark (a browser tab, a preview, a browser source smaller than a
    // screen): it reads its settings every second and never posts its own place as the window's.
    const previa = await navegador.newPage({ viewport: { width: 360, height: 500 } });
    let leituras = 0;
    const postsPrevia = [];
    previa.on("request", (r) => {
      if (!r.url().endsWith("/api/modulos/flutuante/config")) return;
      if (r.method() === "GET") leituras++;
      else postsPrevia.push(r.postDataJSON());
    });
    await previa.goto(new URL("/flutuante", painel).href);
    // Four rounds of the page's cycle: the marked window had reported by its second.
    for (let i = 0; i < 150 && leituras < 4; i++) await previa.waitForTimeout(100);
    const depois = (await (await fetch(new URL("/api/modulos/flutuante/config", painel))).json()).cfg;
    conferir(leituras >= 4 && postsPrevia.length === 0 && depois.w === geo.w && depois.h === geo.h && depois.x === geo.x,
             "uma página sem a marca (aba, prévia, fonte do OBS) não informa a própria geometria: " + leituras + " leituras, " +
             JSON.stringify(postsPrevia));
    await previa.close();
  }
  conferir(erros.length === 0, "sem erros na página: " + erros.join(" | "));
} finally {
  await navegador.close();
}
if (falhas.length) { console.log(falhas.length + " falha(s)"); process.exit(1); }
