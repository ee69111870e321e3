// The program's pages in headless Chromium, served by the running program (so with its real
// security policies), fed with snapshots and module replies that this script gives them by
// intercepting the data routes: the PC panel and the phone panel. The broadcast overlays run against
// the program's own routes in overlays_navegador.mjs.
// Usage: node paginas_navegador.mjs http://127.0.0.1:<porta>/ [painel|outras]   (exit 0 when every
// check passed); the group runs only the PC panel and its tabs, or only the rest; none runs both.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const painel = process.argv[2];
const grupo = process.argv[3] || "";
const quer = (g) => !grupo || grupo === g;
const aqui = path.dirname(fileURLToPath(import.meta.url));
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow
const XSS = "<img src=x onerror=alert(1)>";

// A complete snapshot, with a viewer whose name is markup in every list a viewer reaches.
function foto(mudar) {
  const agora = Date.now() / 1000;
  const f = {
    t: agora, jogador: "Streamer01", programa_ha: 125, precisa_nick: false, nick_sugerido: "", demo: false,
    atalhos: { lista: [], estado: {} },
    live: { ativo: true, ha: 3725, resumo: null, espectadores: 321, presentes: 7, seguidores: 4 },
    janela: {}, primeiros: { programas: false },
    status: { tikfinity: true, minecraft: "fora", minecraft_fora_s: 42, mc_log: true, pausado: false },
    regras: { exigir_seguir: false, prioridade_seguidor: true, foguetes_compartilhar: true, caes: true, combo: true, end_liberado: false },
    fila: {
      itens: [{ nick: XSS, bloco: "Bloco de diamante", espera: 12.3, em: 0 }, { nick: "ana_b", bloco: "Areia", espera: 4.0, em: 8.0 }],
      max: 30,
      rodando: [{ tipo: "bloco", nick: "zeca", txt: "Pedra", seg: 1.2 }, { tipo: "presente", nick: XSS, txt: "Rosa", x: 3, seg: 0.5 }],
      agora: { nick: "zeca", bloco: "Pedra", seg: 1.2 }, acoes_rodando: [],
    },
    reset: { ao_morrer: true, cada_min: 10, proximo_em: 180.4, padrao_min: 10 },
    idiomas: { blocos: ["pt", "en"], painel: "pt", es_ok: true, regras: 2 },
    presentes_fila: [{ nick: "a", gift: "Rosa", x: 1 }], seguidores_fila: [],
    seguidores_total: 12,
    acoes: [{ nome: "tnt", rotulo: "Chuva de TNT", apelidos: ["bomba"], moedas: 99, cmds: 3, opcoes: 0, repetir: true, modo: "", opc: [] }],
    stronghold: { estado: "", msg: "", buscando: false, zonas: 0 }, mundo: { aberto: null },
    contadores: { presentes: 7, seguidores: 4, blocos: 15, livepix: 0 },
    sistema: {}, livepix: {}, versao: "1.2.3",
    modulos: { lista: [{ id: "chat", nome: "Chat unificado", versao: "1.0", descricao: "Junta os chats", essencial: false, ativo: true, erro: "", vai_ligar: true }], dados: {} },
    uso: { ligado: true, chat: false, relatorios: true },
    inicio: { iniciado: true, iniciando: false, ha: 61, auto: false },
    celular: {}, programas_pc: {},
    eventos: [
      { id: 9, t: agora - 5, tipo: "presente", nick: XSS, gift: "<b>Rosa</b>", raw: "Rose", user: "x", x: 3, moedas: 1, acao: "tnt", acao_ok: true, img: "javascript:alert(2)" },
      { id: 8, t: agora - 9, tipo: "seguir", nick: "ana_b", user: "ana_b" },
      { id: 7, t: agora - 12, tipo: "livepix", nick: "doador", valor: 10, msg: "<script>alert(3)</script>", regra: null, simulado: false, ok: null, widget: false },
    ],
    blocos_feitos: [
      { id: 6, t: agora - 3, tipo: "bloco", nick: XSS, bloco: "Areia", ok: true, seg: 2.4 },
      { id: 4, t: agora - 4, tipo: "bloco", nick: "bia_c", bloco: "Terra", ok: true, seg: 0.01, falhas: 7 },
      { id: 5, t: agora - 20, tipo: "reset", n: 4, origem: "manual" },
    ],
    erros: [{ id: 4, t: agora - 30, tag: "CMD", titulo: "Um comando do presente falhou", nivel: "r", extra: "Confira a ação no editor.", texto: "detalhe técnico <i>x</i>", n: 3, ev: 0, pid: 0 }],
    erros_total: 1,
    console: [{ t: agora - 2, m: "[10:00:00] " + XSS }, { t: agora - 1, m: "[10:00:01] pronto" }],
  };
  if (mudar) mudar(f);
  return f;
}

