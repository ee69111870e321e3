// The Commands mode (tab Modos): whether the chat is in this mode, the queue and the latest
// outcomes, its thirteen limits, the three kinds of request, a test box, and the lists of what the
// chat may ask for (commands, mobs, items, potion effects), each switchable one by one, by search
// or all at once. Viewers' names go in as text only.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar, preencher } = P;
  const M = P.modulo("comandos");

  // ---- the mode card ---------------------------------------------------------------------------
  const card = P.bloco("modos", "cartao-comandos", "Modo Comandos");
  card.raiz.style.order = 2;
  const situacao = el("p", { id: "comandos-situacao" });
  const filaInfo = el("p", { id: "comandos-fila-info", class: "dica" });
  const fila = el("ul", { id: "comandos-fila", class: "fila" });
  const contagem = el("p", { id: "comandos-contagem", class: "dica" });
  const recentes = el("ul", { id: "comandos-recentes", class: "agora" });
  const erro = el("p", { id: "comandos-erro", class: "erro", hidden: true });
  card.corpo.append(situacao, filaInfo, fila, contagem, el("h3", { text: "Últimos pedidos" }), recentes, erro);

  const LIMITES = [
    ["segundos", "Segundos entre pedidos", 1, 300], ["cooldown", "Espera de cada pessoa (s)", 0, 600],
    ["fila_maxima", "Tamanho da fila", 1, 500], ["por_pessoa", "Pedidos na fila por pessoa", 1, 20],
    ["validade", "Validade na fila (s)", 10, 3600], ["max_mobs", "Mobs por pedido (máx.)", 1, 200],
    ["max_itens", "Itens por pedido (máx.)", 1, 2304], ["max_efeito_s", "Duração do efeito (s, máx.)", 1, 3600],
    ["max_nivel", "Nível do efeito (máx.)", 1, 255], ["max_xp", "Níveis de XP (máx.)", 1, 1000],
    ["tp_raio", "Raio do tp aleatório (blocos)", 100, 29999], ["tp_max", "Coordenada do tp (máx.)", 100, 29999999],
    ["tp_blocos_max", "Blocos do tp para a frente (máx.)", 1, 5000],
  ];
  const TIPOS = [["itens", "Pedir itens"], ["mobs", "Pedir mobs"], ["efeitos", "Pedir efeitos de poção"]];
  const campos = {};
  const caixaCampos = el("div", { class: "campos" });
  for (const [k, rot, mn, mx] of LIMITES) {
    const c = P.numero("comandos-" + k, rot, mn, mx);
    campos[k] = c.caixa;
    caixaCampos.appendChild(c.rotulo);
  }
  const tipos = {};
  const caixaTipos = el("div", { class: "pilha" });
  for (const [k, rot] of TIPOS) {
    const i = P.interruptor("comandos-tipo-" + k, rot, async (v, c) => {
      const r = await M.post("config", { tipos: { [k]: v } }, c.parentNode);
      if (r.ok) desenharCfg(r.cfg);
    });
    tipos[k] = i.caixa;
    caixaTipos.appendChild(i.rotulo);
  }
  const salvar = el("button", { type: "button", id: "comandos-salvar", text: "Salvar limites", onclick: async () => {
    const corpo = {};
    for (const k of Object.keys(campos)) if (campos[k].value !== "") corpo[k] = Number(campos[k].value);
    const r = await M.post("config", corpo, salvar);
    if (r.ok) { card.msg.textContent = "Limites salvos."; desenharCfg(r.cfg, true); }
  } });
  const limparFila = el("button", { type: "button", id: "comandos-limpar", class: "discreto", text: "Limpar fila", onclick: async () => {
    const r = await M.post("limpar", {}, limparFila);
    if (r.ok) card.msg.textContent = r.n + " pedido(s) tirado(s) da fila.";
  } });
  const detalhes = el("details", { id: "comandos-limites" }, el("summary", { text: "Limites e tipos de pedido" }),
    caixaTipos, caixaCampos, el("div", { class: "linha" }, salvar));
  card.corpo.appendChild(detalhes);

  const texto = el("input", { type: "text", id: "comandos-teste", maxlength: 120, placeholder: "Ex.: 3 zumbis", autocomplete: "off",
                              "aria-label": "Pedido de teste" });
  async function testar(executar, botao) {
    const r = await M.post("testar", { texto: texto.value, executar: false, mostrar: true }, botao);
    if (!r.ok) {
      if (r.motivo) card.msg.textContent = "Não vale: " + r.motivo;
      return;
    }
    card.msg.textContent = r.nome + " — " + r.n_comandos + " comando(s)" + ((r.amostra || []).length ? ": " + r.amostra.join(" | ") : "");
    // Done in the game through the console word, so the card shows what the game answered.
    if (executar) await P.comando("comandoteste " + texto.value, botao);
  }
  const ver = el("button", { type: "button", id: "comandos-ver", text: "Ver comandos", onclick: () => testar(false, ver) });
  const fazer = el("button", { type: "button", id: "comandos-fazer", text: "Fazer no jogo", onclick: () => testar(true, fazer) });
  card.botoes.append(texto, ver, fazer, limparFila);

  function desenharCfg(cfg, forcar) {
    if (!cfg) return;
    for (const k of Object.keys(campos)) if (forcar) campos[k].value = cfg[k]; else preencher(campos[k], cfg[k]);
    const t = cfg.tipos || {};
    for (const k of Object.keys(tipos)) preencher(tipos[k], t[k]);
  }
  M.aoEstado((e) => {
    if (!e) {
      situacao.textContent = "O módulo do Modo Comandos não está rodando.";
      return;
    }
    situacao.textContent = e.ligado ? "O chat pede comandos (modo ligado)." : "O modo Comandos está desligado: escolha Comandos em Modo do chat.";
    situacao.className = e.ligado ? "" : "dica";
    filaInfo.textContent = "Na fila: " + e.n_fila + " · feitos desde o início: " + e.total + (e.espera > 0 ? " · próximo em " + e.espera + " s" : "");
    P.listaFila(fila, e.fila);
    const c = e.contagem || {};
    contagem.textContent = [["comandos", "comandos"], ["mobs", "mobs"], ["itens", "itens"], ["efeitos", "efeitos"]]
      .map(([k, r]) => r + " ligados: " + (c[k] ? c[k][0] + " de " + c[k][1] : "?")).join(" · ");
    limpar(recentes);
    if (!(e.recentes || []).length) recentes.appendChild(el("li", { class: "vazio dica", text: "Nenhum pedido ainda." }));
    for (const r of e.recentes || []) {
      // A request whose reply came cut or late may have run: its own word, not a failure's colour.
      const talvez = !r.ok && r.estado === "pode_ter_rodado";
      recentes.appendChild(el("li", { class: r.ok ? "ok" : talvez ? "talvez" : "erro" },
                              el("span", { class: "nick", text: String(r.nick) }), " — ",
                              String(r.nome) + (r.ok ? "" : talvez ? " (pode ter rodado: " + r.motivo + ")" : " (" + r.motivo + ")")));
    }
    erro.hidden = !e.erro;
    erro.textContent = e.erro ? "Última falha: " + e.erro : "";
    desenharCfg(e.cfg);
  });

  // ---- the lists card --------------------------------------------------------------------------
  const lc = P.bloco("modos", "cartao-comandos-lista", "O que o chat pode pedir");
  lc.raiz.style.order = 3;
  // The four lists as sub-tabs (the command catalogue's texts name "a sub-aba Efeitos").
  const tipo = { caixa: { value: "comandos" } };
  const subabas = el("div", { class: "linha subabas", role: "tablist", id: "comandos-subabas" });
  for (const [v, t] of [["comandos", "Comandos"], ["mobs", "Mobs"], ["itens", "Itens"], ["efeitos", "Efeitos"]]) {
    subabas.appendChild(el("button", { type: "button", role: "tab", class: "mini", id: "comandos-subaba-" + v, "aria-selected": v === "comandos" ? "true" : "false",
                                       text: t, onclick: () => {
      tipo.caixa.value = v;
      for (const b of subabas.children) b.setAttribute("aria-selected", b.id === "comandos-subaba-" + v ? "true" : "false");
      pagina = 0;
      ler();
    } }));
  }
  const filtro = P.escolha("comandos-lista-filtro", "Mostrar", [["", "Todos"], ["ligados", "Ligados"], ["desligados", "Desligados"]]);
  const q = el("input", { type: "search", id: "comandos-lista-busca", maxlength: 60, placeholder: "Procurar", autocomplete: "off",
                          "aria-label": "Procurar na lista" });
  const resumo = el("p", { id: "comandos-lista-resumo", class: "dica" });
  const ul = el("ul", { id: "comandos-lista", class: "lista-itens" });
  const ant = el("button", { type: "button", class: "mini", text: P.textos.anterior, onclick: () => { pagina = Math.max(0, pagina - 1); ler(); } });
  const prox = el("button", { type: "button", class: "mini", text: P.textos.proxima, onclick: () => { pagina += 1; ler(); } });
  lc.corpo.append(subabas, el("div", { class: "linha" }, filtro.rotulo, q), resumo, ul, el("div", { class: "linha" }, ant, prox));
  let pagina = 0, n = 0;
  const TAM = 60;

  async function ler() {
    const meu = ++n;
    const r = await M.obter("lista?tipo=" + tipo.caixa.value + "&q=" + encodeURIComponent(q.value.slice(0, 60)) +
                            "&filtro=" + filtro.caixa.value + "&pagina=" + pagina + "&tam=" + TAM);
    if (meu !== n || !r) return;
    if (!r.ok) { resumo.textContent = String(r.erro || ""); return; }
    limpar(ul);
    for (const l of r.itens || []) {
      const id = "cmd-" + tipo.caixa.value + "-" + l.id;
      const i = P.interruptor(id, "", async (v, c) => {
        const res = await M.post("ligar", { tipo: tipo.caixa.value, id: l.id, ligado: v }, c.parentNode);
        if (!res.ok || !res.mudou) c.checked = !v;
        c.closest("li").classList.toggle("desligado", !c.checked);
      });
      i.caixa.checked = !!l.ligado;
      i.caixa.disabled = !!l.fixo;
      i.caixa.dataset.id = String(l.id);
      i.caixa.setAttribute("aria-label", String(l.nome || l.id));
      const desc = l.desc ? el("span", { class: "dica", text: String(l.desc) + (l.exemplo ? " Ex.: " + l.exemplo : "") }) : null;
      ul.appendChild(el("li", { class: l.ligado ? "" : "desligado", dataset: { id: String(l.id) } }, i.rotulo,
        el("span", { class: "nome" }, el("strong", { text: String(l.nome || l.id) }), " ", el("code", { text: String(l.id) })),
        l.fixo ? el("span", { class: "selo", text: "sempre proibido" }) : null, l.perigo ? el("span", { class: "selo", text: "risco " + l.perigo }) : null,
        desc));
    }
    if (!(r.itens || []).length) ul.appendChild(el("li", { class: "dica", text: "Nada nessa lista com essa busca." }));
    resumo.textContent = r.total + " na lista" + (r.total > TAM ? " · página " + (pagina + 1) + " de " + Math.ceil(r.total / TAM) : "");
    ant.disabled = pagina === 0;
    prox.disabled = (pagina + 1) * TAM >= r.total;
  }
  async function emLote(corpo, botao) {
    const r = await M.post(corpo.padrao !== undefined || corpo.todos ? "tudo" : "ligar", Object.assign({ tipo: tipo.caixa.value }, corpo), botao);
    if (r.ok) lc.msg.textContent = r.mudou !== undefined ? r.mudou + " mudado(s)." : P.textos.feito;
    ler();
  }
  const achados = (v) => (ev) => emLote({ filtrados: true, q: q.value, filtro: filtro.caixa.value, ligado: v }, ev.target);
  lc.botoes.append(
    el("button", { type: "button", id: "comandos-ligar-achados", text: "Ligar os achados", onclick: achados(true) }),
    el("button", { type: "button", id: "comandos-desligar-achados", text: "Desligar os achados", onclick: achados(false) }),
    el("button", { type: "button", id: "comandos-ligar-tudo", class: "discreto", text: "Ligar tudo", onclick: (ev) => emLote({ todos: true, ligado: true }, ev.target) }),
    el("button", { type: "button", id: "comandos-desligar-tudo", class: "discreto", text: "Desligar tudo", onclick: (ev) => emLote({ todos: true, ligado: false }, ev.target) }),
    el("button", { type: "button", id: "comandos-padrao", class: "discreto", text: "Voltar ao padrão", onclick: (ev) => emLote({ padrao: true }, ev.target) }));
  let espera = 0;
  q.addEventListener("input", () => { clearTimeout(espera); espera = setTimeout(() => { pagina = 0; ler(); }, 250); });
  filtro.caixa.addEventListener("change", () => { pagina = 0; ler(); });
  P.aoMostrar("modos", () => { if (!n) ler(); });
})();
