// The Streamer.bot link in two tabs. Conexão: the connection (where it is, the password, the
// action's name), the set-up assistant, the connection test and a test line per platform.
// Mensagens: the automatic messages (switch, list, editor, send now) and the latest sends.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar, preencher } = P;
  const M = P.modulo("streamerbot");
  const NOME = { tiktok: "TikTok", youtube: "YouTube", twitch: "Twitch", kick: "Kick" };
  let ultimo = null;

  // ---- Conexão: the link ------------------------------------------------------------------------
  const con = P.bloco("conexao", "cartao-streamerbot", "Streamer.bot");
  con.raiz.style.order = 1;
  const situacao = el("p", { id: "sb-situacao", role: "status" });
  const porta = P.numero("sb-porta", "Porta do WebSocket", 1, 65535);
  const acao = el("input", { type: "text", id: "sb-acao", maxlength: 80, autocomplete: "off", "aria-label": "Nome da ação" });
  const senha = el("input", { type: "password", id: "sb-senha", maxlength: 200, autocomplete: "new-password",
                              placeholder: "senha do WebSocket do Streamer.bot", "aria-label": "Senha do WebSocket" });
  const senhaInfo = el("span", { id: "sb-senha-info", class: "dica" });
  const usarBot = P.interruptor("sb-usar-bot", "Mandar pela conta do bot (quando o Streamer.bot tem uma)", async (v, c) => {
    const r = await M.post("config", { usar_bot: v }, c.parentNode);
    if (!r.ok) c.checked = !v;
  });
  const salvarCon = el("button", { type: "button", id: "sb-salvar", text: "Salvar conexão", onclick: async () => {
    const corpo = { porta: Number(porta.caixa.value), acao: acao.value };
    if (senha.value.trim()) corpo.senha = senha.value;
    const r = await M.post("config", corpo, salvarCon);
    if (r.ok) {
      senha.value = "";
      con.msg.textContent = "Conexão salva. Testando…";
      M.post("testar", {}, salvarCon);
    }
  } });
  const apagarSenha = el("button", { type: "button", id: "sb-apagar-senha", class: "discreto", text: "Apagar senha", onclick: async () => {
    const r = await M.post("config", { apagar_senha: true }, apagarSenha);
    if (r.ok) con.msg.textContent = "Senha apagada.";
  } });
  const testar = el("button", { type: "button", id: "sb-testar", text: "Testar conexão", onclick: async () => {
    const r = await M.post("testar", { procurar: true }, testar);
    if (r.ok) con.msg.textContent = "Testando…";
  } });
  con.corpo.append(situacao,
    el("div", { class: "campos" }, porta.rotulo,
       el("label", { class: "campo", for: "sb-acao" }, el("span", { text: "Ação que manda as mensagens" }), acao)),
    el("label", { class: "campo", for: "sb-senha" }, el("span", { text: "Senha (só se o WebSocket do Streamer.bot pede)" }),
       el("div", { class: "linha" }, senha, apagarSenha)), senhaInfo, usarBot.rotulo);
  con.botoes.append(salvarCon, testar);
  senha.addEventListener("keydown", (e) => { if (e.key === "Enter") salvarCon.click(); });

  // ---- Conexão: the assistant -------------------------------------------------------------------
  const ass = P.bloco("conexao", "cartao-streamerbot-assistente", "Assistente do Streamer.bot");
  ass.raiz.style.order = 2;
  const passos = el("ol", { id: "sb-passos", class: "passos" });
  const importacao = el("textarea", { id: "sb-importacao", rows: 4, readonly: true, hidden: true, "aria-label": "Texto para importar no Streamer.bot" });
  ass.corpo.append(passos, importacao);
  const TEXTO_PASSO = {
    conectar: ["Ligue o WebSocket do Streamer.bot", "No Streamer.bot: Servers/Clients → WebSocket Server → Auto Start e Start. Depois clique em Testar conexão."],
    acao: ["Crie a ação que manda as mensagens", "Clique em Pegar o código, copie o texto e, no Streamer.bot, use Import e cole. Depois teste de novo."],
    tikfinity: ["Ligue o TikTok pelo TikFinity", "No TikFinity, ligue a integração com o Streamer.bot. Deu certo?"],
  };
  async function pegarCodigo(botao) {
    const r = await M.post("importacao", {}, botao);
    if (!r.ok) return;
    importacao.hidden = false;
    importacao.value = String(r.texto || "");
    importacao.select();
    try { await navigator.clipboard.writeText(importacao.value); ass.msg.textContent = "Código copiado: cole no Import do Streamer.bot."; }
    catch (e) { ass.msg.textContent = "Selecione o texto acima e copie (Ctrl+C)."; }
  }
  function desenharPassos(e) {
    limpar(passos);
    const lista = e.passos || [];
    const atual = lista.findIndex((p) => !p.ok);
    lista.forEach((p, i) => {
      const [titulo, dica] = TEXTO_PASSO[p.k] || [p.k, ""];
      const li = el("li", { class: (p.ok ? "feito" : "") + (i === atual ? " atual" : ""), dataset: { passo: p.k } },
        el("strong", { text: titulo }), el("p", { class: "dica", text: dica }));
      if (!p.ok && p.k === "conectar") li.appendChild(el("button", { type: "button", class: "mini", text: "Testar conexão", onclick: () => {
        ass.msg.textContent = "Testando a conexão: o resultado aparece no cartão da conexão do Streamer.bot.";
        testar.click();
      } }));
      if (!p.ok && p.k === "acao") li.appendChild(el("button", { type: "button", class: "mini", id: "sb-pegar-codigo", text: "Pegar o código",
                                                                onclick: (ev) => pegarCodigo(ev.target) }));
      if (!p.ok && p.k === "tikfinity")
        for (const [v, t] of [["ok", "Sim, está ligado"], ["nao", "Não uso o TikFinity"]])
          li.appendChild(el("button", { type: "button", class: "mini", text: t, onclick: async (ev) => {
            const r = await M.post("config", { tikfinity: v }, ev.target);
            if (r.ok) ass.msg.textContent = v === "ok" ? "Anotado: o TikFinity está ligado." : "Anotado: você não usa o TikFinity.";
          } }));
      passos.appendChild(li);
    });
    ass.msg.textContent = e.pronto ? "Tudo pronto: o programa já manda mensagens pelo Streamer.bot." : ass.msg.textContent;
  }

  // ---- Conexão: a test line per platform --------------------------------------------------------
  const tst = P.bloco("conexao", "cartao-streamerbot-teste", "Testar o envio");
  tst.raiz.style.order = 3;
  const resultados = el("ul", { id: "sb-envio-teste", class: "agora" });
  tst.corpo.append(el("p", { class: "dica", text: "Manda uma linha de teste no chat da live da plataforma escolhida." }), resultados);
  // The press waits for its platform's result newer than the one it saw, and says it in this card.
  let testeEsperado = null;
  let envioVisto = {};
  function mostrarTeste() {
    if (!testeEsperado) return;
    const r = envioVisto[testeEsperado.p];
    if (!r || Number(r.t) === testeEsperado.t) return;
    const nome = NOME[testeEsperado.p];
    testeEsperado = null;
    tst.msg.textContent = r.ok ? "O teste chegou ao " + nome + " (" + r.via + ")." : "O teste não chegou ao " + nome + ": " + String(r.erro || "falhou") + ".";
    tst.msg.classList.toggle("ruim", !r.ok);
  }
  for (const p of ["tiktok", "youtube", "twitch", "kick"])
    tst.botoes.appendChild(el("button", { type: "button", id: "sb-teste-" + p, text: NOME[p], onclick: async (ev) => {
      const antes = envioVisto[p] ? Number(envioVisto[p].t) : null;
      const r = await M.post("testar_envio", { plataforma: p }, ev.target);
      if (!r.ok) return;
      tst.msg.textContent = "Mandando o teste para o " + NOME[p] + "…";
      tst.msg.classList.remove("ruim");
      testeEsperado = { p: p, t: antes };
      mostrarTeste();
    } }));

  // ---- Mensagens: the list ----------------------------------------------------------------------
  const lm = P.bloco("mensagens", "cartao-mensagens", "Mensagens automáticas");
  lm.raiz.style.order = 1;
  const ligado = P.interruptor("sb-ligado", "Mandar as mensagens automáticas", async (v, c) => {
    const r = await M.post("config", { ligado: v }, c.parentNode);
    if (!r.ok) c.checked = !v;
  });
  const aviso = el("p", { id: "sb-aviso", class: "dica" });
  const ul = el("ul", { id: "sb-mensagens", class: "lista-itens" });
  lm.corpo.append(ligado.rotulo, aviso, ul);
  const nova = el("button", { type: "button", id: "sb-nova", text: "Nova mensagem", onclick: () => editar(null) });
  const exemplos = el("button", { type: "button", id: "sb-exemplos", class: "discreto", text: "Criar mensagens de exemplo", onclick: async () => {
    const r = await M.post("exemplos", {}, exemplos);
    if (r.ok) lm.msg.textContent = r.criadas + " mensagem(ns) de exemplo criada(s), desligadas.";
  } });
  lm.botoes.append(nova, exemplos);
  const PAUSA = { modulo_off: "as mensagens automáticas estão desligadas", parado: "espera o INICIAR", fora_da_live: "espera a live começar" };

  function detalhesMensagem(m) {
    const quando = !m.ligado ? "desligada" : m.pausa ? PAUSA[m.pausa] || m.pausa
      : typeof m.proxima_s === "number" ? "próxima em " + P.duracao(m.proxima_s) : "";
    return "a cada " + m.intervalo_min + " min · " + (m.plataformas || []).map((p) => NOME[p] || p).join(", ") +
      " · " + (m.linhas || []).length + " linha(s)" + (quando ? " · " + quando : "") + (m.falhas ? " · " + m.falhas + " falha(s)" : "");
  }
  // The rows are built again only when a message changed; the countdown is written into its row.
  // A row (or a step of the assistant) rebuilt while the streamer clicks one of its buttons would
  // lose the click: the press lands on the old button and the release on the new one.
  const dicas = new Map();  // message id -> its line of details
  let msgsDesenhadas, passosDesenhados;
  function linhaMensagem(m) {
    const i = P.interruptor("sb-msg-" + m.id, "", async (v, c) => {
      const r = await M.post("ligar", { id: m.id, ligado: v }, c.parentNode);
      if (!r.ok) c.checked = !v;
    });
    i.caixa.checked = !!m.ligado;
    i.caixa.setAttribute("aria-label", "Ligar " + m.nome);
    const dica = el("span", { class: "dica", text: detalhesMensagem(m) });
    dicas.set(String(m.id), dica);
    const acao = (rota, texto, corpo, depois) => el("button", { type: "button", class: "mini", text: texto, onclick: async (ev) => {
      if (rota === "excluir" && !window.confirm("Excluir a mensagem " + m.nome + "?")) return;
      const r = await M.post(rota, Object.assign({ id: m.id }, corpo || {}), ev.target);
      if (r.ok) lm.msg.textContent = depois;
    } });
    return el("li", { class: m.ligado ? "" : "desligado", dataset: { id: String(m.id) } }, i.rotulo,
      el("span", { class: "nome" }, el("strong", { text: String(m.nome) }), " ", dica),
      el("button", { type: "button", class: "mini", text: "Editar", onclick: () => editar(m) }),
      acao("enviar", "Enviar agora", null, "Envio de " + m.nome + " pedido ao Streamer.bot: se não chegar, a contagem de falhas da mensagem sobe."),
      acao("duplicar", "Duplicar", null, "Cópia criada (desligada)."),
      acao("excluir", "Excluir", null, "Mensagem excluída."));
  }

  // ---- Mensagens: the editor --------------------------------------------------------------------
  const ed = P.bloco("mensagens", "cartao-mensagem-editor", "Editar mensagem");
  ed.raiz.style.order = 2;
  ed.raiz.hidden = true;
  let editando = null;
  const eNome = el("input", { type: "text", id: "sb-ed-nome", maxlength: 40, autocomplete: "off", "aria-label": "Nome da mensagem" });
  const eLinhas = el("textarea", { id: "sb-ed-linhas", rows: 4, "aria-label": "Linhas da mensagem (uma por linha)",
                                   placeholder: "Uma linha por mensagem do chat. Use {jogador}, {hora}, {data}, {tempo_live}." });
  const eIntervalo = P.numero("sb-ed-intervalo", "A cada (minutos)", 1, 1440);
  const ePrimeiro = P.numero("sb-ed-primeiro", "Primeira vez depois de (minutos, vazio = igual)", 0, 1440);
  const eEntre = P.numero("sb-ed-entre", "Segundos entre as linhas", 1, 60);
  const eModo = P.escolha("sb-ed-modo", "Linhas", [["todas", "Todas, uma depois da outra"], ["ordem", "Uma por vez, em ordem"], ["aleatorio", "Uma por vez, sorteada"]]);
  const eAoVivo = P.interruptor("sb-ed-ao-vivo", "Só durante a live", () => {});
  const eLigado = P.interruptor("sb-ed-ligado", "Ligada", () => {});
  const ePlats = {};
  const caixaPlats = el("div", { class: "linha" });
  for (const p of ["tiktok", "youtube", "twitch", "kick"]) {
    const i = P.interruptor("sb-ed-plat-" + p, NOME[p], () => {});
    ePlats[p] = i.caixa;
    caixaPlats.appendChild(i.rotulo);
  }
  ed.corpo.append(el("label", { class: "campo", for: "sb-ed-nome" }, el("span", { text: "Nome" }), eNome),
    el("label", { class: "campo", for: "sb-ed-linhas" }, el("span", { text: "Linhas" }), eLinhas), caixaPlats,
    el("div", { class: "campos" }, eIntervalo.rotulo, ePrimeiro.rotulo, eEntre.rotulo, eModo.rotulo), eAoVivo.rotulo, eLigado.rotulo);
  const salvarMsg = el("button", { type: "button", id: "sb-ed-salvar", class: "verde", text: "Salvar mensagem", onclick: async () => {
    const msg = { nome: eNome.value, linhas: eLinhas.value, plataformas: Object.keys(ePlats).filter((p) => ePlats[p].checked),
                  intervalo_min: Number(eIntervalo.caixa.value), entre_linhas_s: Number(eEntre.caixa.value), modo: eModo.caixa.value,
                  so_ao_vivo: eAoVivo.caixa.checked, ligado: eLigado.caixa.checked,
                  primeiro_min: ePrimeiro.caixa.value === "" ? null : Number(ePrimeiro.caixa.value) };
    if (editando) msg.id = editando.id;
    const r = await M.post("salvar", { msg: msg }, salvarMsg);
    if (r.ok) {
      ed.raiz.hidden = true;
      lm.msg.textContent = "Mensagem salva.";
    } else {
      ed.msg.textContent = String(r.erro || "");
    }
  } });
  ed.botoes.append(salvarMsg, el("button", { type: "button", class: "discreto", text: "Cancelar", onclick: () => { ed.raiz.hidden = true; } }));

  function editar(m) {
    editando = m;
    const lim = (ultimo && ultimo.limites) || {};
    ed.raiz.querySelector("h2").textContent = m ? "Editar mensagem" : "Nova mensagem";
    eNome.value = m ? m.nome : "";
    eLinhas.value = m ? (m.linhas || []).join("\n") : "";
    eIntervalo.caixa.value = m ? m.intervalo_min : 10;
    ePrimeiro.caixa.value = m && m.primeiro_min !== null && m.primeiro_min !== undefined ? m.primeiro_min : "";
    eEntre.caixa.value = m ? m.entre_linhas_s : lim.entre_padrao || 2;
    eModo.caixa.value = m ? m.modo : "todas";
    eAoVivo.caixa.checked = m ? !!m.so_ao_vivo : true;
    eLigado.caixa.checked = m ? !!m.ligado : true;
    for (const p of Object.keys(ePlats)) ePlats[p].checked = m ? (m.plataformas || []).includes(p) : p === "tiktok";
    if (lim.min) { eIntervalo.caixa.min = lim.min; eIntervalo.caixa.max = lim.max; }
    ed.msg.textContent = "";
    ed.raiz.hidden = false;
    eNome.focus();
  }

  // ---- Mensagens: latest sends ------------------------------------------------------------------
  const ue = P.bloco("mensagens", "cartao-mensagens-envios", "Últimos envios");
  ue.raiz.style.order = 3;
  const envios = el("ul", { id: "sb-envios", class: "agora" });
  ue.corpo.appendChild(envios);

  M.aoEstado((e) => {
    ultimo = e;
    if (!e) {
      situacao.textContent = "O módulo Streamer.bot não está rodando: ligue na aba Módulos.";
      return;
    }
    const t = e.teste || {};
    const EST = { ok: "Conectado", aviso: "Conectado, com um aviso", erro: "Sem conexão", testando: "Testando…" };
    situacao.textContent = (EST[t.estado] || "Ainda não testado") + (t.texto ? ": " + t.texto : "") +
      " (" + e.host + ":" + e.porta + ")";
    situacao.className = t.estado === "ok" ? "" : t.estado === "erro" ? "erro" : "dica";
    // The "Testando…" and "Mandando…" lines stand only until the result they wait for shows.
    // The "Testando…" of a press gives way to the test's outcome, in the same card.
    if (t.estado && t.estado !== "testando" && /Testando…$/.test(con.msg.textContent)) {
      const antes = con.msg.textContent.replace(/\s*Testando…$/, "");
      con.msg.textContent = (antes ? antes + " " : "") + (EST[t.estado] || "Testado") + (t.texto ? ": " + t.texto : "") + ".";
      con.msg.classList.toggle("ruim", t.estado === "erro");
    }
    envioVisto = e.envio_teste || {};
    mostrarTeste();
    preencher(porta.caixa, e.porta);
    preencher(acao, e.acao);
    senhaInfo.textContent = e.senha ? "Há uma senha guardada (no cofre do programa, nunca no config.json)." : "Nenhuma senha guardada.";
    apagarSenha.hidden = !e.senha;
    preencher(usarBot.caixa, e.usar_bot);
    const chavePassos = JSON.stringify([e.passos || [], !!e.pronto]);
    if (chavePassos !== passosDesenhados) {
      passosDesenhados = chavePassos;
      desenharPassos(e);
    }
    limpar(resultados);
    for (const [p, r] of Object.entries(e.envio_teste || {}))
      resultados.appendChild(el("li", { class: r.ok ? "ok" : "erro" }, el("strong", { text: NOME[p] || p }),
                                " — " + (r.ok ? "chegou (" + r.via + ")" : String(r.erro || "falhou"))));
    preencher(ligado.caixa, e.ligado);
    aviso.textContent = String(e.aviso || "");
    const chaveMsgs = JSON.stringify((e.msgs || []).map((m) => Object.assign({}, m, { proxima_s: undefined })));
    if (chaveMsgs !== msgsDesenhadas) {
      msgsDesenhadas = chaveMsgs;
      limpar(ul);
      dicas.clear();
      if (!(e.msgs || []).length) ul.appendChild(el("li", { class: "dica", text: "Nenhuma mensagem programada ainda." }));
      for (const m of e.msgs || []) ul.appendChild(linhaMensagem(m));
    } else {
      for (const m of e.msgs || []) if (dicas.has(String(m.id))) dicas.get(String(m.id)).textContent = detalhesMensagem(m);
    }
    exemplos.hidden = (e.msgs || []).length > 0;
    limpar(envios);
    if (!(e.envios || []).length) envios.appendChild(el("li", { class: "vazio dica", text: "Nada enviado ainda." }));
    for (const x of e.envios || [])
      envios.appendChild(el("li", { class: x.ok ? "ok" : "erro" }, el("time", { class: "dica", text: P.hora(x.t) }), " ",
                            el("strong", { text: NOME[x.plataforma] || String(x.plataforma) }), " · " + String(x.nome) + ": " + String(x.texto) +
                            (x.ok ? "" : " — " + String(x.erro))));
  });
})();