let navegador;
const problemas = [];
async function novaPagina(largura, altura) {
  const p = await navegador.newPage({ viewport: { width: largura || 1366, height: altura || 768 } });
  const erros = [];
  p.on("pageerror", (e) => erros.push("pageerror: " + e.message));
  // A refused connection is what the contact test does on purpose; anything else is a fault.
  p.on("console", (m) => { if (m.type() === "error" && !/ERR_CONNECTION_REFUSED/.test(m.text())) erros.push("console: " + m.text()); });
  p.on("dialog", (d) => { erros.push("dialog: " + d.message()); d.dismiss().catch(() => {}); });
  return { p, erros };
}

// Routes the panel's data: the snapshot is whatever `estado.atual` holds; every POST is recorded.
async function simular(p, estado) {
  const posts = [];
  await p.route("**/api/**", async (rota) => {
    const req = rota.request();
    const u = new URL(req.url());
    if (req.method() === "POST") {
      let corpo = {};
      try { corpo = JSON.parse(req.postData() || "{}"); } catch (e) { corpo = { invalido: req.postData() }; }
      posts.push({ rota: u.pathname, corpo, cabecalho: req.headers()["x-painel"] });
      const resposta = (estado.respostas && estado.respostas[u.pathname]) || { ok: true };
      return rota.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(resposta) });
    }
    if (u.pathname === "/api/estado") {
      if (estado.cair) return rota.abort("connectionrefused");
      estado.servidas = (estado.servidas || 0) + 1;
      return rota.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(estado.atual) });
    }
    if (u.pathname === "/api/blocos")
      return rota.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({
        q: u.searchParams.get("q"), blocos: [{ id: "minecraft:sand", nome: "Areia " + XSS, dims: { overworld: true, nether: true, end: false }, padrao: true, fixo: false, custom: true }] }) });
    if (u.pathname === "/api/registro")
      return rota.fulfill({ status: 200, contentType: "text/plain; charset=utf-8", body: "linha 1\nlinha do diário " + XSS });
    return rota.continue();
  });
  const esperarPost = async (rota, teste) => {
    for (const fim = Date.now() + ESPERA.timeout; Date.now() < fim;) {
      const achado = posts.find((x) => x.rota === rota && (!teste || teste(x.corpo)));
      if (achado) return achado;
      await new Promise((ok) => setTimeout(ok, 50));
    }
    return null;
  };
  // Once `n` more snapshots were served, the page has drawn at least one of them.
  const depoisDe = async (n) => {
    const alvo = (estado.servidas || 0) + n;
    for (const fim = Date.now() + ESPERA.timeout; Date.now() < fim && (estado.servidas || 0) < alvo;) await p.waitForTimeout(50);
  };
  return { posts, esperarPost, depoisDe };
}
const semMarcacao = async (p, seletor) => p.evaluate((s) => {
  const raiz = document.querySelector(s);
  return !!raiz && !raiz.querySelector("img[src='x'], script, b, i");  // the page itself uses none of these
}, seletor);

