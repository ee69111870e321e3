// Tab Chat: the chats of TikTok, YouTube, Twitch and Kick in one list with the platforms' events
// beside them, a box that sends one message to several platforms at once, the live's counts, and
// the chat's settings under the gear. What viewers wrote goes in as text only.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar, preencher } = P;
  const M = P.modulo("chat");
  const PLATS = ["tiktok", "youtube", "twitch", "kick"];
  const NOME = { tiktok: "TikTok", youtube: "YouTube", twitch: "Twitch", kick: "Kick" };
  const MAX_LINHAS = 300;

  // ---- the list -------------------------------------------------------------------------------
  const card = P.bloco("chat", "cartao-chat", "Chat de todas as plataformas");
  card.raiz.classList.add("largo");
  card.raiz.style.order = 1;
  const fontes = el("p", { id: "chat-fontes", class: "dica" });
  const lista = el("ul", { id: "chat-lista", class: "chat-lista", "aria-live": "polite" });
  card.corpo.append(fontes, lista);

  // ---- sending --------------------------------------------------------------------------------
  const texto = el("input", { type: "text", id: "chat-texto", maxlength: 500, autocomplete: "off", placeholder: "Mensagem para o chat da live",
                              "aria-label": "Mensagem para o chat da live" });
  const destinos = {};
  const caixaDestinos = el("div", { class: "linha", id: "chat-destinos" });
  for (const p of PLATS) {
    const i = P.interruptor("chat-para-" + p, NOME[p], () => {});
    destinos[p] = i.caixa;
    caixaDestinos.appendChild(i.rotulo);
  }
  const enviar = el("button", { type: "submit", id: "chat-enviar", class: "verde", text: "Enviar" });
  const form = el("form", { id: "chat-form" }, el("div", { class: "linha" }, texto, enviar), caixaDestinos);
  // Program commands typed here would go to the live's chat as a message: the first Enviar warns
  // and points to the console; the same line sent again goes to the chat as asked.
  const PALAVRAS_CONSOLE = new Set(["proteger", "desproteger", "zonas", "intervalo", "iniciar", "pausar", "retomar", "nick",
    "verificar", "chunk", "mundo", "criarmundo", "novomundo", "mclog", "instalarmod", "resetfila", "cooldown", "profundidade",
    "exigir", "prioridade", "idiomas", "medir", "marcar", "livepix", "celular", "reiniciar", "problemas", "repetidos",
    "foguetes", "caes", "simular", "acoes", "registro", "ajuda", "status", "sair", "painel", "modulo", "morte", "acima"]);
  let avisado = "";
  form.addEventListener("submit", async (e) => {
    e.preventDefault();
    const palavra = texto.value.trim().split(/\s+/)[0].toLowerCase();
    if (PALAVRAS_CONSOLE.has(palavra) && avisado !== texto.value) {
      avisado = texto.value;
      card.msg.textContent = "“" + palavra + "” é um comando do programa: digite no console (aba Painel). " +
        "Aqui a linha vai para o chat da live; clique em Enviar de novo para mandar assim mesmo.";
      card.msg.classList.add("ruim");
      return;
    }
    avisado = "";
    const plataformas = PLATS.filter((p) => destinos[p].checked);
    const r = await M.post("enviar", { texto: texto.value, plataformas: plataformas }, enviar);
    if (r.ok) { texto.value = ""; card.msg.textContent = r.repetido ? "Essa mensagem acabou de sair." : "Mandando…"; }
  });
  const resultados = el("ul", { id: "chat-envios", class: "agora" });
  card.corpo.append(form, resultados);

  // ---- counts -----------------------------------------------------------------------------------
  const cc = P.bloco("chat", "cartao-chat-contagem", "Números do chat");
  cc.raiz.style.order = 2;
  const numeros = el("div", { id: "chat-numeros", class: "numeros" });
  cc.corpo.appendChild(numeros);
  M.botao(cc, "chat-zerar", "Zerar a contagem", "zerar", {}, "Contagem zerada.");

  // ---- settings, under the gear -----------------------------------------------------------------
  const aj = P.bloco("chat", "cartao-chat-ajustes", "⚙ Ajustes do chat");
  aj.raiz.style.order = 3;
  // The phone may only send messages: the settings stay on the PC.
  if (P.celular) { aj.raiz.hidden = true; cc.botoes.hidden = true; }
  const ligado = P.interruptor("chat-ligado", "Juntar os chats", async (v, c) => {
    const r = await M.post("config", { ligado: v }, c.parentNode);
    if (!r.ok) c.checked = !v;
  });
  const plats = {};
  const caixaPlats = el("div", { class: "pilha", id: "chat-plataformas" });
  for (const p of PLATS) {
    const i = P.interruptor("chat-plat-" + p, "Ler o chat e os eventos do " + NOME[p], async (v, c) => {
      const r = await M.post("config", { plataforma: p, ligada: v }, c.parentNode);
      if (!r.ok) c.checked = !v;
    });
    plats[p] = i.caixa;
    caixaPlats.appendChild(i.rotulo);
  }
  const tamanho = P.escolha("chat-tamanho", "Tamanho das letras", [["pequeno", "Pequeno"], ["medio", "Médio"], ["grande", "Grande"]]);
  tamanho.caixa.addEventListener("change", () => M.post("config", { ver: { tamanho: tamanho.caixa.value } }, tamanho.rotulo));
  const ver = {};
  const caixaVer = el("div", { class: "pilha" });
  for (const [k, rot] of [["plataforma", "Mostrar a plataforma"], ["emblemas", "Mostrar os emblemas"], ["foto", "Mostrar a foto"],
                          ["esconder_comandos", "Esconder comandos (!...)"], ["hora", "Mostrar a hora"]]) {
    const i = P.interruptor("chat-ver-" + k, rot, async (v, c) => {
      const r = await M.post("config", { ver: { [k]: v } }, c.parentNode);
      if (!r.ok) c.checked = !v;
    });
    ver[k] = i.caixa;
    caixaVer.appendChild(i.rotulo);
  }
  aj.corpo.append(ligado.rotulo, el("h3", { text: "Plataformas" }), caixaPlats, el("h3", { text: "Como a lista aparece" }), tamanho.rotulo, caixaVer);
  M.botao(aj, "chat-exemplo", "Mostrar mensagens de exemplo", "exemplo", {}, "Exemplos na lista.");
  M.botao(aj, "chat-exemplo-eventos", "Mostrar eventos de exemplo", "exemplo_eventos", {}, "Eventos de exemplo na lista.");
  M.botao(aj, "chat-limpar", "Limpar a lista", "limpar", {}, "Lista limpa.");

  // ---- drawing ----------------------------------------------------------------------------------
  let desde = 0, desdeEv = 0, limpeza = -1, ver_ = {}, pedindo = false, timer = 0;
  function linhaMsg(m) {
    const p = String(m.p || "");
    const li = el("li", { class: "msg", dataset: { id: String(m.id) } });
    if (ver_.hora !== false && m.t) li.appendChild(el("time", { class: "dica", text: P.hora(m.t > 1e11 ? m.t / 1000 : m.t) + " " }));
    if (ver_.plataforma !== false) li.appendChild(el("span", { class: "plat " + p, text: NOME[p] || p }));
    li.append(el("strong", { class: "nick", text: String(m.n || m.u || "?") }), ": ", String(m.x || ""));
    return li;
  }
  function linhaEv(e) {
    const p = String(e.p || "");
    const partes = [e.tipo, e.qtd ? "×" + e.qtd : "", e.item || "", e.valor || "", e.x ? "“" + e.x + "”" : ""].filter(Boolean).map(String);
    return el("li", { class: "evento", dataset: { ev: String(e.id) } }, el("span", { class: "plat " + p, text: NOME[p] || p }),
              el("strong", { class: "nick", text: String(e.n || "?") }), " " + partes.join(" "));
  }
  function acrescentar(itens, fazer) {
    const embaixo = lista.scrollTop + lista.clientHeight >= lista.scrollHeight - 4;
    for (const x of itens) lista.appendChild(fazer(x));
    while (lista.children.length > MAX_LINHAS) lista.removeChild(lista.firstChild);
    if (embaixo) lista.scrollTop = lista.scrollHeight;
  }
  // The list is asked for only while the module runs: switched off, its route does not exist.
  let moduloRodando = false;
  async function ler() {
    clearTimeout(timer);
    if (pedindo || !moduloRodando) return;
    pedindo = true;
    try {
      const r = await M.obter("mensagens?desde=" + desde + "&desde_ev=" + desdeEv);
      if (r) {
        if (r.limpeza !== limpeza) { limpar(lista); limpeza = r.limpeza; }
        const msgs = (r.msgs || []).filter((m) => ver_.esconder_comandos === false || !String(m.x || "").startsWith("!"));
        acrescentar(msgs, linhaMsg);
        acrescentar(r.evs || [], linhaEv);
        desde = r.ultimo || desde;
        desdeEv = r.ultimo_ev || desdeEv;
        if (!lista.children.length) lista.appendChild(el("li", { class: "vazio dica", text: "As mensagens do chat aparecem aqui." }));
        else for (const v of lista.querySelectorAll(".vazio")) v.remove();
        desenharEnvios(r.envios || []);
      }
    } finally {
      pedindo = false;
      // Only while the tab is open: a hidden list costs nothing.
      if (!document.hidden && !P.aba("chat").hidden) timer = setTimeout(ler, 1000);
    }
  }
  function desenharEnvios(envios) {
    limpar(resultados);
    for (const e of envios.slice(-5).reverse()) {
      const res = e.res || {};
      const partes = (e.plats || []).map((p) => NOME[p] + ": " + (e.pendente && !res[p] ? "mandando…" : res[p] && res[p].ok ? "foi" : "não foi" +
                                                 (res[p] && res[p].erro ? " (" + res[p].erro + ")" : "")));
      resultados.appendChild(el("li", {}, el("strong", { text: String(e.texto) }), " — " + partes.join(" · ")));
    }
  }
  P.aoMostrar("chat", ler);

  M.aoEstado((e) => {
    const antes = moduloRodando;
    moduloRodando = !!e;
    if (!e) { fontes.textContent = "O módulo do chat não está rodando: ligue na aba Módulos."; return; }
    if (!antes && !P.aba("chat").hidden) ler();
    ver_ = e.ver || {};
    preencher(ligado.caixa, e.ligado);
    for (const p of PLATS) preencher(plats[p], (e.plataformas || []).includes(p));
    preencher(tamanho.caixa, ver_.tamanho);
    for (const k of Object.keys(ver)) preencher(ver[k], ver_[k]);
    lista.dataset.tamanho = String(ver_.tamanho || "medio");
    // The send box offers the platforms the chat reads or found by itself (all four while it has
    // found none); the first time, all of them are ticked.
    const lidas = new Set((e.plataformas || []).concat(e.detectadas || []));
    for (const p of PLATS) {
      const on = lidas.size === 0 || lidas.has(p);
      destinos[p].parentNode.hidden = !on;
      if (!destinos[p].dataset.visto && on) { destinos[p].checked = true; destinos[p].dataset.visto = "1"; }
    }
    enviar.disabled = !e.pode_enviar;
    enviar.title = e.pode_enviar ? "" : "Mandar mensagens precisa do módulo Streamer.bot (aba Conexão).";
    const f = e.fontes || {};
    fontes.textContent = (e.auto ? "Automático: o chat procura o Streamer.bot e o TikFinity sozinho. " : "") + Object.keys(f).map((k) => k + ": " + (f[k] && f[k].estado ? f[k].estado : "?") + (f[k] && f[k].msg ? " (" + f[k].msg + ")" : "")).join(" · ") +
      (e.pode_enviar ? "" : " · para mandar mensagens, ligue o Streamer.bot (aba Conexão)");
    limpar(numeros);
    const cont = e.cont_live || {}, total = e.contagem || {};
    for (const p of PLATS)
      if ((e.plataformas || []).includes(p) || cont[p] || total[p])
        numeros.appendChild(el("div", { class: "numero" }, el("strong", { text: String(cont[p] || 0) }), el("span", { text: NOME[p] + " nesta live" })));
  });
})();
