// Every enabled button of every tab of the panel, pressed in headless Chromium against the real
// program in the state the test set up (the game closed, refusing, hanging or answering garbage;
// TikFinity and Streamer.bot down). Each press that asks the program something must leave words in
// its own card: never an empty answer line, never a success followed by a problem, never the HTTP
// library's English, a C++ type name or a bare code on screen.
// Usage: node botoes_navegador.mjs http://127.0.0.1:<porta>/ <grupo> [<contagem do jogo>]
//   todos    the whole walk
//   drops    "Limpar fila" of the Drops card alone; prints PRONTO once its card answered
// With the address where the fake game tells how many commands it received, the game is one that
// answers none of them: a press during which commands reached it must not be told as done in the
// game.
// Exit 0 when every check passed.
import { chromium } from "playwright-core";

const [painel, grupo, contagem_jogo] = process.argv.slice(2);
// Commands the fake game received so far (it answered none of them).
const comandos_no_jogo = async () => contagem_jogo ? Number(await (await fetch(contagem_jogo)).text()) : 0;
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow
// Seconds since the script began, in the lines that mark its steps: a walk that took long shows where.
const INICIO = Date.now();
const desde = () => ((Date.now() - INICIO) / 1000).toFixed(1) + " s";

// Buttons that end, restart or replace the program, or wipe what the streamer made: not for a walk.
const PERIGOSOS = /sair|encerrar|fechar o programa|reiniciar|restaurar|atualizar agora|desfazer|excluir|apagar|remover (a|o) |esquecer|código novo/i;
const INGLES = /failed to connect|couldn'?t connect|connection refused|timed out|could not resolve|operation timed|connection reset|no route to host|ssl|curl/i;
const TIPO_CPP = /\b(ErroHttp|ErroMod|ErroBedrock|runtime_error|logic_error|filesystem_error|system_error|out_of_range|invalid_argument|bad_alloc|parse_error|type_error)\b|\bstd::|\w+::\w+\(|\b(java|javax|kotlin)\.[a-z]|\w(Exception|Throwable)\b|<(html|!doctype|body)\b|\.java:\d/i;
// A bare code: a line that is one, or one given as the reason after a colon or in parentheses at
// its end (the console lines a card shows quote game commands, whose ids are snake_case too).
const CODIGO = /(^|: |\()[a-z][a-z0-9]*(_[a-z0-9]+)+\)?\.?$/m;
const SUCESSO = /^(feito|salvo|pronto|kit mandado|teste enviado|tocando|sons salvos|ajustes .* salvos|lista limpa|contagem zerada|fila limpa: )/i;
const PROBLEMA = /não respondeu|não deu certo|recusou|não saiu|não chegou|não consegui|falhou/i;
// A first line that tells the game took what was asked (the other success lines are the general
// rules' business: a press may meet commands that the program's own chores sent meanwhile).
const FEITO_NO_JOGO = /mandad[oa] ao jogo|o jogo aceitou|feito no jogo|^kit mandado|\b(\d+) de \1 comandos sem erro|removid[oa]s\.?$/i;

// A real click, made only while the button stands enabled on the page. A list's answer may
// disable a button between the check above and the click (its last page reached): waiting for it
// to come back would press it long after its card was emptied, with other presses' words in it.
// Each try is short, so a button disabled meanwhile is seen soon; a try that ran out after its
// click reached the page (the page counts clicks) is not tried again.
async function clicar(b) {
  const fim = Date.now() + ESPERA.timeout;
  let erro = "";
  while (Date.now() < fim) {
    const estado = await b.evaluate((x) => ({ pode: x.isConnected && !x.disabled, cliques: window.__cliques }))
      .catch(() => ({ pode: false }));
    if (!estado.pode) return "o botão ficou desligado ou saiu da página" + (erro ? " (" + erro + ")" : "");
    try {
      await b.click({ timeout: 3000 });
      return "";
    } catch (e) {
      erro = String(e && e.message || e);
      if (await b.evaluate(() => window.__cliques).catch(() => estado.cliques) > estado.cliques) return "";
    }
  }
  return erro;
}

async function main() {
  const navegador = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
  });
  try {
    const p = await navegador.newPage({ viewport: { width: 1366, height: 900 } });
    p.on("dialog", (d) => d.accept().catch(() => {}));
    p.on("popup", (j) => j.close().catch(() => {}));
    // Every request the page makes to the program, counted as it starts and as it ends.
    await p.addInitScript(() => {
      const original = window.fetch;
      window.__pedidos = { comecados: 0, terminados: 0 };
      // The answer lines of the card around a control: its own line and the status lines in it.
      // Read from the card marked at the press: a press may redraw the control itself away.
      window.__linhas = () => {
        const c = document.querySelector(".cartao[data-passeio-cartao]");
        return c ? Array.from(c.querySelectorAll(".msg, [role=status]")) : [];
      };
      // A request the press itself starts begins while its click is being handled (before the next
      // task): a POST that another card's earlier press or a timer starts meanwhile is not its own.
      window.__no_clique = false;
      window.__pedidos.do_clique = 0;
      window.__cliques = 0;
      window.addEventListener("click", () => {
        window.__cliques++;
        window.__no_clique = true;
        setTimeout(() => { window.__no_clique = false; }, 0);
      }, true);
      window.fetch = function (rota, op) {
        const post = op && String(op.method || "").toUpperCase() === "POST" && !String(rota).startsWith("/api/log");
        if (window.__no_clique && !String(rota).startsWith("/api/log")) window.__pedidos.do_clique++;
        if (post) window.__pedidos.comecados++;
        return original.apply(this, arguments).finally(() => { if (post) window.__pedidos.terminados++; });
      };
    });
    await p.goto(painel);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
    console.log("nota  página pronta em " + desde());

    const abas = await p.$$eval("nav.abas button[role=tab]", (bs) => bs.map((b) => b.id.replace(/^aba-/, "")));
    let apertados = 0;
    for (const aba of abas) {
      if (grupo === "drops" && aba !== "modos") continue;
      await p.click("#aba-" + aba);
      await p.waitForSelector("#sec-" + aba + ":not([hidden])", ESPERA);
      console.log("nota  aba " + aba + " em " + desde());
      // The buttons as they stand when the tab opens, marked so each is found again after presses.
      const marcas = await p.$$eval("#sec-" + aba + " button", (bs, perigosos) => bs.map((b, i) => {
        b.dataset.passeio = String(i);
        const visivel = !!(b.offsetWidth || b.offsetHeight || b.getClientRects().length);
        const texto = (b.textContent || "").trim();
        return { i, texto, id: b.id, pode: visivel && !b.disabled && !new RegExp(perigosos, "i").test(texto) && !!b.closest(".cartao") };
      }).filter((b) => b.pode), PERIGOSOS.source);
      for (const m of marcas) {
        if (grupo === "drops" && m.id !== "drops-limpar") continue;
        const seletor = "#sec-" + aba + ' button[data-passeio="' + m.i + '"]';
        const b = await p.$(seletor);
        // A button an earlier press redrew away is gone: nothing to press.
        const presente = b && await b.isVisible().catch(() => false) && await b.isEnabled().catch(() => false);
        if (!presente) continue;
        const nome = aba + " / " + (m.id || m.texto);
        // The card's lines emptied first: whatever shows after the press is the press's.
        // Read through the handle found above: a snapshot may redraw the button away meanwhile,
        // and then there is nothing to press.
        const antes = await b.evaluate((x) => {
          const cartao = x.isConnected ? x.closest(".cartao") : null;
          if (!cartao) return null;
          for (const c of document.querySelectorAll("[data-passeio-cartao]")) delete c.dataset.passeioCartao;
          cartao.dataset.passeioCartao = "1";
          for (const l of window.__linhas()) { l.textContent = ""; l.classList.remove("ruim"); }
          return [window.__pedidos.comecados, window.__pedidos.do_clique];
        }).catch(() => null);
        if (antes === null) continue;
        const no_jogo_antes = await comandos_no_jogo();
        const t0 = Date.now();
        // A click that cannot be made (the button disabled, covered or gone meanwhile) presses
        // nothing; it is told, with how long it was tried, and so is one that took long to be made.
        const erro_clique = await clicar(b);
        const clique_s = (Date.now() - t0) / 1000;
        if (erro_clique || clique_s > 5)
          console.log("nota  " + nome + ": clique " + (erro_clique ? "não deu" : "feito") + " em " + clique_s.toFixed(1) + " s" +
                      (erro_clique ? ": " + erro_clique.split("\n").slice(0, 6).join(" | ") : ""));
        // The button only changes the page (opens a box, a tab, a file picker) unless its click
        // started a request and a POST followed.
        const pediu = await p.evaluate(([n, k]) => window.__pedidos.comecados > n && window.__pedidos.do_clique > k, antes);
        if (!pediu) continue;
        apertados++;
        // Its answers came back, then its card says something that is not a "…" of waiting.
        // How long the press took is printed with its card: a wait that ran out shows as its bound.
        const respondeu = await p.waitForFunction(() => window.__pedidos.terminados >= window.__pedidos.comecados, null, ESPERA)
          .then(() => true, () => false);
        const pronto = await p.waitForFunction(() => {
          const texto = window.__linhas().map((l) => l.textContent.trim()).filter(Boolean).join("\n");
          return texto && !/…$/.test(texto) ? texto : false;
        }, null, ESPERA).then((h) => h.jsonValue()).catch(() => "");
        const ruim = await p.evaluate(() => window.__linhas().some((l) => l.classList.contains("ruim")));
        const aviso = await p.$eval("#aviso", (a) => a.textContent.trim()).catch(() => "");
        const segundos = ((Date.now() - t0) / 1000).toFixed(1) + " s" + (respondeu ? "" : ", pedido sem resposta");
        conferir(!!pronto, nome + ": o cartão diz o que aconteceu [" + segundos + "]" +
                 (pronto ? " (" + pronto.replace(/\n/g, " | ") + ")" : ""));
        if (!pronto) continue;
        const primeira = pronto.split("\n")[0];
        conferir(!(SUCESSO.test(primeira) && (ruim || PROBLEMA.test(pronto.slice(primeira.length)))),
                 nome + ": nenhum sucesso seguido de problema");
        // A failure told of commands that its own lines count all as run (a slow game's answers).
        conferir(!(/^não deu certo/i.test(primeira) && /\b(\d+) de \1 comandos sem erro/.test(pronto) &&
                   !/FALHOU|NÃO FOI POSSÍVEL|-> HTTP \d{3}/.test(pronto)), nome + ": nenhuma falha dita de comandos que o jogo fez");
        if (contagem_jogo && await comandos_no_jogo() > no_jogo_antes)
          conferir(!FEITO_NO_JOGO.test(primeira), nome + ": o jogo não respondeu, e o cartão não diz que deu certo");
        for (const [texto, onde] of [[pronto, "cartão"], [aviso, "faixa de aviso"]]) {
          conferir(!INGLES.test(texto), nome + ": sem o inglês da biblioteca na " + onde + (INGLES.test(texto) ? " (" + texto + ")" : ""));
          conferir(!TIPO_CPP.test(texto), nome + ": sem nome de tipo na " + onde + (TIPO_CPP.test(texto) ? " (" + texto + ")" : ""));
          conferir(!CODIGO.test(texto), nome + ": sem código cru na " + onde + (CODIGO.test(texto) ? " (" + texto + ")" : ""));
        }
        if (grupo === "drops") console.log("PRONTO " + pronto.replace(/\n/g, " | "));
        // A press that moved to another tab is followed by the rest of this one.
        if (await p.$eval("#sec-" + aba, (s) => s.hidden)) await p.click("#aba-" + aba);
      }
    }
    conferir(apertados > (grupo === "drops" ? 0 : 20), "botões apertados: " + apertados + " em " + desde());
  } finally {
    await navegador.close();
  }
}

try {
  await main();
} catch (e) {
  conferir(false, "o roteiro quebrou: " + (e && e.stack ? e.stack : e));
}
// The failed checks again at the end, where a cut log still shows them.
console.log(falhas.length ? "FALHAS: " + falhas.length + "\n" + falhas.map((f) => "  " + f).join("\n") : "TUDO CERTO");
process.exit(falhas.length ? 1 : 0);
