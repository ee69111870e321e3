// The panel's tabs in headless Chromium against the real program and its real routes (nothing
// intercepted): every module card inside its tab, the controls of the chat modes, the chat, the
// Streamer.bot link and its messages, the Bedrock choice, the platform actions and the editor of
// actions acting on the program; the broadcast overlays never blank.
// Usage: node abas_navegador.mjs http://127.0.0.1:<porta>/ <grupo> [argumentos]
//   abas                       the whole tour (a fresh program)
//   comando <id> <sim|nao>     switches one command of the Commands mode from its list
//   senha <porta> <senha>      types the Streamer.bot port and password in the Conexão tab and
//                              waits for the link to report it is connected
//   vista_chat                 the detached chat window's page (?vista=chat) beside the panel
//   copia                      the backup download tells, in its card, the sounds it left out
//   kit_dar                    "Dar o kit agora" against a game that answers each item its own way
//                              (bread taken, stick refused, cookie a refused key, carrot no answer,
//                              apple a cut reply): the card says what really happened
//   pedidos <nick=talvez|erro>… the Commands mode's recent requests and the panel's block column:
//                              a request that may have run in its own word and colour, a failed
//                              one as a failure
//   cartoes                    each action's outcome in its own card, with the game down; the
//                              console words kept out of the chat; the card, editor, history screens;
//                              no screen waiting for or promising the maker's service this copy lacks
// Exit 0 when every check passed.
import net from "node:net";
import { chromium } from "playwright-core";

const [painel, grupo, ...args] = process.argv.slice(2);
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow

async function estado() { return (await fetch(new URL("/api/estado", painel))).json(); }
async function esperarEstado(teste, ms = ESPERA.timeout) {
  const fim = Date.now() + ms;
  for (;;) {
    const f = await estado();
    if (teste(f) || Date.now() > fim) return f;
    await new Promise((ok) => setTimeout(ok, 200));
  }
}
const modulo = (f, id) => ((f.modulos || {}).dados || {})[id] || {};

let navegador;
async function abrir(largura = 1366, altura = 900) {
  const p = await navegador.newPage({ viewport: { width: largura, height: altura } });
  const erros = [];
  p.on("pageerror", (e) => erros.push("pageerror: " + e.message));
  p.on("console", (m) => { if (m.type() === "error") erros.push("console: " + m.text()); });
  p.on("dialog", (d) => d.accept().catch(() => {}));
  // Every POST the page makes and what the program answered; and every route it asked, as it asks.
  const respostas = [], pedidos = [];
  p.on("request", (r) => pedidos.push(new URL(r.url()).pathname));
  p.on("response", async (r) => {
    if (r.request().method() !== "POST") return;
    let corpo = null;
    try { corpo = await r.json(); } catch (e) { corpo = null; }
    respostas.push({ rota: new URL(r.url()).pathname, status: r.status(), corpo, pedido: r.request().postDataJSON() });
  });
  const resposta = async (rota, teste) => {
    for (const fim = Date.now() + ESPERA.timeout; Date.now() < fim;) {
      const achada = respostas.find((x) => x.rota === rota && (!teste || teste(x)));
      if (achada) return achada;
      await new Promise((ok) => setTimeout(ok, 100));
    }
    return null;
  };
  await p.goto(painel);
  await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
  return { p, erros, resposta, respostas, pedidos };
}
async function aba(p, id) {
  await p.click("#aba-" + id);
  await p.waitForSelector("#sec-" + id + ":not([hidden])", ESPERA);
}