try {
  navegador = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
  });

  // ---- the PC panel, main tab ---------------------------------------------------------------
  if (quer("painel")) {
    const estado = { atual: foto() };
    const { p, erros } = await novaPagina();
    const { posts, esperarPost, depoisDe } = await simular(p, estado);
    await p.goto(painel);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
    conferir((await p.textContent("#estado")) === "RODANDO", "painel: estado RODANDO da foto");
    conferir(await p.isVisible("#pausar") && !(await p.isVisible("#iniciar")), "painel: rodando mostra PAUSAR e esconde INICIAR");
    const fila = await p.textContent("#fila");
    conferir(fila.includes(XSS) && fila.includes("Bloco de diamante") && fila.includes("é o próximo") && fila.includes("começa em ~8 s"),
             "painel: fila com nick, bloco e estimativas");
    conferir((await p.textContent("#agora")).includes("3x Rosa"), "painel: o que roda agora");
    conferir((await p.textContent("#lig-minecraft")).includes("sem resposta há 42 s"), "painel: estado do jogo");
    conferir((await p.textContent("#lig-tikfinity")).includes("conectado"), "painel: estado do TikFinity");
    conferir((await p.textContent("#n-espectadores")).includes("321") && (await p.textContent("#n-blocos")).includes("15"),
             "painel: números da live e contadores");
    const eventos = await p.textContent("#eventos");
    conferir(eventos.includes(XSS + " mandou 3x <b>Rosa</b>") && eventos.includes("<script>alert(3)</script>") &&
             eventos.includes("ana_b começou a seguir") && eventos.includes("R$ 10,00"), "painel: eventos como texto");
    conferir((await p.textContent("#blocos-feitos")).includes(XSS + " → Areia"), "painel: blocos feitos");
    // A request done with failed commands is not green, and its badge says how many failed.
    conferir(await p.evaluate(() => {
      const li = [...document.querySelectorAll("#blocos-feitos li")].find((l) => l.textContent.includes("bia_c → Terra"));
      const selo = li && li.querySelector(".selo");
      return !!selo && !li.classList.contains("ok") && !selo.classList.contains("ok") && selo.textContent.includes("7 comandos falharam");
    }), "painel: pedido com comandos que falharam não fica verde");
    conferir(await semMarcacao(p, "#app"), "painel: nada que um espectador escreveu virou marcação");
    conferir(await p.evaluate(() => !document.querySelector("#eventos img")), "painel: imagem de presente só com https");
    const erro = await p.textContent("#erros");
    conferir(erro.includes("Um comando do presente falhou") && erro.includes("Confira a ação no editor.") && erro.includes("×3"),
             "painel: quadro de problemas com frase, conselho e contagem");
    conferir(await p.evaluate(() => document.querySelector("#erros li").classList.contains("nivel-r")), "painel: cor do problema");
    await p.click("#erros summary");
    conferir((await p.textContent("#erros details pre")) === "detalhe técnico <i>x</i>", "painel: detalhes do problema");
    await p.click("#limpar-erros");
    const limpo = await esperarPost("/api/erros/limpar");
    conferir(!!limpo && limpo.cabecalho === "1", "painel: limpar posta /api/erros/limpar com X-Painel");
    await p.click("#pausar");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "pausar")), "painel: PAUSAR posta a palavra pausar");
    estado.atual = foto((f) => { f.status.pausado = true; });
    await p.waitForFunction(() => document.getElementById("estado").textContent === "PAUSADO", null, ESPERA);
    await p.click("#retomar");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "retomar")), "painel: RETOMAR posta a palavra retomar");
    await p.fill("#comando", "status");
    await p.press("#comando", "Enter");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "status")), "painel: caixa de comando posta o texto");
    await p.click("#limpar-fila");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "limpar")), "painel: limpar fila");
    await p.click("#eventos button");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "refazer 9")), "painel: refazer um presente");
    // A refusal shows its reason; the phone-only refusal hides the control.
    estado.respostas = { "/api/demo": { ok: false, erro: "so_pc" } };
    await p.click("#demo");
    await p.waitForFunction(() => document.getElementById("demo").hidden, null, ESPERA);
    conferir(true, "painel: so_pc esconde o controle");
    estado.respostas = { "/api/comando": { ok: false, erro: "programa ainda iniciando" } };
    await p.fill("#comando", "iniciar");
    await p.press("#comando", "Enter");
    await p.waitForFunction(() => document.getElementById("aviso").textContent === "programa ainda iniciando", null, ESPERA);
    conferir(true, "painel: mostra o erro de uma ação recusada");
    estado.respostas = {};
    // The nick prompt.
    estado.atual = foto((f) => { f.precisa_nick = true; f.nick_sugerido = "Steve_1"; f.inicio = { iniciado: false, iniciando: false, ha: 0 }; });
    await p.waitForSelector("#nick-box:not([hidden])", ESPERA);
    conferir((await p.inputValue("#nick")) === "Steve_1", "painel: pedido de nick com a sugestão");
    await p.click("#salvar-nick");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "nick Steve_1")), "painel: salvar nick posta a palavra nick");
    conferir((await p.textContent("#estado")) === "PARADO" && await p.isVisible("#iniciar"), "painel: parado mostra INICIAR");
    // Contact lost and back: the page says so and reports how long it lasted.
    estado.cair = true;
    await p.waitForFunction(() => document.getElementById("estado").textContent === "SEM CONTATO", null, ESPERA);
    estado.cair = false;
    const contato = await esperarPost("/api/log", (c) => c.tipo === "contato");
    conferir(!!contato && typeof contato.corpo.seg === "number" && contato.corpo.seg > 0, "painel: relata o contato perdido e seus segundos");
    // Producers not built yet: an empty snapshot and keys holding {}.
    estado.atual = {};
    await depoisDe(2);
    estado.atual = { inicio: {}, status: {}, fila: {}, live: {}, regras: {}, reset: {}, idiomas: {}, uso: {}, modulos: {}, contadores: {}, mundo: {} };
    await depoisDe(2);
    conferir((await p.textContent("#estado")) === "PARADO" && (await p.textContent("#fila")).includes("Ninguém na fila."),
             "painel: aceita {} e chaves com {}");
    conferir(erros.length === 0, "painel: nenhum erro de script ou de política" + (erros.length ? ": " + erros.join(" | ") : ""));
    conferir(!posts.some((x) => x.rota === "/api/log" && x.corpo.tipo === "js"), "painel: nenhum erro de script relatado");
    await p.close();
  }

  // ---- the other tabs -----------------------------------------------------------------------
  if (quer("painel")) {
    const estado = { atual: foto() };
    const { p, erros } = await novaPagina();
    const { esperarPost } = await simular(p, estado);
    await p.goto(painel);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
    // What a module's file does through the one global: a card of its own, and the snapshot.
    const modulo = await p.evaluate(() => new Promise((ok) => {
      Painel.cartao("modulos", "cartao-teste", "Módulo de teste", Painel.el("span", { id: "teste-mod", text: "oi" }));
      Painel.aoEstado((f) => { if (f.jogador) ok(!!document.querySelector("#sec-modulos #teste-mod") && f.jogador); });
    }));
    conferir(modulo === "Streamer01", "módulos: um arquivo de módulo põe seu cartão e recebe a foto");
    await p.click("#aba-ajustes");
    conferir(await p.isVisible("#cartao-regras") && !(await p.isVisible("#cartao-fila")), "ajustes: a aba troca o conteúdo");
    conferir(await p.isChecked("#regra-prioridade_seguidor") && !(await p.isChecked("#regra-exigir_seguir")), "ajustes: regras da foto");
    await p.check("#regra-exigir_seguir");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "exigir seguir sim")), "ajustes: regra vira palavra do console");
    await p.uncheck("#reset-morrer");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "morte nao")), "ajustes: reinício ao morrer");
    await p.check("#idioma-es");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "idiomas blocos pt en es")), "ajustes: idiomas dos blocos");
    await p.uncheck("#uso-ligado");
    conferir(!!(await esperarPost("/api/uso", (c) => c.ligado === false)), "ajustes: dados de uso por /api/uso");
    await p.fill("#busca-blocos", "are");
    await p.waitForSelector("#busca-resultado li strong", ESPERA);
    conferir((await p.textContent("#busca-resultado")).includes("Areia " + XSS) && await semMarcacao(p, "#busca-resultado"),
             "ajustes: busca de blocos como texto");
    await p.click("#aba-acoes");
    conferir((await p.textContent("#acoes")).includes("Chuva de TNT"), "ações: lista da foto");
    await p.click("#acoes button");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "acao tnt")), "ações: testar uma ação");
    estado.respostas = { "/api/acoes/testar": { ok: true, estado: "feito", total: 2, falhas: 0 } };
    await p.fill("#testar-linhas", "say oi\n\ntime set day");
    await p.click("#testar");
    const t = await esperarPost("/api/acoes/testar");
    conferir(!!t && JSON.stringify(t.corpo.linhas) === JSON.stringify(["say oi", "time set day"]), "ações: testar linhas posta as linhas");
    await p.waitForFunction(() => document.getElementById("testar-resultado").textContent.includes("feito"), null, ESPERA);
    // Lines the game never answered: the header says so, not that the game refused.
    estado.respostas = { "/api/acoes/testar": { ok: true, estado: "sem_resposta", total: 3,
                                                falhas: [{ linha: "say oi", saida: "o Minecraft não respondeu" }] } };
    await p.click("#testar");
    await p.waitForFunction(() => document.getElementById("testar-resultado").textContent.includes("· 1 falha(s)"), null, ESPERA);
    const cabecalho = (await p.textContent("#testar-resultado")).split("\n")[0];
    conferir(cabecalho.includes("o Minecraft não respondeu a algum comando") && !cabecalho.includes("recusou"),
             "ações: teste sem resposta não diz que o jogo recusou");
    await p.click("#aba-modulos");
    conferir((await p.textContent("#modulos")).includes("Chat unificado"), "módulos: lista da foto");
    await p.click("#modulos button");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "modulo chat nao")), "módulos: desligar um módulo");
    await p.click("#aba-diario");
    await p.waitForFunction(() => document.getElementById("diario-texto").textContent.includes("linha do diário"), null, ESPERA);
    conferir(await semMarcacao(p, "#diario-texto"), "diário: fim do diário como texto");
    await p.click("#marcar");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "marcar")), "diário: marcar");
    conferir((await p.getAttribute("#baixar-copia", "href")) === "/api/copia/baixar", "diário: baixar a cópia");
    await p.keyboard.press("Shift+Tab");
    conferir(erros.length === 0, "abas: nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
    await p.close();
  }

  // ---- the Minecraft card of Conexão: a Bedrock game that stopped answering ------------------
  if (quer("painel")) {
    // The module's state as the program sends it; each row changes only what it is about.
    const bedrock = (mudar) => Object.assign({
      ligado: true, porta: 19132, conectado: true, origem: "pc", ip: "127.0.0.1", cifra: "sim", addon: "0.4.0",
      addon_ok: true, addon_velho: false, desde: 1700000000, sem_resposta_s: 0, pendentes: [], erro: "",
      falhas: 0, enviados: 3, linha_celular: "/connect 192.168.0.7:19132/abcd", linha_pc: "/connect 127.0.0.1:19132/abcd",
      teste: { quando: 0, ok: null }, edicao: "bedrock",
    }, mudar);
    // One page through every row in turn, as the states follow each other live: a game that comes
    // back must lose the frozen line. Consecutive rows expect different lines, so a card that kept
    // the previous drawing fails.
    const casos = [
      { nome: "jogo deste PC respondendo (0 s)", dados: bedrock({}),
        linha: "Bedrock conectado (este PC) · complemento 0.4.0" },
      { nome: "jogo deste PC travado", dados: bedrock({ sem_resposta_s: 37 }),
        linha: "Bedrock conectado (este PC), mas o jogo não responde há 37 s (travou?)" },
      { nome: "jogo do celular travado", dados: bedrock({ origem: "celular", ip: "192.168.0.7", sem_resposta_s: 12 }),
        linha: "Bedrock conectado (celular 192.168.0.7), mas o jogo não responde há 12 s (travou?)" },
      { nome: "jogo do celular respondendo (sem o campo)",
        dados: (({ sem_resposta_s, ...resto }) => resto)(bedrock({ origem: "celular", ip: "192.168.0.7" })),
        linha: "Bedrock conectado (celular 192.168.0.7) · complemento 0.4.0" },
      { nome: "jogo travado sem o complemento", dados: bedrock({ addon: "", addon_ok: false, sem_resposta_s: 5 }),
        linha: "Bedrock conectado (este PC), mas o jogo não responde há 5 s (travou?)" },
      { nome: "nenhum jogo conectado",
        dados: bedrock({ conectado: false, origem: "", ip: "", cifra: "", addon: "", addon_ok: false, desde: 0 }),
        linha: "Esperando o Minecraft Bedrock na porta 19132." },
    ];
    const estado = { atual: foto() };
    const { p, erros } = await novaPagina();
    await simular(p, estado);
    await p.goto(painel);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
    await p.click("#aba-conexao");
    // The page's listeners run in the order they were added, so this one, added after the card's,
    // reads the line the card drew for each state the first time that state arrived.
    await p.evaluate(() => {
      window.bedrockVisto = new Map();
      Painel.aoEstado((f) => {
        const k = JSON.stringify(((f.modulos || {}).dados || {}).bedrock);
        if (!window.bedrockVisto.has(k)) window.bedrockVisto.set(k, document.getElementById("bedrock-situacao").textContent);
      });
    });
    for (const c of casos) {
      estado.atual = foto((f) => { f.modulos.dados.bedrock = c.dados; });
      const k = JSON.stringify(c.dados);
      const visto = await p.waitForFunction((q) => window.bedrockVisto.has(q), k, ESPERA)
        .then(() => p.evaluate((q) => window.bedrockVisto.get(q), k), () => "(o cartão nunca recebeu este estado)");
      conferir(visto === c.linha && await p.isVisible("#bedrock-situacao"),
               "bedrock: " + c.nome + (visto === c.linha ? "" : ": esperava \"" + c.linha + "\", veio \"" + visto + "\""));
    }
    conferir(erros.length === 0, "bedrock: nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
    await p.close();
  }

  // ---- the LivePix card of Ajustes ----------------------------------------------------------
  if (quer("painel")) {
    const estado = { atual: foto((f) => {
      f.livepix = { ligado: true, configurado: true, client_id: "meu-id", tem_segredo: true, cofre: "arquivo",
                    scope: "payments:read", intervalo_s: 6, acao_padrao: "LivePix", estado: "erro",
                    msg: "o LivePix recusou o login (" + XSS + ")", voz: true,
                    regras: [{ nome: XSS, valor: 2, modo: "igual", ativa: true, aviso: true, acao: "LivePix" }],
                    logs: [{ t: Date.now() / 1000, m: XSS + " doou R$ 2,00", nivel: "doacao" }] };
    }) };
    const { p, erros } = await novaPagina();
    const { esperarPost } = await simular(p, estado);
    await p.goto(painel);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
    await p.click("#aba-ajustes");
    await p.waitForFunction(() => (document.getElementById("lp-estado") || {}).textContent, null, ESPERA);
    const estadoLp = await p.textContent("#lp-estado");
    conferir(await p.isVisible("#cartao-livepix") && estadoLp.includes("Erro") && estadoLp.includes(XSS),
             "livepix: cartão na aba Ajustes com o estado e a mensagem");
    conferir(await semMarcacao(p, "#cartao-livepix") && (await p.textContent("#lp-logs")).includes(XSS + " doou"),
             "livepix: o registro e os nomes como texto");
    conferir((await p.inputValue("#lp-client-id")) === "meu-id" && (await p.inputValue("#lp-segredo")) === "" &&
             (await p.getAttribute("#lp-segredo", "placeholder")).includes("cofre") && await p.isVisible("#lp-cofre"),
             "livepix: o segredo nunca volta para a página");
    await p.fill("#lp-segredo", "novo-segredo-1");
    await p.fill(".lp-regra-valor", "5");
    await p.click("#lp-salvar");
    const s = await esperarPost("/api/livepix", (c) => c.client_secret === "novo-segredo-1");
    conferir(!!s && s.cabecalho === "1" && s.corpo.client_id === "meu-id" && s.corpo.scope === "payments:read" &&
             s.corpo.intervalo_s === 6 && s.corpo.regras.length === 1 && s.corpo.regras[0].valor === 5 &&
             s.corpo.regras[0].nome === XSS && !("voz_link" in s.corpo),
             "livepix: salvar manda os campos e o segredo digitado, sem apagar a voz guardada");
    const limpou = await p.waitForFunction(() => document.getElementById("lp-segredo").value === "", null, ESPERA)
      .then(() => true, () => false);
    conferir(limpou, "livepix: o segredo sai do campo depois de salvo");
    await p.click("#lp-tentar");
    conferir(!!(await esperarPost("/api/livepix", (c) => c.ligado === true && Object.keys(c).length === 1)),
             "livepix: tentar de novo");
    estado.respostas = { "/api/livepix": { ok: false, erro: "link_voz_invalido" } };
    await p.fill("#lp-voz", "https://evil.example/x");
    await p.click("#lp-salvar");
    conferir(!!(await esperarPost("/api/livepix", (c) => c.voz_link === "https://evil.example/x")), "livepix: o link de voz digitado vai");
    await p.waitForFunction(() => document.getElementById("aviso").textContent.includes("widget do LivePix"), null, ESPERA);
    conferir(erros.length === 0, "livepix: nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
    await p.close();
  }

  // ---- 390 x 844: the main controls without horizontal scrolling --------------------------
  if (quer("outras")) {
    const estado = { atual: foto((f) => { f.inicio = { iniciado: false, iniciando: false, ha: 0 }; }) };
    const { p, erros } = await novaPagina(390, 844);
    const { esperarPost } = await simular(p, estado);
    await p.goto(painel);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
    const largura = await p.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
    conferir(largura[0] <= largura[1], "390px: sem rolagem horizontal (" + largura.join(" <= ") + ")");
    const caixa = await p.locator("#iniciar").boundingBox();
    conferir(!!caixa && caixa.x >= 0 && caixa.x + caixa.width <= 390 && caixa.height >= 40, "390px: INICIAR inteiro e do tamanho do dedo");
    await p.tap("#iniciar").catch(() => p.click("#iniciar"));
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "iniciar")), "390px: INICIAR posta iniciar");
    await p.click("#aba-ajustes");
    const l2 = await p.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth);
    conferir(l2, "390px: ajustes sem rolagem horizontal");
    conferir(erros.length === 0, "390px: nenhum erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
    await p.close();
  }

  // ---- the phone page: the same app, PC-only controls left out ------------------------------
  if (quer("outras")) {
    const estado = { atual: foto() };
    const { p, erros } = await novaPagina(390, 844);
    const { esperarPost } = await simular(p, estado);
    const politica = (await fetch(painel)).headers.get("content-security-policy");
    const html = fs.readFileSync(path.join(aqui, "..", "..", "web", "modulos", "celular", "index.html"), "utf8");
    await p.route("**/celular-teste", (r) => r.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: html,
                                                        headers: { "Content-Security-Policy": politica } }));
    await p.goto(new URL("/celular-teste", painel).href);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
    conferir((await p.textContent("#estado")) === "RODANDO" && (await p.textContent("#fila")).includes(XSS), "celular: mesma foto, mesmo app");
    conferir(!(await p.isVisible("#demo")) && !(await p.isVisible("#baixar-copia")), "celular: controles só do PC ficam de fora");
    await p.click("#pausar");
    conferir(!!(await esperarPost("/api/comando", (c) => c.texto === "pausar")), "celular: PAUSAR posta pausar");
    conferir(await semMarcacao(p, "#app"), "celular: nada de espectador virou marcação");
    conferir(erros.length === 0, "celular: nenhum erro de script ou de política" + (erros.length ? ": " + erros.join(" | ") : ""));
    await p.close();
  }
} catch (e) {
  falhas.push(String(e && e.stack || e));
  console.log("FALHA " + (e && e.stack || e));
} finally {
  if (navegador) await navegador.close();
}
process.exit(falhas.length === 0 ? 0 : 1);