try {
  navegador = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
  });

  if (grupo === "abas") {
    const { p, erros, resposta } = await abrir();
    // The frame: every card inside a tab, the tabs in their order.
    const arrumacao = await p.evaluate(() => ({
      fora: Array.from(document.querySelectorAll(".cartao")).filter((c) => !c.closest("#app > section.aba")).map((c) => c.id),
      abas: Array.from(document.querySelectorAll("nav.abas button")).map((b) => b.textContent),
    }));
    conferir(arrumacao.fora.length === 0, "cartões só dentro das abas" + (arrumacao.fora.length ? ": " + arrumacao.fora.join(", ") : ""));
    conferir(["Painel", "Chat", "Modos", "Mensagens", "Conexão", "Ações", "Ajustes", "Módulos", "Diário"].every((t) => arrumacao.abas.includes(t)),
             "as abas que os textos do programa citam existem: " + arrumacao.abas.join(" | "));

    // ---- Modos: the chat mode, the Commands mode's limits and types, its lists.
    await aba(p, "modos");
    await p.selectOption("#modo-chat", "comandos");
    const modo = await resposta("/api/modulos/drops/modo");
    conferir(modo && modo.corpo && modo.corpo.ok === true, "modos: o seletor muda o modo do chat pelo programa");
    let f = await esperarEstado((e) => modulo(e, "comandos").ligado === true);
    conferir(modulo(f, "comandos").ligado === true, "modos: o Modo Comandos ficou ligado");
    await p.waitForFunction(() => document.getElementById("comandos-situacao").textContent.includes("modo ligado"), null, ESPERA);
    await p.click("#comandos-limites summary");
    await p.fill("#comandos-fila_maxima", "44");
    await p.fill("#comandos-max_xp", "77");
    await p.click("#comandos-salvar");
    const lim = await resposta("/api/modulos/comandos/config", (x) => x.pedido && x.pedido.fila_maxima === 44);
    conferir(lim && lim.corpo.ok && lim.corpo.cfg.fila_maxima === 44 && lim.corpo.cfg.max_xp === 77, "modos: os limites salvam pelo programa");
    await p.uncheck("#comandos-tipo-itens");
    f = await esperarEstado((e) => ((modulo(e, "comandos").cfg || {}).tipos || {}).itens === false);
    conferir(((modulo(f, "comandos").cfg || {}).tipos || {}).itens === false, "modos: o tipo de pedido desliga");
    await p.check("#comandos-tipo-itens");
    await p.waitForSelector("#comandos-lista li[data-id='clima']", ESPERA);
    conferir((await p.locator("#comandos-lista li").count()) > 10, "modos: a lista de comandos vem do programa");
    await p.click("#comandos-subaba-efeitos");
    await p.waitForSelector("#comandos-lista li[data-id='speed']", ESPERA);
    conferir(true, "modos: a sub-aba Efeitos mostra os efeitos");
    await p.fill("#comandos-lista-busca", "velocidade");
    await p.waitForFunction(() => document.querySelectorAll("#comandos-lista li").length === 1, null, ESPERA);
    await p.click("#comandos-desligar-achados");
    const lote = await resposta("/api/modulos/comandos/ligar", (x) => x.pedido && x.pedido.filtrados === true);
    conferir(lote && lote.corpo.ok && lote.corpo.mudou === 1, "modos: desligar os achados muda só o que a busca achou");
    await p.click("#comandos-padrao");
    conferir(!!(await resposta("/api/modulos/comandos/tudo", (x) => x.corpo && x.corpo.ok)), "modos: voltar a lista ao padrão");
    await p.selectOption("#tempos-modo", "comandos");
    await p.fill("#tempos-validade", "95");
    await p.click("#tempos-salvar");
    const tempos = await resposta("/api/modulos/tempos/salvar");
    conferir(tempos && tempos.corpo.ok && tempos.corpo.valores.validade === 95, "modos: os tempos do modo salvam");
    await p.selectOption("#kits-modo", "comandos");
    await p.fill("#kits-busca", "pao");
    await p.waitForSelector("#kits-achados button", ESPERA);
    await p.click("#kits-achados button");
    await p.click("#kits-salvar");
    const kit = await resposta("/api/modulos/kits/salvar");
    conferir(kit && kit.corpo.ok && kit.corpo.kit.itens.some((i) => i.id === "bread"), "modos: o kit inicial ganha o item achado");

    // ---- Chat: the examples reach the list through the module; the gear changes its settings.
    await aba(p, "chat");
    await p.click("#chat-exemplo");
    await p.waitForFunction(() => document.querySelectorAll("#chat-lista li.msg").length >= 3, null, ESPERA);
    conferir(true, "chat: as mensagens de exemplo aparecem na lista");
    await p.click("#chat-exemplo-eventos");
    await p.waitForFunction(() => document.querySelectorAll("#chat-lista li.evento").length >= 3, null, ESPERA);
    conferir(true, "chat: os eventos de exemplo aparecem na lista");
    await p.check("#chat-plat-twitch");
    f = await esperarEstado((e) => (modulo(e, "chat").plataformas || []).includes("twitch"));
    conferir((modulo(f, "chat").plataformas || []).includes("twitch"), "chat: a engrenagem liga a Twitch");
    await p.fill("#chat-texto", "Olá, chat!");
    await p.click("#chat-enviar");
    const envio = await resposta("/api/modulos/chat/enviar");
    conferir(envio && envio.corpo.ok === true && (envio.pedido.plataformas || []).length > 0, "chat: mandar para várias plataformas");

    // ---- Mensagens: a new automatic message, switched and removed.
    await aba(p, "mensagens");
    await p.click("#sb-nova");
    await p.fill("#sb-ed-nome", "Regras");
    await p.fill("#sb-ed-linhas", "Sejam bem-vindos!\nSigam o canal");
    await p.check("#sb-ed-plat-twitch");
    await p.click("#sb-ed-salvar");
    await p.waitForSelector("#sb-mensagens li[data-id] >> text=Regras", ESPERA);
    f = await estado();
    const msg = (modulo(f, "streamerbot").msgs || []).find((m) => m.nome === "Regras");
    conferir(!!msg && msg.linhas.length === 2 && msg.plataformas.includes("twitch"), "mensagens: a mensagem nova está no programa");
    await p.check("#sb-ligado");
    f = await esperarEstado((e) => modulo(e, "streamerbot").ligado === true);
    conferir(modulo(f, "streamerbot").ligado === true, "mensagens: as mensagens automáticas ligam");
    await p.click(`#sb-mensagens li[data-id='${msg && msg.id}'] >> text=Excluir`);
    f = await esperarEstado((e) => !(modulo(e, "streamerbot").msgs || []).some((m) => m.nome === "Regras"));
    conferir(!(modulo(f, "streamerbot").msgs || []).some((m) => m.nome === "Regras"), "mensagens: excluir tira do programa");

    // ---- Conexão: the Streamer.bot card and a Java set-up's Minecraft card.
    await aba(p, "conexao");
    conferir((await p.inputValue("#bedrock-edicao")) === "java" && !(await p.isVisible("#bedrock-detalhes")),
             "conexão: num Minecraft Java o Bedrock fica fechado, só a escolha aparece");
    conferir((await p.locator("#sb-passos li").count()) >= 2, "conexão: o assistente mostra os passos");
    await p.click("#sb-pegar-codigo");
    await p.waitForFunction(() => document.getElementById("sb-importacao").value.length > 100, null, ESPERA);
    conferir(true, "conexão: o assistente entrega o código para importar");
    await p.waitForFunction(() => document.getElementById("mod-tikfinity").textContent.startsWith("Mod do TikFinity: "), null, ESPERA);
    const modJogo = modulo(await esperarEstado((f) => (modulo(f, "mod_tikfinity").estado || "desconhecido") !== "desconhecido"), "mod_tikfinity");
    await p.waitForFunction(() => !document.getElementById("mod-tikfinity").textContent.includes("conferindo"), null, ESPERA);
    const semJar = modJogo.tem_jar === false;
    if (semJar) {
      // This version carries no corrected jar: the card says so and does not offer the install.
      conferir(await p.isDisabled("#mod-instalar") && (await p.textContent("#mod-sem-jar")).includes("não traz o arquivo do mod do TikFinity"),
               "conexão: sem o arquivo do mod corrigido, o cartão diz e não oferece instalar: " + (await p.textContent("#mod-sem-jar")));
    } else {
      await p.click("#mod-instalar");
      const mod = await resposta("/api/mod/instalar");
      await p.waitForFunction(() => document.querySelector("#cartao-mod-jogo .msg").textContent.length > 5, null, ESPERA);
      conferir(!!mod && typeof mod.corpo.texto === "string" && mod.corpo.texto.length > 0,
               "conexão: instalar o mod responde o que aconteceu: " + (mod && mod.corpo.texto));
    }

    // ---- Ações: the editor lists the file; a platform action is saved and listed.
    await aba(p, "acoes");
    await p.waitForSelector("#editor-acoes li[data-ordem]", ESPERA);
    conferir(true, "ações: o editor lista o arquivo de ações");
    await p.click("#acoes-plat-nova");
    await p.fill("#acao-plat-nome", "Valeu o follow");
    await p.fill("#acao-plat-linhas", "say valeu pelo follow");
    await p.click("#acao-plat-salvar");
    await p.waitForSelector("#acoes-plat li >> text=Valeu o follow", ESPERA);
    conferir(true, "ações: a ação da plataforma foi salva no programa");

    // ---- Ajustes and Módulos.
    await aba(p, "ajustes");
    await p.waitForSelector("#lista-blocos li strong", ESPERA);
    conferir(await p.isVisible("#proteger-stronghold"), "ajustes: a lista de blocos carrega e há o botão Proteger Stronghold");
    await aba(p, "modulos");
    const b = p.locator("#modulos li", { hasText: "Minecraft Bedrock" }).locator("button");
    await b.click();
    await p.waitForFunction(() => Array.from(document.querySelectorAll("#modulos li")).some((l) => l.textContent.includes("desliga ao reiniciar")), null, ESPERA);
    await p.locator("#modulos li", { hasText: "Minecraft Bedrock" }).locator("button").click();
    await p.waitForFunction(() => !Array.from(document.querySelectorAll("#modulos li")).some((l) => l.textContent.includes("desliga ao reiniciar")), null, ESPERA);
    conferir(true, "módulos: desligar e religar antes de reiniciar");
    conferir(erros.length === 0, "abas: nenhum erro de script ou de política" + (erros.length ? ": " + erros.join(" | ") : ""));
    await p.close();

    // ---- The broadcast overlays against the real routes: never a blank page.
    for (const pagina of ["alertas.html", "espectadores.html"]) {
      const o = await navegador.newPage({ viewport: { width: 800, height: 300 } });
      const r = await o.goto(new URL("/overlay/" + pagina, painel).href);
      await o.waitForFunction(() => {
        const s = document.getElementById("sem-dados");
        const algo = document.querySelector("#palco *, #contador *");
        return (s && !s.hidden && s.textContent.length > 10) || !!algo || document.body.dataset.dados === "ok";
      }, null, ESPERA).catch(() => {});
      const visivel = await o.evaluate(() => {
        const s = document.getElementById("sem-dados");
        return (s && !s.hidden ? s.textContent : "") + (document.querySelector("#palco *, #contador *") ? "[dados]" : "") +
          (document.body.dataset.dados === "ok" ? "[respondeu]" : "");
      });
      conferir(r.status() === 200 && visivel.length > 0, "overlay " + pagina + " não fica em branco: " + visivel);
      await o.close();
    }
  } else if (grupo === "comando") {
    const [id, valor] = args;
    const { p, erros, resposta } = await abrir();
    await aba(p, "modos");
    const caixa = `#comandos-lista li[data-id='${id}'] input[type=checkbox]`;
    await p.waitForSelector(caixa, ESPERA);
    if (valor === "sim") await p.check(caixa); else await p.uncheck(caixa);
    const r = await resposta("/api/modulos/comandos/ligar");
    conferir(r && r.corpo && r.corpo.ok === true && r.corpo.mudou === 1, "comando " + id + " " + valor + " pelo painel");
    conferir(erros.length === 0, "nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
  } else if (grupo === "senha") {
    const [porta, senha] = args;
    const { p, erros } = await abrir();
    await aba(p, "conexao");
    await p.fill("#sb-porta", porta);
    // Another switch in the card saved while the typed port waits: the snapshot that follows must
    // leave the port the streamer typed in its box.
    const bot = !(await p.isChecked("#sb-usar-bot"));
    await p.click("#sb-usar-bot");
    await p.waitForFunction((v) => ((((window.Painel.foto().modulos || {}).dados || {}).streamerbot) || {}).usar_bot === v, bot, ESPERA);
    conferir((await p.inputValue("#sb-porta")) === porta,
             "senha: a porta digitada fica na caixa quando o painel se atualiza: " + (await p.inputValue("#sb-porta")));
    await p.fill("#sb-senha", senha);
    await p.click("#sb-salvar");
    await p.waitForFunction(() => document.getElementById("sb-situacao").textContent.startsWith("Conectado"), null, ESPERA);
    conferir(true, "senha: o Streamer.bot conectou com a senha digitada: " + (await p.textContent("#sb-situacao")));
    conferir((await p.inputValue("#sb-senha")) === "" && (await p.textContent("#sb-senha-info")).includes("senha guardada"),
             "senha: a caixa esvazia e o painel diz que há senha guardada, sem mostrá-la");
    conferir(erros.length === 0, "nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
  } else if (grupo === "cartoes") {
    // Each action's outcome in its own card (the game is down in this program), the console words
    // kept out of the live's chat, and the screens that had no control.
    const { p, erros, resposta, respostas, pedidos } = await abrir();
    const msg = (cartao) => p.evaluate((id) => {
      const c = document.getElementById(id);
      const m = c && Array.from(c.children).find((x) => x.classList.contains("msg"));
      return m ? { texto: m.textContent, ruim: m.classList.contains("ruim") } : null;
    }, cartao);
    const esperarMsg = async (cartao, teste) => {
      for (const fim = Date.now() + ESPERA.timeout; Date.now() < fim;) {
        const m = await msg(cartao);
        if (m && m.texto && (!teste || teste(m))) return m;
        await new Promise((ok) => setTimeout(ok, 100));
      }
      return msg(cartao);
    };
    // A console word's answer and the card: red exactly when the program said it failed, and every
    // line the command printed shown there.
    const conferirComando = async (cartao, botao, texto, rotulo) => {
      const antes = respostas.length;
      await p.click(botao);
      const r = await resposta("/api/comando", (x) => respostas.indexOf(x) >= antes && x.pedido && x.pedido.texto === texto);
      conferir(r && r.corpo && Array.isArray(r.corpo.linhas) && typeof r.corpo.rodando === "boolean",
               rotulo + ": /api/comando devolve as linhas e se ainda roda: " + JSON.stringify(r && r.corpo));
      if (!r || !r.corpo) return null;
      const m = await esperarMsg(cartao, (x) => x.ruim === (r.corpo.ok === false));
      const linhas = (r.corpo.linhas || []).filter(Boolean);
      conferir(m && m.ruim === (r.corpo.ok === false) && linhas.every((l) => m.texto.includes(l)) &&
               (linhas.length || r.corpo.ok === false || m.texto.length > 0),
               rotulo + ": o cartão mostra o resultado (" + (r.corpo.ok ? "ok" : "falhou") + "): " + JSON.stringify(m));
      return { r: r.corpo, m };
    };

    // ---- 3. Drops and Mobs "Testar" outside their mode: refused in their card.
    await aba(p, "modos");
    for (const [cartao, botao, nome] of [["cartao-drops", "#drops-testar", "Drops"], ["cartao-aleatorio", "#aleatorio-testar", "Mobs"]]) {
      await p.click(botao);
      const m = await esperarMsg(cartao, (x) => x.ruim);
      conferir(m && m.ruim && m.texto.includes("só vale no modo " + nome) && !m.texto.includes("mandado ao jogo"),
               nome + " Testar fora do modo: o cartão diz que não vale: " + JSON.stringify(m));
    }
    // "Fazer no jogo" with the game down: the card shows what the game answered, never "mandado".
    await p.fill("#comandos-teste", "3 zumbis");
    const fazer = await conferirComando("cartao-comandos", "#comandos-fazer", "comandoteste 3 zumbis", "Fazer no jogo");
    conferir(fazer && (fazer.r.ok === false || fazer.r.rodando) && !fazer.m.texto.includes("mandado ao jogo"),
             "Fazer no jogo com o jogo fora: falha ou ainda rodando, nunca feito: " + JSON.stringify(fazer && fazer.r));
    // ---- 3. The mod card's buttons and the update's undo, with nothing installed.
    await aba(p, "conexao");
    await p.waitForSelector("#mod-entrar-mundo", ESPERA);
    const entrar = await conferirComando("cartao-mod-jogo", "#mod-entrar-mundo", "entrarmundo", "Abrir o jogo direto no mundo");
    conferir(entrar && entrar.m.texto.includes("entrarmundo <nome do mundo>"), "o cartão do mod mostra o que o comando respondeu");
    // ---- 7. The addresses of TikFinity and the game, and the game folder, typed in the panel.
    await p.waitForFunction(() => document.getElementById("con-jogo").value.startsWith("http://"), null, ESPERA);
    const jogoAntes = await p.inputValue("#con-jogo");
    // A TikFinity address of this script's own (a listener that drops what comes): the program
    // connects to what is saved, and a TikFinity of this machine may be on the default port.
    const tikfinityDoTeste = await new Promise((ok) => {
      const s = net.createServer((c) => c.destroy());
      s.listen(0, "127.0.0.1", () => ok(s));
    });
    tikfinityDoTeste.unref();
    const enderecoTikfinity = "127.0.0.1:" + tikfinityDoTeste.address().port + "/";
    await p.fill("#con-tikfinity", "http://" + enderecoTikfinity);
    await p.click("#con-salvar");
    const recusa = await esperarMsg("cartao-enderecos", (x) => x.ruim);
    conferir(recusa && recusa.texto.includes("ws://"), "endereço do TikFinity errado: recusado no cartão: " + JSON.stringify(recusa));
    await p.fill("#con-tikfinity", "ws://" + enderecoTikfinity);
    await p.fill("#con-chave", "chave-do-teste");
    await p.click("#con-salvar");
    const salvou = await esperarMsg("cartao-enderecos", (x) => !x.ruim);
    const lido = await (await fetch(new URL("/api/conexao", painel), { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" },
                                                                         body: "{}" })).json();
    conferir(salvou.texto === "Endereços salvos." && lido.tikfinity_ws === "ws://" + enderecoTikfinity && lido.minecraft_api === jogoAntes &&
             lido.tem_chave === true && (await p.inputValue("#con-chave")) === "" && !JSON.stringify(lido).includes("chave-do-teste"),
             "endereços salvos pelo programa, a chave guardada e nunca mostrada: " + JSON.stringify(lido));
    await p.fill("#con-pasta", "/tmp/vantiro-pasta-que-nao-existe");
    const pastaJogo = await conferirComando("cartao-enderecos", "#con-pasta-usar", "mclog /tmp/vantiro-pasta-que-nao-existe", "Usar esta pasta do jogo");
    conferir(pastaJogo && pastaJogo.r.linhas.length > 0, "a pasta do jogo: o cartão mostra o que o programa respondeu");
    // The new-world card: the next world and its button, whose outcome shows in the card.
    await p.waitForSelector("#cartao-mundo-novo #mundo-proximo", ESPERA);
    conferir((await p.textContent("#mundo-proximo")).length > 0, "o cartão Mundo novo diz qual é o próximo mundo: " + (await p.textContent("#mundo-proximo")));
    await aba(p, "painel");
    await p.waitForSelector("#atualizacao-desfazer", { state: "attached", timeout: ESPERA.timeout });
    conferir(await p.waitForFunction(() => document.getElementById("atualizacao-desfazer").hidden === true, null, ESPERA)
               .then(() => true, () => false), "sem nada instalado o cartão não oferece Desfazer");
    // An unknown word fails with the dispatcher's line.
    await p.fill("#comando", "palavraquenaoexiste");
    await p.press("#comando", "Enter");
    const nada = await resposta("/api/comando", (x) => x.pedido && x.pedido.texto === "palavraquenaoexiste");
    conferir(nada && nada.corpo.ok === false && nada.corpo.erro === "Comando não entendido. Digite 'ajuda'.",
             "uma palavra desconhecida falha: " + JSON.stringify(nada && nada.corpo));

    // ---- 4. A refused sound file: the refusal beside the file input, in view, after the banner is gone.
    await aba(p, "overlays");
    await p.setInputFiles("#sons-arquivo", { name: "nota.txt", mimeType: "text/plain", buffer: Buffer.from("não é som") });
    await p.waitForFunction(() => document.getElementById("sons-envio-msg").classList.contains("ruim"), null, ESPERA);
    await p.waitForFunction(() => document.getElementById("aviso").textContent === "", null, ESPERA);
    const som = await p.evaluate(() => {
      const m = document.getElementById("sons-envio-msg");
      m.scrollIntoView();
      const r = m.getBoundingClientRect(), e = document.getElementById("sons-arquivo").getBoundingClientRect();
      return { texto: m.textContent, perto: Math.abs(r.top - e.bottom) < 120, aviso: document.getElementById("aviso").textContent };
    });
    conferir(som.texto.length > 0 && som.perto && som.aviso === "",
             "som recusado: o motivo fica no cartão, junto do arquivo, depois que a faixa some: " + JSON.stringify(som));
    // A module button's refusal reaches its own card too (the banner alone was not enough).
    await aba(p, "modos");
    const drops = await msg("cartao-drops");
    conferir(drops && drops.ruim && drops.texto.length > 0, "a recusa do Testar continua no cartão do Drops: " + JSON.stringify(drops));

    // ---- 5. A console word typed in the chat box: a warning, nothing sent to the live.
    await aba(p, "chat");
    const enviosAntes = pedidos.filter((x) => x === "/api/modulos/chat/enviar").length;
    await p.fill("#chat-texto", "proteger 100 200 128");
    await p.click("#chat-enviar");
    const aviso = await esperarMsg("cartao-chat", (x) => x.ruim);
    // The page's next poll is asked after the warning: a send the click made was asked before it.
    await p.waitForRequest((r) => new URL(r.url()).pathname === "/api/estado", ESPERA);
    conferir(aviso && aviso.texto.includes("console (aba Painel)") &&
             pedidos.filter((x) => x === "/api/modulos/chat/enviar").length === enviosAntes,
             "proteger no chat: aviso no cartão e nada mandado: " + JSON.stringify(aviso));

    // ---- 7. Meu card: saved through the program, the picture drawn, the link's state told.
    await aba(p, "ajustes");
    await p.waitForSelector("#card-nick", ESPERA);
    await p.fill("#card-nick", "  Ana   Streamer  ");
    await p.fill("#card-at-tiktok", "@@ana.live!");
    await p.selectOption("#card-estilo", "brasa");
    await p.click("#card-salvar");
    const salvo = await resposta("/api/card", (x) => x.pedido && x.pedido.configurado === true);
    const card = await (await fetch(new URL("/api/card", painel))).json();
    conferir(salvo && salvo.corpo.ok === true && card.card.nick === "Ana Streamer" && card.card.ats.tiktok === "ana.live" &&
             card.card.estilo === "brasa" && card.configurado === true, "Meu card salvo pelo programa: " + JSON.stringify(card.card));
    conferir((await esperarMsg("cartao-meu-card")).texto === "Card salvo." && (await p.textContent("#card-link")).length > 0,
             "Meu card: o cartão diz que salvou e o estado do link");
    const pintado = await p.evaluate(() => {
      const c = document.getElementById("card-previa");
      const d = c.getContext("2d").getImageData(10, 10, 1, 1).data;
      return c.width > 0 && (d[0] + d[1] + d[2]) > 0;
    });
    conferir(pintado, "Meu card: a imagem do card é desenhada");
    // A picture that is not a JPEG is refused in the card.
    await p.setInputFiles("#card-foto-arquivo", { name: "foto.png", mimeType: "image/png", buffer: Buffer.from("\x89PNG") });
    const foto = await esperarMsg("cartao-meu-card", (x) => x.ruim);
    conferir(foto && foto.ruim && foto.texto.includes("JPEG"), "Meu card: uma foto que não é JPEG é recusada no cartão: " + JSON.stringify(foto));

    // ---- 7. The editor: pickers from the program's catalog and the placeholders.
    await aba(p, "acoes");
    await p.click("#editor-nova");
    await p.waitForFunction(() => document.querySelectorAll("#editor-lista-mobs option").length > 10, null, ESPERA);
    const mob = await p.evaluate(() => {
      const o = document.querySelector("#editor-lista-mobs option");
      return { nome: o.value, id: o.label };
    });
    await p.fill("#editor-linhas", "summon ");
    await p.focus("#editor-linhas");
    await p.press("#editor-linhas", "End");
    await p.fill("#editor-mobs", mob.nome);
    await p.click("#editor-por-mobs");
    await p.click("#editor-marcadores button:has-text('{jogador}')");
    const linhas = await p.inputValue("#editor-linhas");
    conferir(linhas.includes("minecraft:" + mob.id) && linhas.includes("{jogador}"),
             "o editor põe o id do mob escolhido e o marcador: " + JSON.stringify(linhas));
    // The block picker offers the Portuguese names the chat's block vocabulary has (the program
    // folder ships only the English list): the name goes in, the id comes out.
    const blocos = await p.evaluate(() => {
      const m = {};
      // The Portuguese name is each block's first option (the Spanish one may follow).
      for (const o of document.querySelectorAll("#editor-lista-blocos option")) if (!(o.label in m)) m[o.label] = o.value;
      return { pedra: m.stone, la: m.white_wool, total: Object.keys(m).length };
    });
    conferir(blocos.pedra === "Pedra" && blocos.la === "Lã Branca", "o seletor de blocos mostra os nomes em português: " + JSON.stringify(blocos));
    await p.fill("#editor-linhas", "setblock ~ ~ ~ ");
    await p.focus("#editor-linhas");
    await p.press("#editor-linhas", "End");
    await p.fill("#editor-blocos", "Pedra");
    await p.click("#editor-por-blocos");
    conferir((await p.inputValue("#editor-linhas")).includes("minecraft:stone"), "o bloco escolhido pelo nome em português entra pelo id");
    await p.fill("#editor-nomes", "Rosa");
    await p.fill("#editor-linhas", "give {player} diamond 2");
    const salvas = respostas.filter((x) => x.rota === "/api/acoes/salvar").length;
    await p.click("#editor-salvar");
    const marc = await esperarMsg("cartao-editor-acoes", (x) => x.ruim);
    conferir(marc && marc.texto.includes("{player}") && respostas.filter((x) => x.rota === "/api/acoes/salvar").length === salvas,
             "um marcador desconhecido avisa antes de salvar: " + JSON.stringify(marc));
    // A line whose command word a viewer's name would fill is refused as it is written, naming the
    // line, also on the second click; a name that is an argument is saved.
    for (const linha of ["{nickname} {username}", "execute as @a run {username} x"]) {
      await p.fill("#editor-linhas", "say oi\n" + linha);
      for (let clique = 0; clique < 2; clique++) {
        await p.click("#editor-salvar");
        const m = await esperarMsg("cartao-editor-acoes", (x) => x.ruim && x.texto.includes("\"" + linha + "\""));
        conferir(m && m.texto.includes("no lugar do comando") && respostas.filter((x) => x.rota === "/api/acoes/salvar").length === salvas,
                 "o editor recusa a linha com o nome de quem manda no lugar do comando: " + JSON.stringify(m));
      }
    }
    await p.fill("#editor-nomes", "Lírio do teste");
    await p.fill("#editor-linhas", "say obrigado {nickname}");
    await p.click("#editor-salvar");
    const salva = await resposta("/api/acoes/salvar", (x) => x.pedido && JSON.stringify(x.pedido.linhas) === JSON.stringify(["say obrigado {nickname}"]));
    conferir(salva && salva.corpo && salva.corpo.ok === true, "um nome no lugar de um argumento é salvo: " + JSON.stringify(salva && salva.corpo));

    // ---- 7. The lives history, the community and the terms (Diário); the problem report (Painel).
    await aba(p, "diario");
    await p.waitForFunction(() => document.querySelectorAll("#lives li").length > 0, null, ESPERA);
    conferir((await p.textContent("#lives")).includes("As lives aparecem aqui"), "Lives anteriores: a lista vazia diz o que vai aparecer");
    await p.waitForFunction(() => document.getElementById("comunidade-contagem").textContent.length > 0, null, ESPERA);
    await p.click("#termos-ler");
    await p.waitForSelector("#termos-texto:not([hidden])", ESPERA);
    conferir((await p.textContent("#termos-texto")).length > 20, "os termos de uso aparecem no painel");
    await aba(p, "painel");
    await p.click("#relato-enviar");
    conferir((await esperarMsg("cartao-relato", (x) => x.ruim)).texto.includes("Escreva"), "relato vazio: o cartão pede o texto");
    await p.fill("#relato-texto", "O bloco não caiu quando o Beto mandou a rosa.");
    await p.click("#relato-enviar");
    const rel = await resposta("/api/log", (x) => x.pedido && x.pedido.tipo === "relato");
    const mr = await esperarMsg("cartao-relato", (x) => !x.texto.startsWith("Escreva"));
    conferir(rel && typeof rel.corpo.codigo === "string" &&
             (rel.corpo.ok ? mr.texto.includes(rel.corpo.codigo) : mr.ruim || mr.texto.includes("Não consegui")),
             "relato: o cartão mostra o código ou a falha: " + JSON.stringify(rel && rel.corpo) + " " + JSON.stringify(mr));
    // This copy has no maker's service: the report stays here, the card says where, and promises
    // no sending; the button itself says it keeps.
    conferir(rel && rel.corpo.central === false && mr.texto.includes("fica neste PC") && mr.texto.includes("relatos-pendentes.json") &&
             !mr.texto.includes("vai junto") && (await p.textContent("#relato-enviar")) === "Guardar o relato" &&
             await p.isVisible("#relato-sem-servico"),
             "relato sem o serviço do fabricante: guardado neste PC, e onde: " + JSON.stringify(mr));
    // ---- 2. No maker's service in this copy: the usage switches, Meu card's link, the community.
    await aba(p, "ajustes");
    await p.waitForSelector("#uso-sem-servico:not([hidden])", ESPERA).catch(() => {});
    const uso = await p.evaluate(() => ({
      texto: document.getElementById("uso-sem-servico").textContent,
      caixas: ["ligado", "chat", "relatorios"].map((k) => ({ marcada: document.getElementById("uso-" + k).checked,
                                                                desligada: document.getElementById("uso-" + k).disabled })),
    }));
    conferir(uso.texto.includes("não tem o serviço do fabricante") && uso.texto.includes("relatos-pendentes.json") &&
             uso.caixas.every((c) => !c.marcada && c.desligada),
             "sem o serviço: os dados de uso e os relatórios aparecem desligados, e o porquê: " + JSON.stringify(uso));
    await p.waitForFunction(() => document.getElementById("card-publicar").disabled, null, ESPERA).catch(() => {});
    const link = await p.evaluate(() => ({ texto: document.getElementById("card-link").textContent,
                                           publicar: document.getElementById("card-publicar").disabled }));
    conferir(link.publicar && link.texto.includes("não tem o serviço do fabricante"),
             "Meu card sem o serviço: o link não é oferecido, e o cartão diz por quê: " + JSON.stringify(link));
    await aba(p, "diario");
    await p.waitForFunction(() => document.getElementById("comunidade-contagem").textContent.length > 0, null, ESPERA);
    const comunidade = await p.textContent("#comunidade-contagem");
    conferir(comunidade.includes("não tem o endereço da comunidade") && !comunidade.includes("busca"),
             "Comunidade sem endereço: dito uma vez, sem esperar números que não vêm: " + comunidade);

    // ---- 1. "Marcar este momento": the marked line is the word's job, not a failure.
    const antesMarcar = respostas.length;
    await p.click("#marcar");
    const marcou = await resposta("/api/comando", (x) => respostas.indexOf(x) >= antesMarcar && x.pedido && x.pedido.texto === "marcar");
    const mMarcar = await esperarMsg("cartao-diario", (x) => x.texto.includes("Anotado"));
    conferir(marcou && marcou.corpo.ok === true && mMarcar && !mMarcar.ruim && mMarcar.texto.includes("Anotado no registro."),
             "Marcar este momento: feito, e o cartão não fica vermelho: " + JSON.stringify(marcou && marcou.corpo) + " " + JSON.stringify(mMarcar));

    // ---- 1. The ready-made kits by their names; "Dar o kit agora" with the game closed.
    await aba(p, "modos");
    await p.waitForFunction(() => document.querySelectorAll("#kits-prontos option").length > 100, null, ESPERA).catch(() => {});
    const prontos = await p.evaluate(() => ({
      opcoes: Array.from(document.querySelectorAll("#kits-prontos option")).filter((o) => o.value !== "").map((o) => o.textContent),
      grupos: Array.from(document.querySelectorAll("#kits-prontos optgroup")).map((g) => g.label),
    }));
    conferir(prontos.opcoes.length === 107 && prontos.opcoes.every((t) => t && !t.includes("[object")) &&
             prontos.opcoes.includes("Armadura de Ferro") && prontos.grupos.includes("Armaduras"),
             "Kits prontos: 107 kits pelos nomes, nos grupos: " + prontos.opcoes.slice(0, 3).join(" | ") + " … " + prontos.grupos.join(", "));
    await p.click("#kits-dar");
    const dar = await esperarMsg("cartao-kits", (x) => !x.texto.includes("Mandando"));
    conferir(dar && dar.ruim && dar.texto.includes("O kit não saiu") && !dar.texto.includes("Kit mandado ao jogo"),
             "Dar o kit agora com o jogo fechado: o cartão diz que o kit não saiu: " + JSON.stringify(dar));

    // ---- 1. LivePix: the outcome in the card, not only in the banner.
    await aba(p, "ajustes");
    await p.fill("#lp-voz", "https://exemplo.invalid/voz");
    await p.click("#lp-salvar");
    const vozRuim = await esperarMsg("cartao-livepix", (x) => x.ruim);
    conferir(vozRuim && vozRuim.texto.includes("não é do widget do LivePix") && !vozRuim.texto.includes("link_voz_invalido"),
             "LivePix: o link de voz recusado, em palavras, no cartão: " + JSON.stringify(vozRuim));
    await p.fill("#lp-voz", "");
    await p.click("#lp-salvar");
    const lpSalvo = await esperarMsg("cartao-livepix", (x) => !x.ruim);
    conferir(lpSalvo && lpSalvo.texto === "LivePix salvo.", "LivePix: salvo, no próprio cartão: " + JSON.stringify(lpSalvo));

    // ---- 1. Demonstração: its own line takes the place of the card's previous one.
    await aba(p, "painel");
    const antesIniciar = respostas.length;
    await p.click("#iniciar");
    await resposta("/api/comando", (x) => respostas.indexOf(x) >= antesIniciar && x.pedido && x.pedido.texto === "iniciar");
    await esperarMsg("controle");
    await p.waitForSelector("#demo:not([hidden])", ESPERA);
    await p.click("#demo");
    const demo = await esperarMsg("controle", (x) => x.texto.startsWith("Demonstração"));
    conferir(demo && !demo.ruim && demo.texto.startsWith("Demonstração ligada"),
             "Demonstração: o cartão diz que ligou, sem a linha de antes: " + JSON.stringify(demo));

    // ---- No screen shows one of the program's codes.
    const codigos = await p.evaluate(() => ["sem_central", "central_fora", "link_voz_invalido"]
      .filter((c) => document.body.innerText.includes(c)));
    conferir(codigos.length === 0, "nenhum código cru na página: " + codigos.join(", "));
    conferir(erros.length === 0, "nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
  } else if (grupo === "copia") {
    // The backup download, with sounds the program left out of it: said in the card where it was
    // downloaded, not only in the diary; the file itself is still saved.
    const { p, erros } = await abrir();
    await aba(p, "diario");
    const baixou = p.waitForEvent("download", ESPERA).catch(() => null);
    await p.click("#baixar-copia");
    const d = await baixou;
    await p.waitForFunction(() => {
      const m = document.querySelector("#cartao-diario .msg");
      return m && m.textContent.length > 0;
    }, null, ESPERA).catch(() => {});
    const texto = await p.evaluate(() => (document.querySelector("#cartao-diario .msg") || {}).textContent || "");
    conferir(!!d && /^vantiro-copia-.*\.zip$/.test(d.suggestedFilename()), "copia: o arquivo é baixado: " + (d && d.suggestedFilename()));
    conferir(texto.includes("1 som ficou de fora") && texto.includes("45 MB") && texto.includes("c.mp3"),
             "copia: o cartão diz qual som ficou de fora: " + texto);
    conferir(erros.length === 0, "copia: nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
  } else if (grupo === "vista_chat") {
    // The detached chat window's page: its own title, the chat alone, no header or tabs.
    const janela = new URL("/?vista=chat", painel).href;
    const p = await navegador.newPage({ viewport: { width: 440, height: 780 } });
    const erros = [];
    p.on("pageerror", (e) => erros.push("pageerror: " + e.message));
    await p.goto(janela);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
    await p.waitForSelector("#cartao-chat", { state: "visible", ...ESPERA });
    conferir((await p.title()) === "Chat da live", "vista_chat: a janela do chat tem o título próprio: " + (await p.title()));
    const visiveis = await p.evaluate(() => Array.from(document.querySelectorAll("section.aba, header.topo, nav.abas"))
      .filter((e) => e.offsetParent !== null).map((e) => e.id || e.className));
    conferir(visiveis.length === 1 && visiveis[0] === "sec-chat", "vista_chat: só o chat aparece: " + visiveis.join(", "));
    conferir(erros.length === 0, "vista_chat: sem erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
    const { p: q } = await abrir();
    conferir((await q.title()) === "Vantiro" && (await q.isVisible("nav.abas")), "vista_chat: o painel continua com o título e as abas");
  } else if (grupo === "pedidos") {
    const { p, erros } = await abrir();
    const casos = args.map((a) => a.split("="));
    // The block column, on the first tab: each request's badge.
    for (const [nick, como] of casos) {
      const selo = await p.waitForFunction((nick) => {
        const li = Array.from(document.querySelectorAll("#cartao-blocos li")).find((x) => x.textContent.includes(nick + " → "));
        const s = li && li.querySelector(".selo");
        return s ? { classe: s.className, texto: s.textContent, li: li.className } : null;
      }, nick, ESPERA).then((h) => h.jsonValue()).catch(() => null);
      const talvez = como === "talvez";
      conferir(!!selo && selo.classe.includes(talvez ? "talvez" : "nao") && !(talvez && selo.classe.includes("nao")) &&
               selo.texto.startsWith("pode ter rodado") === talvez,
               "coluna de blocos: " + nick + " " + (talvez ? "pode ter rodado" : "falhou") + " — veio: " + JSON.stringify(selo));
    }
    await aba(p, "modos");
    for (const [nick, como] of casos) {
      const li = await p.waitForFunction((nick) => {
        const x = Array.from(document.querySelectorAll("#comandos-recentes li")).find((x) => x.textContent.startsWith(nick + " — "));
        return x ? { classe: x.className, texto: x.textContent } : null;
      }, nick, ESPERA).then((h) => h.jsonValue()).catch(() => null);
      const talvez = como === "talvez";
      conferir(!!li && li.classe === (talvez ? "talvez" : "erro") && li.texto.includes("(pode ter rodado: ") === talvez,
               "últimos pedidos: " + nick + " " + (talvez ? "pode ter rodado" : "falhou") + " — veio: " + JSON.stringify(li));
    }
    conferir(erros.length === 0, "pedidos: sem erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
  } else if (grupo === "kit_dar") {
    const { p, erros } = await abrir();
    await aba(p, "modos");
    const msg = () => p.evaluate(() => {
      const m = Array.from(document.getElementById("cartao-kits").children).find((x) => x.classList.contains("msg"));
      return { texto: m.textContent, ruim: m.classList.contains("ruim") };
    });
    const modo = modulo(await estado(), "kits").modo;
    const CORTADA = "a resposta do jogo veio cortada (o comando pode ter rodado)";
    const casos = [
      { itens: ["bread"], texto: "Kit mandado ao jogo: o jogo aceitou 1 comando(s)", ruim: false },
      { itens: ["stick"], texto: "O kit não saiu: o jogo recusou: No player was found.", ruim: true },
      { itens: ["cookie"], texto: "O kit não saiu: o mod do jogo não aceitou a chave da API (HTTP 401): confira a chave na aba Conexão.", ruim: true },
      { itens: ["carrot"], texto: "O kit não saiu: o jogo não respondeu", ruim: true },
      { itens: ["apple"], texto: "O kit pode ter saído: " + CORTADA + ".", ruim: true },
      { itens: ["bread", "apple"], texto: "O jogo aceitou 1 comando(s) do kit, e o resto pode ter saído: " + CORTADA + ".", ruim: true },
    ];
    for (const c of casos) {
      const kit = { ligado: true, itens: c.itens.map((id) => ({ id, qtd: 1, ligado: true })) };
      const salvo = await (await fetch(new URL("/api/modulos/kits/salvar", painel), { method: "POST",
        headers: { "Content-Type": "application/json", "X-Painel": "1" }, body: JSON.stringify({ modo, kit }) })).json();
      // The previous press's line goes first: the wait is for this press's own outcome.
      await p.evaluate(() => { document.querySelector("#cartao-kits > .msg").textContent = ""; });
      await p.click("#kits-dar");
      await p.waitForFunction(() => {
        const t = document.querySelector("#cartao-kits > .msg").textContent;
        return t && !t.includes("Mandando");
      }, null, ESPERA).catch(() => {});
      const m = await msg();
      conferir(salvo.ok && m.texto.startsWith(c.texto) && m.ruim === c.ruim,
               "Dar o kit agora (" + c.itens.join(", ") + "): " + c.texto + " — veio: " + JSON.stringify(m));
    }
    conferir(erros.length === 0, "kit_dar: sem erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
  } else {
    falhas.push("grupo desconhecido: " + grupo);
  }
} catch (e) {
  falhas.push(String(e && e.stack || e));
  console.log("FALHA " + (e && e.stack || e));
} finally {
  if (navegador) await navegador.close();
}
process.exit(falhas.length === 0 ? 0 : 1);
