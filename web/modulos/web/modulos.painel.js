// The panel app, the same file for the PC panel (painel.html) and the phone (celular/index.html).
// It polls the program's snapshot at /api/estado, draws it, and acts through the panel's POST
// routes. Everything a viewer typed (nicks, messages, gift names) goes into the page as text only:
// the page never builds markup from data, so nothing a viewer sends can become part of the page.
(function () {
  "use strict";

  // Every text the page shows, in one place.
  const T = {
    titulo: "Vantiro",
    titulo_chat: "Chat da live",
    parado: "PARADO",
    iniciando: "INICIANDO…",
    rodando: "RODANDO",
    pausado: "PAUSADO",
    sem_contato: "SEM CONTATO",
    iniciar: "INICIAR",
    pausar: "PAUSAR",
    retomar: "RETOMAR",
    demo: "Demonstração",
    demo_parar: "Parar demonstração",
    demo_ao_vivo: "A demonstração não roda durante uma live de verdade.",
    demo_ligada: "Demonstração ligada: por 45 s o chat e a coluna Ao vivo mostram uma live de mentira (nada vai ao jogo nem às plataformas).",
    demo_parada: "Demonstração parada.",
    nick_pergunta: "Qual é o seu nick do Minecraft?",
    nick_dica: "O nome exato, como aparece no jogo.",
    salvar: "Salvar",
    jogador: "Jogador: ",
    abas: { painel: "Painel", chat: "Chat", modos: "Modos", mensagens: "Mensagens", conexao: "Conexão", acoes: "Ações",
            ajustes: "Ajustes", modulos: "Módulos", diario: "Diário" },
    tikfinity: "TikFinity",
    minecraft: "Minecraft",
    conectado: "conectado",
    desconectado: "desconectado",
    aguardando: "aguardando INICIAR",
    mc_aguardando: "aguardando o jogo",
    mc_ok: "respondendo",
    mc_fora: (s) => "sem resposta há " + duracao(s),
    mc_log: "lendo o log do jogo",
    mundo_aberto: "Mundo: ",
    ao_vivo: "AO VIVO",
    fora_do_ar: "fora do ar",
    espectadores: "espectadores",
    presentes: "presentes",
    seguidores: "seguidores",
    blocos: "blocos",
    livepix: "LivePix",
    fila: "Fila",
    numeros: "Números",
    tipo_rodando: { bloco: "bloco", acao: "ação", seguidor: "seguidor", presente: "presente" },
    fila_vazia: "Ninguém na fila.",
    fila_de: (n, max) => n + " de " + max,
    espera: (s) => "esperando " + duracao(s),
    comeca_em: (s) => s < 1 ? "é o próximo" : "começa em ~" + duracao(s),
    agora: "Agora",
    nada_agora: "Nada rodando agora.",
    limpar_fila: "Limpar fila",
    reset_em: (s) => "a fila reinicia em " + duracao(s),
    presentes_fila: (n) => n + " presente(s) esperando na tela",
    seguidores_fila: (n) => n + " seguidor(es) esperando na tela",
    eventos: "Ao vivo",
    sem_eventos: "Os presentes, seguidores e doações aparecem aqui.",
    blocos_feitos: "Blocos",
    sem_blocos: "Os pedidos de bloco do chat aparecem aqui.",
    ev_presente: (nick, x, gift) => nick + " mandou " + x + "x " + gift,
    ev_seguir: (nick) => nick + " começou a seguir",
    ev_acao: (nome, nick) => "Ação " + nome + (nick ? " de " + nick : ""),
    ev_livepix: (nick, valor) => nick + " doou " + dinheiro(valor),
    ev_reset: (n, origem) => "Fila reiniciada (" + n + " pedido(s), " + origem + ")",
    ev_bloco: (nick, bloco) => nick + " → " + bloco,
    bloco_falhas: (n) => n + (n === 1 ? " comando falhou" : " comandos falharam"),
    bloco_talvez: (motivo) => "pode ter rodado" + (motivo ? ": " + motivo : ""),
    simulado: "simulado",
    demo_marca: "demo",
    refazer: "refazer",
    acao_ok: "ação feita",
    acao_falhou: "ação falhou",
    acao_pendente: "ação rodando…",
    erros: "Problemas",
    sem_erros: "Nenhum problema.",
    limpar: "limpar",
    detalhes: "detalhes",
    erros_total: (n, m) => "mostrando " + m + " de " + n,
    console: "Console",
    comando_dica: "Digite um comando (ajuda mostra todos)",
    enviar: "Enviar",
    regras: "Regras do chat",
    regra: {
      exigir_seguir: "Só seguidores podem pedir bloco",
      prioridade_seguidor: "Seguidor passa na frente da fila",
      foguetes_compartilhar: "Fogos quando compartilham a live",
      caes: "Cães seguem o jogador",
      combo: "Combo repete a ação por presente",
      end_liberado: "Pedidos liberados no End",
    },
    reset: "Reinício da fila",
    ao_morrer: "Reiniciar a fila quando você morre",
    cada_min: (m) => m > 0 ? "Reinício automático a cada " + m + " min" : "Reinício automático desligado",
    idiomas: "Idiomas",
    idiomas_blocos: "Nomes de bloco que o chat pode escrever",
    idioma_painel: "Idioma do painel",
    idioma_nome: { pt: "Português", en: "English", es: "Español" },
    es_faltando: "(nomes em espanhol não carregados)",
    regras_blocos: (n) => n + " regra(s) de bloco por dimensão",
    uso: "Dados de uso",
    uso_ligado: "Enviar o resumo anônimo da live",
    uso_chat: "Incluir uma amostra do chat no resumo",
    uso_relatorios: "Enviar relatórios de erro",
    uso_sem_servico: (arquivo) => "Esta cópia do programa não tem o serviço do fabricante: o resumo da live e os relatórios de erro " +
      "não saem deste PC, então estas opções ficam desligadas." + (arquivo ? " Os relatórios ficam guardados em " + arquivo + "." : ""),
    busca_blocos: "Procurar bloco",
    busca_dica: "nome ou id do bloco",
    busca_nada: "Nenhum bloco encontrado.",
    dims: { overworld: "Mundo normal", nether: "Nether", end: "End" },
    pode: "pode",
    nao_pode: "não pode",
    fixo: "nunca",
    custom: "regra sua",
    acoes: "Ações dos presentes",
    sem_acoes: "O arquivo de ações não tem ações.",
    acao_moedas: (n) => n + " moedas",
    acao_linhas: (n) => n + " comando(s)",
    acao_opcoes: (n) => n + " opção(ões)",
    acao_repetir: "repete",
    acao_modo: (m) => "modo " + m,
    testar: "Testar",
    testar_linhas: "Testar comandos",
    testar_dica: "Um comando do jogo por linha",
    testar_nome: "Teste",
    teste_estado: { feito: "feito", erro: "o jogo recusou algum comando", cortada: "a resposta do jogo veio cortada (o comando pode ter rodado)",
                    demorou: "o jogo demorou demais para responder (o comando pode ter rodado)", sem_minecraft: "o Minecraft não respondeu (abra o jogo num mundo)",
                    sem_resposta: "o Minecraft não respondeu a algum comando",
                    pausado: "os pedidos estão pausados", vazia: "nenhum comando para testar", rodando: "ainda rodando (veja o console)" },
    teste_resultado: (r) => {
      const falhas = Array.isArray(r.falhas) ? r.falhas : [];
      const linhas = ["Resultado: " + (T.teste_estado[r.estado] || txt(r.estado) || "?") +
        (typeof r.total === "number" ? " · " + r.total + " comando(s)" : "") + (falhas.length ? " · " + falhas.length + " falha(s)" : "")];
      for (const f of falhas) linhas.push("✗ " + txt(f && f.linha) + (f && f.saida ? " → " + txt(f.saida) : ""));
      for (const l of Array.isArray(r.nao_aconteceu_linhas) ? r.nao_aconteceu_linhas : []) linhas.push("sem efeito: " + txt(l));
      return linhas.join("\n");
    },
    modulos: "Módulos",
    sem_modulos: "Nenhum módulo.",
    modulo_ligado: "ligado",
    modulo_desligado: "desligado",
    modulo_erro: "com erro: ",
    modulo_essencial: "essencial",
    modulo_vai_ligar: "liga ao reiniciar",
    modulo_vai_desligar: "desliga ao reiniciar",
    diario: "Diário",
    atualizar: "Atualizar",
    marcar: "Marcar este momento",
    baixar_copia: "Baixar cópia dos ajustes",
    diario_vazio: "Clique em Atualizar para ver o fim do diário.",
    nao_deu: "não deu certo",
    // The program's short codes, in words: the page never shows a code.
    codigos: {
      sem_central: "Esta cópia do programa não tem o serviço do fabricante: isso não está disponível aqui.",
      central_fora: "O serviço do fabricante não respondeu agora. Tente de novo mais tarde.",
      nao_e_copia: "Esse arquivo não é uma cópia dos ajustes do programa.",
      nao_conectado: "Nenhum Minecraft Bedrock está conectado agora: conecte o jogo primeiro (/connect).",
      endereco_nao_permitido: "Esse endereço não é permitido: só links https de fora deste PC.",
      valor_invalido: "Esse valor não é válido.",
      resposta_invalida: "O serviço respondeu algo que o programa não entendeu. Tente de novo mais tarde.",
      sem_navegador: "Não achei o Edge nem o Chrome neste PC.",
      nao_abriu: "Não consegui abrir a janela.",
      so_windows: "Isso só funciona no Windows.",
      link_voz_invalido: "Esse link de voz não é válido.",
    },
    // A code the page has no words for is never shown as it stands.
    codigo_sem_texto: "não deu certo (o programa não disse o motivo)",
    so_pc: "Isso só pelo PC.",
    sem_resposta: "O programa não respondeu.",
    versao: "versão ",
    programa_ha: (s) => "aberto há " + duracao(s),
    rodando_ha: (s) => "rodando há " + duracao(s),
    ligar: "ligar",
    desligar: "desligar",
    stronghold: "Stronghold",
    proteger_stronghold: "Proteger Stronghold",
    stronghold_estado: (e, zonas) => (e || "ainda não procurada") + " · zonas protegidas: " + zonas,
    copia_baixada: (nome) => "Cópia baixada (" + nome + ").",
    copia_nao_baixou: "Não consegui baixar a cópia dos ajustes.",
    copia_sem_sons: (n, mb, sons) => "Cópia baixada, mas " + (n === 1 ? "1 som ficou" : n + " sons ficaram") +
      " de fora para ela caber no limite que a restauração aceita (" + mb + " MB). Guarde à parte: " + sons.join(", ") +
      (n > sons.length ? " e mais " + (n - sons.length) : "") + ".",
    copia: "Restaurar uma cópia",
    copia_dica: "Escolha uma cópia baixada antes (vantiro-copia-….zip). O programa confere o arquivo e mostra o que tem nele antes de restaurar.",
    copia_escolher: "Escolher a cópia",
    copia_restaurar: "Restaurar esta cópia",
    copia_grande: "Esse arquivo é grande demais para ser uma cópia dos ajustes.",
    copia_nao_e: "Esse arquivo não é uma cópia dos ajustes do programa.",
    copia_conferida: (itens, data) => "Cópia" + (data ? " de " + data : "") + " com " + itens.length + " arquivo(s): " + itens.slice(0, 8).join(", ") +
      (itens.length > 8 ? "…" : "") + ". Os arquivos de agora ficam guardados antes.",
    copia_restaurada: (n) => n + " arquivo(s) restaurado(s). O programa reinicia sozinho com os ajustes da cópia.",
    modulo_fora: (id) => "O módulo " + id + " está desligado: ligue na aba Módulos.",
    feito: "Feito.",
    erros_limpos: "Lista de erros limpa.",
    comando_feito: (linhas, rodando) => (linhas.length ? linhas.join("\n") : "Feito.") +
      (rodando ? "\nAinda rodando: o resto aparece no console (aba Painel)." : ""),
    comando_falhou: (linhas) => "Não deu certo:\n" + linhas.join("\n"),
    anterior: "Anterior",
    proxima: "Próxima",
  };

  const CELULAR = document.body.dataset.celular === "1";
  // The detached chat window (?vista=chat): the chat tab alone, under the title the program finds
  // that window by (to pin it and fade it apart from the panel).
  const VISTA_CHAT = !CELULAR && new URLSearchParams(location.search).get("vista") === "chat";
  if (VISTA_CHAT) { document.title = T.titulo_chat; document.body.dataset.vista = "chat"; }
  const PAGINA = CELULAR ? "celular" : "painel";
  let abaAtual = "painel";

  // ---- small helpers ------------------------------------------------------------------------
  function obj(x) { return x && typeof x === "object" && !Array.isArray(x) ? x : {}; }
  function lista(x) { return Array.isArray(x) ? x : []; }
  function num(x, d) { return typeof x === "number" && isFinite(x) ? x : (d === undefined ? 0 : d); }
  function txt(x) { return x === null || x === undefined ? "" : String(x); }

  function duracao(s) {
    s = Math.max(0, Math.round(num(s)));
    if (s < 60) return s + " s";
    const m = Math.floor(s / 60);
    if (m < 60) return m + " min " + String(s % 60).padStart(2, "0") + " s";
    return Math.floor(m / 60) + " h " + String(m % 60).padStart(2, "0") + " min";
  }
  function dinheiro(v) {
    const n = Number(v);
    return isFinite(n) ? "R$ " + n.toFixed(2).replace(".", ",") : "R$ " + txt(v);
  }
  function hora(t) {
    const d = new Date(num(t) * 1000);
    return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
  }

  // Builds an element. Children that are strings become text nodes: data never becomes markup.
  function el(tag, props, ...filhos) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(props || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") e.className = v;
      else if (k === "text") e.textContent = v;
      else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
      else if (k === "dataset") Object.assign(e.dataset, v);
      else e.setAttribute(k, v === true ? "" : v);
    }
    for (const f of filhos.flat()) {
      if (f === null || f === undefined || f === false) continue;
      e.appendChild(typeof f === "string" || typeof f === "number" ? document.createTextNode(String(f)) : f);
    }
    return e;
  }
  function limpar(e) { while (e.firstChild) e.removeChild(e.firstChild); return e; }
  // Only https addresses from data become links or pictures.
  function https(u) { return typeof u === "string" && /^https:\/\/[^\s"'<>]+$/.test(u) ? u : ""; }

  // ---- talking to the program ---------------------------------------------------------------
  const cliques = [];
  function relatar(tipo, dados) {
    const corpo = Object.assign({ tipo: tipo, pagina: PAGINA + "/" + abaAtual, cliques: cliques.slice(-20),
                                  tela: window.innerWidth + "x" + window.innerHeight }, dados);
    fetch("/api/log", { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" },
                        body: JSON.stringify(corpo) }).catch(() => {});
  }
  if (!window.VantiroErroCedo) {
    window.addEventListener("error", (e) => {
      if (e.target && e.target !== window) return;
      relatar("js", { msg: txt(e.message) || "erro", onde: (e.filename || "") + ":" + (e.lineno || 0),
                      pilha: e.error && e.error.stack ? String(e.error.stack) : "" });
    });
    window.addEventListener("unhandledrejection", (e) => {
      const r = e.reason || {};
      relatar("js", { msg: txt(r.message || r), onde: "promessa", pilha: txt(r.stack) });
    });
  }

  let avisoTimer = 0;
  function avisar(texto, ruim) {
    const a = document.getElementById("aviso");
    if (!a) return;
    a.textContent = texto;
    a.className = texto ? (ruim ? "aviso ruim" : "aviso") : "aviso vazio";
    clearTimeout(avisoTimer);
    if (texto) avisoTimer = setTimeout(() => avisar(""), 6000);
  }

  // The answer line of the card a control stands in (one is added at the card's end when the card
  // has none): the outcome shows where the streamer clicked, not only in the banner above the tabs.
  function linhaDoCartao(controle) {
    const c = controle && controle.closest ? controle.closest(".cartao") : null;
    if (!c) return null;
    let m = Array.from(c.children).find((x) => x.classList.contains("msg"));
    if (!m) m = c.appendChild(el("p", { class: "msg dica", role: "status" }));
    return m;
  }
  // `controle` may be the card's line itself, found before the wait: a list redrawn while the
  // answer travels takes the pressed button out of its card, never the answer out of the card.
  function noCartao(controle, texto, ruim) {
    const m = controle && controle.classList && controle.classList.contains("msg") ? controle : linhaDoCartao(controle);
    if (!m) return;
    m.textContent = texto;
    m.classList.toggle("ruim", !!ruim);
  }

  // Every action: JSON with the panel's own header. A refusal shows its reason, in the banner and
  // in the card of the control that called it; a route the phone may not use hides that control.
  async function post(rota, corpo, controle) {
    const linha = linhaDoCartao(controle);
    let r;
    try {
      const resp = await fetch(rota, { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" },
                                       body: JSON.stringify(corpo || {}) });
      r = await resp.json().catch(() => ({ ok: resp.ok }));
      if (!resp.ok && r.ok === undefined) r.ok = false;
      if (resp.status === 404 && rota.startsWith("/api/modulos/") && !r.erro) r.erro = T.modulo_fora(rota.split("/")[3]);
      if (resp.status >= 500) relatar("api", { msg: "HTTP " + resp.status, onde: rota });
    } catch (e) {
      relatar("api", { msg: txt(e && e.message) || "falhou", onde: rota });
      avisar(T.sem_resposta, true);
      noCartao(linha, T.sem_resposta, true);
      return { ok: false, erro: T.sem_resposta };
    }
    if (r && r.ok === false) {
      let motivo = (Object.prototype.hasOwnProperty.call(T.codigos, r.erro) ? T.codigos[r.erro]
        : /^[a-z0-9]+(_[a-z0-9]+)+$/.test(txt(r.erro)) ? T.codigo_sem_texto : txt(r.erro)) || T.nao_deu;
      if (r.erro === "so_pc") {
        motivo = T.so_pc;
        noCartao(linha, motivo, true);
        if (controle) { controle.hidden = true; controle.dataset.soPc = "1"; }
      } else {
        if (r.erro === "ao_vivo") motivo = T.demo_ao_vivo;
        noCartao(linha, motivo, true);
      }
      avisar(motivo, true);
    } else if (controle) {
      // A success clears an old refusal; the caller writes its own words next.
      if (linha && linha.classList.contains("ruim")) { linha.textContent = ""; linha.classList.remove("ruim"); }
    }
    return r || {};
  }
  // A console line: its card shows what the command printed (its tasks' lines included), and
  // whether it failed or still runs.
  async function comando(texto, controle) {
    const linha = linhaDoCartao(controle);
    const r = await post("/api/comando", { texto: texto }, controle);
    const linhas = lista(r.linhas).map(txt).filter(Boolean);
    if (r.ok === false) {
      if (linhas.length && r.erro !== "so_pc") noCartao(linha, T.comando_falhou(linhas), true);
    } else if (r.ok === true) {
      noCartao(linha, T.comando_feito(linhas, !!r.rodando), false);
    }
    return r;
  }

  async function obter(rota, comoTexto) {
    try {
      const r = await fetch(rota, { cache: "no-store" });
      if (r.status === 404 && rota.startsWith("/api/modulos/")) {
        avisar(T.modulo_fora(rota.split("/")[3]), true);
        return null;
      }
      if (!r.ok) throw new Error("HTTP " + r.status);
      return comoTexto ? await r.text() : await r.json();
    } catch (e) {
      relatar("api", { msg: txt(e && e.message) || "falhou", onde: rota });
      avisar(T.sem_resposta, true);
      return null;
    }
  }

  // ---- the frame: header, tabs ---------------------------------------------------------------
  const app = document.getElementById("app") || document.body.appendChild(el("div", { id: "app" }));
  const abas = {};

  const estado = el("span", { id: "estado", class: "selo", role: "status", text: "…" });
  const jogador = el("span", { id: "jogador", class: "dica" });
  const seloLive = el("span", { id: "live", class: "selo live", hidden: true });
  const seloDemo = el("span", { id: "selo-demo", class: "selo demo", hidden: true, text: T.demo_marca });
  const navAbas = el("nav", { class: "abas", role: "tablist" });
  app.appendChild(el("header", { class: "topo" },
    el("img", { src: "/icone.png", alt: "", width: 32, height: 32 }),
    el("h1", { text: T.titulo }), estado, seloLive, seloDemo, jogador));
  app.appendChild(navAbas);
  const aviso = el("p", { id: "aviso", class: "aviso vazio", role: "alert" });
  app.appendChild(aviso);

  // The tabs in the order they stand, whoever creates them: the page's own and those module files
  // ask for. A tab appears only once something is put in it; a tab nobody listed goes before Módulos.
  const ORDEM_ABAS = ["painel", "chat", "modos", "mensagens", "conexao", "acoes", "ajustes", "modulos", "diario"];
  function posicaoAba(id) {
    const i = ORDEM_ABAS.indexOf(id);
    return i >= 0 ? i : ORDEM_ABAS.indexOf("modulos") - 0.5;
  }
  function aba(id, titulo) {
    if (abas[id]) return abas[id].sec;
    titulo = txt(titulo) || T.abas[id] || id;
    const botao = el("button", { type: "button", role: "tab", id: "aba-" + id, "aria-controls": "sec-" + id,
                                 "aria-selected": "false", tabindex: -1, text: titulo, onclick: () => mostrarAba(id) });
    const sec = el("section", { id: "sec-" + id, class: "aba", role: "tabpanel", "aria-labelledby": "aba-" + id, hidden: true });
    // Insert before the first tab that stands later in the order.
    const depois = Object.keys(abas).filter((k) => posicaoAba(k) > posicaoAba(id))
      .sort((a, b) => posicaoAba(a) - posicaoAba(b))[0];
    navAbas.insertBefore(botao, depois ? abas[depois].botao : null);
    app.insertBefore(sec, depois ? abas[depois].sec : null);
    abas[id] = { botao, sec };
    if (VISTA_CHAT && id === "chat") mostrarAba("chat");
    return sec;
  }
  function mostrarAba(id) {
    if (!abas[id]) return;
    abaAtual = id;
    for (const [k, a] of Object.entries(abas)) {
      a.sec.hidden = k !== id;
      a.botao.setAttribute("aria-selected", k === id ? "true" : "false");
      a.botao.tabIndex = k === id ? 0 : -1;
    }
    if (abas[id].botao.scrollIntoView) abas[id].botao.scrollIntoView({ block: "nearest", inline: "nearest" });
    for (const f of aoMostrar[id] || []) f();
  }
  const aoMostrar = {};
  navAbas.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
    const ids = Array.from(navAbas.children).map((b) => b.id.slice(4));
    const i = ids.indexOf(abaAtual) + (e.key === "ArrowRight" ? 1 : -1);
    const alvo = ids[(i + ids.length) % ids.length];
    mostrarAba(alvo);
    abas[alvo].botao.focus();
  });
  document.addEventListener("click", (e) => {
    const b = e.target.closest && e.target.closest("button");
    if (b) cliques.push(abaAtual + ":" + (b.id || b.textContent || "").slice(0, 40));
    if (cliques.length > 40) cliques.splice(0, cliques.length - 20);
  }, true);

  function cartao(pai, id, titulo, ...filhos) {
    const c = el("div", { class: "cartao", id: id }, titulo ? el("h2", { text: titulo }) : null, ...filhos);
    pai.appendChild(c);
    return c;
  }
  function interruptor(id, rotulo, aoMudar) {
    const caixa = el("input", { type: "checkbox", id: id });
    caixa.addEventListener("change", () => aoMudar(caixa.checked, caixa));
    return { rotulo: el("label", { class: "interruptor", for: id }, caixa, el("span", { text: rotulo })), caixa };
  }

  // ---- tab Painel ----------------------------------------------------------------------------
  const secPainel = aba("painel", T.abas.painel);

  const nickCaixa = el("input", { type: "text", id: "nick", maxlength: 24, autocomplete: "off", autocapitalize: "off",
                                  spellcheck: "false", "aria-label": T.nick_pergunta });
  const nickBotao = el("button", { type: "submit", id: "salvar-nick", text: T.salvar });
  const nickForm = el("form", { id: "nick-box", class: "cartao destaque", hidden: true },
    el("strong", { text: T.nick_pergunta }), el("div", { class: "linha" }, nickCaixa, nickBotao),
    el("span", { class: "dica", text: T.nick_dica }));
  nickForm.addEventListener("submit", (e) => {
    e.preventDefault();
    const n = nickCaixa.value.trim();
    if (n) comando("nick " + n, nickBotao);
  });
  secPainel.appendChild(nickForm);

  const bIniciar = el("button", { type: "button", id: "iniciar", class: "grande verde", text: T.iniciar,
                                  onclick: () => comando("iniciar", bIniciar) });
  const bPausar = el("button", { type: "button", id: "pausar", class: "grande", text: T.pausar, hidden: true,
                                 onclick: () => comando("pausar", bPausar) });
  const bRetomar = el("button", { type: "button", id: "retomar", class: "grande verde", text: T.retomar, hidden: true,
                                  onclick: () => comando("retomar", bRetomar) });
  let demoAtiva = false;
  const bDemo = el("button", { type: "button", id: "demo", class: "discreto", text: T.demo, dataset: { soPc: "1" },
                               onclick: async () => {
    const parar = demoAtiva;
    const r = await post("/api/demo", parar ? { parar: true } : {}, bDemo);
    if (r.ok === true) noCartao(bDemo, parar ? T.demo_parada : T.demo_ligada, false);
  } });
  const ligTik = el("span", { id: "lig-tikfinity", class: "ligacao" });
  const ligMc = el("span", { id: "lig-minecraft", class: "ligacao" });
  const infoMundo = el("span", { id: "mundo", class: "dica" });
  const infoRodada = el("span", { id: "rodada", class: "dica" });
  cartao(secPainel, "controle", "",
    el("div", { class: "linha botoes" }, bIniciar, bPausar, bRetomar, bDemo),
    el("div", { class: "linha ligacoes" }, ligTik, ligMc, infoMundo), infoRodada);

  const numeros = el("div", { id: "numeros", class: "numeros" });
  cartao(secPainel, "ao-vivo-numeros", T.numeros, numeros);

  const filaLista = el("ol", { id: "fila", class: "fila" });
  const filaInfo = el("span", { id: "fila-info", class: "dica" });
  const agoraLista = el("ul", { id: "agora", class: "agora" });
  const filaExtra = el("p", { id: "fila-extra", class: "dica" });
  const bLimparFila = el("button", { type: "button", id: "limpar-fila", class: "discreto", text: T.limpar_fila,
                                     onclick: () => comando("limpar", bLimparFila) });
  cartao(secPainel, "cartao-fila", T.fila, el("div", { class: "linha" }, filaInfo, bLimparFila),
    el("h3", { text: T.agora }), agoraLista, el("h3", { text: T.fila }), filaLista, filaExtra);

  const listaErros = el("ul", { id: "erros", class: "erros" });
  const errosInfo = el("span", { id: "erros-info", class: "dica" });
  const bLimparErros = el("button", { type: "button", id: "limpar-erros", class: "discreto", text: T.limpar,
                                      onclick: async () => {
                                        const r = await post("/api/erros/limpar", {}, bLimparErros);
                                        if (r.ok) noCartao(bLimparErros, T.erros_limpos, false);
                                      } });
  cartao(secPainel, "cartao-erros", T.erros, el("div", { class: "linha" }, errosInfo, bLimparErros), listaErros);

  const listaEventos = el("ul", { id: "eventos", class: "eventos", "aria-live": "polite" });
  const listaBlocos = el("ul", { id: "blocos-feitos", class: "eventos" });
  const colunas = el("div", { class: "colunas" });
  secPainel.appendChild(colunas);
  cartao(colunas, "cartao-eventos", T.eventos, listaEventos);
  cartao(colunas, "cartao-blocos", T.blocos_feitos, listaBlocos);

  const consoleCaixa = el("div", { id: "console", class: "console", role: "log", tabindex: 0 });
  const comandoCaixa = el("input", { type: "text", id: "comando", placeholder: T.comando_dica, autocomplete: "off",
                                     autocapitalize: "off", spellcheck: "false", "aria-label": T.comando_dica });
  const comandoForm = el("form", { id: "form-comando", class: "linha" }, comandoCaixa,
                         el("button", { type: "submit", text: T.enviar }));
  const historico = [];
  let histPos = 0;
  comandoForm.addEventListener("submit", (e) => {
    e.preventDefault();
    const t = comandoCaixa.value.trim();
    if (!t) return;
    historico.push(t);
    histPos = historico.length;
    comandoCaixa.value = "";
    comando(t);
  });
  comandoCaixa.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    histPos = Math.max(0, Math.min(historico.length, histPos + (e.key === "ArrowUp" ? -1 : 1)));
    comandoCaixa.value = historico[histPos] || "";
    e.preventDefault();
  });
  cartao(secPainel, "cartao-console", T.console, consoleCaixa, comandoForm);

  // ---- tab Ajustes ---------------------------------------------------------------------------
  const secAjustes = aba("ajustes", T.abas.ajustes);
  const palavrasRegra = {
    exigir_seguir: (v) => "exigir seguir " + (v ? "sim" : "nao"),
    prioridade_seguidor: (v) => "prioridade seguidor " + (v ? "sim" : "nao"),
    foguetes_compartilhar: (v) => "foguetes " + (v ? "on" : "off"),
    caes: (v) => "caes " + (v ? "sim" : "nao"),
    combo: (v) => "combo " + (v ? "on" : "off"),
    end_liberado: (v) => "end " + (v ? "liberar" : "bloquear"),
  };
  const caixasRegra = {};
  const regrasBox = el("div", { class: "pilha" });
  for (const [k, palavra] of Object.entries(palavrasRegra)) {
    const i = interruptor("regra-" + k, T.regra[k], (v, c) => comando(palavra(v), c.parentNode));
    caixasRegra[k] = i.caixa;
    regrasBox.appendChild(i.rotulo);
  }
  cartao(secAjustes, "cartao-regras", T.regras, regrasBox);

  const iMorte = interruptor("reset-morrer", T.ao_morrer, (v, c) => comando("morte " + (v ? "sim" : "nao"), c.parentNode));
  const resetInfo = el("p", { id: "reset-info", class: "dica" });
  cartao(secAjustes, "cartao-reset", T.reset, iMorte.rotulo, resetInfo);

  const caixasIdioma = {};
  const idiomasBox = el("div", { class: "linha" });
  for (const c of ["pt", "en", "es"]) {
    const i = interruptor("idioma-" + c, T.idioma_nome[c], () => {
      const escolhidos = Object.keys(caixasIdioma).filter((k) => caixasIdioma[k].checked);
      if (escolhidos.length) comando("idiomas blocos " + escolhidos.join(" "), idiomasBox);
    });
    caixasIdioma[c] = i.caixa;
    idiomasBox.appendChild(i.rotulo);
  }
  const idiomaPainel = el("select", { id: "idioma-painel", "aria-label": T.idioma_painel },
    ...["pt", "en", "es"].map((c) => el("option", { value: c, text: T.idioma_nome[c] })));
  idiomaPainel.addEventListener("change", () => comando("idiomas painel " + idiomaPainel.value, idiomaPainel.parentNode));
  const idiomasInfo = el("p", { id: "idiomas-info", class: "dica" });
  cartao(secAjustes, "cartao-idiomas", T.idiomas, el("h3", { text: T.idiomas_blocos }), idiomasBox,
    el("label", { class: "linha" }, el("span", { text: T.idioma_painel }), idiomaPainel), idiomasInfo);

  const caixasUso = {};
  const usoBox = el("div", { class: "pilha" });
  for (const [k, rot] of [["ligado", T.uso_ligado], ["chat", T.uso_chat], ["relatorios", T.uso_relatorios]]) {
    const i = interruptor("uso-" + k, rot, async (v, c) => {
      const r = await post("/api/uso", { [k]: v }, c.parentNode);
      if (r.ok) for (const n of Object.keys(caixasUso)) if (typeof r[n] === "boolean") caixasUso[n].checked = r[n];
    });
    caixasUso[k] = i.caixa;
    usoBox.appendChild(i.rotulo);
  }
  const usoSemServico = el("p", { id: "uso-sem-servico", class: "dica", hidden: true });
  cartao(secAjustes, "cartao-uso", T.uso, usoBox, usoSemServico);

  const buscaCaixa = el("input", { type: "search", id: "busca-blocos", placeholder: T.busca_dica, autocomplete: "off",
                                   maxlength: 60, "aria-label": T.busca_blocos });
  const buscaLista = el("ul", { id: "busca-resultado", class: "busca" });
  let buscaTimer = 0, buscaN = 0;
  buscaCaixa.addEventListener("input", () => {
    clearTimeout(buscaTimer);
    buscaTimer = setTimeout(buscar, 250);
  });
  async function buscar() {
    const n = ++buscaN;
    const r = await obter("/api/blocos?q=" + encodeURIComponent(buscaCaixa.value.slice(0, 60)));
    if (n !== buscaN || !r) return;
    limpar(buscaLista);
    const itens = lista(r.blocos);
    if (!itens.length) buscaLista.appendChild(el("li", { class: "dica", text: T.busca_nada }));
    for (const b of itens) {
      const dims = obj(b.dims);
      buscaLista.appendChild(el("li", {},
        el("strong", { text: txt(b.nome) }), " ", el("code", { text: txt(b.id) }), " ",
        ...Object.keys(T.dims).map((d) => el("span", { class: "selo " + (dims[d] ? "ok" : "nao"),
                                                       text: T.dims[d] + ": " + (b.fixo ? T.fixo : dims[d] ? T.pode : T.nao_pode) })),
        b.custom ? el("span", { class: "selo", text: T.custom }) : null));
    }
  }
  cartao(secAjustes, "cartao-busca", T.busca_blocos, buscaCaixa, buscaLista);

  const fortaleza = el("p", { id: "stronghold-info", class: "dica" });
  const bFortaleza = el("button", { type: "button", id: "proteger-stronghold", text: T.proteger_stronghold,
                                    onclick: () => comando("proteger stronghold", bFortaleza) });
  cartao(secAjustes, "cartao-stronghold", T.stronghold, fortaleza, el("div", { class: "linha botoes" }, bFortaleza));

  // ---- tab Ações -----------------------------------------------------------------------------
  const secAcoes = aba("acoes", T.abas.acoes);
  const listaAcoes = el("ul", { id: "acoes", class: "acoes" });
  cartao(secAcoes, "cartao-acoes", T.acoes, listaAcoes);
  const testeLinhas = el("textarea", { id: "testar-linhas", rows: 4, placeholder: T.testar_dica, spellcheck: "false",
                                       "aria-label": T.testar_linhas });
  const testeResultado = el("p", { id: "testar-resultado", class: "dica", role: "status" });
  const bTestar = el("button", { type: "button", id: "testar", text: T.testar, onclick: async () => {
    const linhas = testeLinhas.value.split("\n").map((l) => l.trim()).filter(Boolean);
    if (!linhas.length) return;
    testeResultado.textContent = "…";
    const r = await post("/api/acoes/testar", { linhas: linhas, nome: T.testar_nome }, bTestar);
    testeResultado.textContent = r.ok ? T.teste_resultado(r) : txt(r.erro) || T.nao_deu;
    testeResultado.classList.toggle("ruim", !r.ok || (r.estado !== "feito" && r.estado !== "rodando"));
  } });
  cartao(secAcoes, "cartao-testar", T.testar_linhas, testeLinhas, el("div", { class: "linha" }, bTestar), testeResultado);

  // ---- tab Módulos ---------------------------------------------------------------------------
  const secModulos = aba("modulos", T.abas.modulos);
  const listaModulos = el("ul", { id: "modulos", class: "modulos" });
  cartao(secModulos, "cartao-modulos", T.modulos, listaModulos);

  // ---- tab Diário ----------------------------------------------------------------------------
  const secDiario = aba("diario", T.abas.diario);
  const diarioTexto = el("pre", { id: "diario-texto", class: "console", tabindex: 0, text: T.diario_vazio });
  async function lerDiario() {
    const t = await obter("/api/registro", true);
    if (t !== null) {
      diarioTexto.textContent = t;
      diarioTexto.scrollTop = diarioTexto.scrollHeight;
    }
  }
  const bMarcar = el("button", { type: "button", id: "marcar", text: T.marcar, onclick: () => comando("marcar", bMarcar) });
  // The copy is fetched by the page, so what the program left out of it (sounds past the size a
  // restore takes) is told here, where it was downloaded; the file is then saved as a download.
  async function baixarCopia(ev) {
    const link = ev.currentTarget;
    ev.preventDefault();
    let resp;
    try {
      resp = await fetch("/api/copia/baixar", { cache: "no-store" });
      if (!resp.ok) throw new Error("HTTP " + resp.status);
    } catch (e) {
      relatar("api", { msg: txt(e && e.message) || "falhou", onde: "/api/copia/baixar" });
      noCartao(link, T.copia_nao_baixou, true);
      return;
    }
    const nome = (/filename="([^"]+)"/.exec(resp.headers.get("Content-Disposition") || "") || [])[1] || "vantiro-copia.zip";
    let fora = null;
    try { fora = JSON.parse(resp.headers.get("X-Copia-Sons-Fora") || "null"); } catch (e) { fora = null; }
    const url = URL.createObjectURL(await resp.blob());
    const a = el("a", { href: url, download: nome, hidden: true });
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    noCartao(link, fora && num(fora.n) > 0 ? T.copia_sem_sons(num(fora.n), num(fora.limite_mb), lista(fora.sons).map(txt)) : T.copia_baixada(nome), false);
  }
  cartao(secDiario, "cartao-diario", T.diario,
    el("div", { class: "linha botoes" },
      el("button", { type: "button", id: "atualizar-diario", text: T.atualizar, onclick: lerDiario }), bMarcar,
      el("a", { id: "baixar-copia", class: "botao", href: "/api/copia/baixar", download: "", dataset: { soPc: "1" },
                text: T.baixar_copia, onclick: baixarCopia })),
    diarioTexto);
  aoMostrar.diario = [lerDiario];

  // Restoring a backup: the archive is checked first and its contents shown; only then restored.
  const copiaArquivo = el("input", { type: "file", id: "copia-arquivo", accept: ".zip,application/zip", "aria-label": T.copia_escolher });
  const copiaInfo = el("p", { id: "copia-info", class: "dica", role: "status" });
  let copiaDados = "";
  const bRestaurar = el("button", { type: "button", id: "copia-restaurar", class: "verde", text: T.copia_restaurar, hidden: true,
                                    onclick: async () => {
    if (!copiaDados) return;
    const r = await post("/api/copia/restaurar", { dados: copiaDados }, bRestaurar);
    bRestaurar.hidden = true;
    if (r.ok) copiaInfo.textContent = T.copia_restaurada(lista(r.itens).length);
  } });
  copiaArquivo.addEventListener("change", () => {
    const f = copiaArquivo.files && copiaArquivo.files[0];
    copiaDados = "";
    bRestaurar.hidden = true;
    if (!f) return;
    if (f.size > 45 * 1024 * 1024) { copiaInfo.textContent = T.copia_grande; return; }
    const leitor = new FileReader();
    leitor.onload = async () => {
      const texto = txt(leitor.result);
      copiaDados = texto.slice(texto.indexOf(",") + 1);
      const r = await post("/api/copia/conferir", { dados: copiaDados }, copiaArquivo);
      if (!r.ok) { copiaInfo.textContent = r.erro === "nao_e_copia" ? T.copia_nao_e : T.codigos[r.erro] || txt(r.erro) || T.nao_deu; copiaDados = ""; return; }
      copiaInfo.textContent = T.copia_conferida(lista(r.itens), txt(r.data));
      bRestaurar.hidden = false;
    };
    leitor.readAsDataURL(f);
  });
  cartao(secDiario, "cartao-copia", T.copia, el("p", { class: "dica", text: T.copia_dica }), copiaArquivo, copiaInfo,
         el("div", { class: "linha" }, bRestaurar)).dataset.soPc = "1";

  // Controls the phone server always refuses are not offered there at all.
  if (CELULAR) for (const e of app.querySelectorAll("[data-so-pc]")) e.hidden = true;

  // ---- drawing the snapshot ------------------------------------------------------------------
  // A section is redrawn only when its data changed, so open details and scroll positions stay.
  const ultimo = {};
  function secao(chave, dados, desenhar) {
    const s = JSON.stringify(dados === undefined ? null : dados);
    if (ultimo[chave] === s) return;
    ultimo[chave] = s;
    desenhar(dados);
  }
  function marcar(caixa, valor) { if (document.activeElement !== caixa) caixa.checked = !!valor; }

  function desenharEstado(f) {
    const inicio = obj(f.inicio), status = Object.assign({ pausado: f.pausado }, obj(f.status));
    let texto = T.parado, classe = "parado";
    if (inicio.iniciado) { texto = status.pausado ? T.pausado : T.rodando; classe = status.pausado ? "pausado" : "rodando"; }
    else if (inicio.iniciando) { texto = T.iniciando; classe = "iniciando"; }
    estado.textContent = texto;
    estado.className = "selo " + classe;
    bIniciar.hidden = !!(inicio.iniciado || inicio.iniciando);
    bPausar.hidden = !inicio.iniciado || !!status.pausado;
    bRetomar.hidden = !inicio.iniciado || !status.pausado;
    infoRodada.textContent = [inicio.iniciado && inicio.ha ? T.rodando_ha(inicio.ha) : "",
                              f.programa_ha !== undefined ? T.programa_ha(f.programa_ha) : "",
                              f.versao ? T.versao + txt(f.versao) : ""].filter(Boolean).join(" · ");
    jogador.textContent = f.jogador ? T.jogador + txt(f.jogador) : "";
    demoAtiva = !!f.demo;
    seloDemo.hidden = !demoAtiva;
    bDemo.textContent = demoAtiva ? T.demo_parar : T.demo;

    nickForm.hidden = !f.precisa_nick;
    if (f.precisa_nick && f.nick_sugerido && !nickCaixa.value && document.activeElement !== nickCaixa)
      nickCaixa.value = txt(f.nick_sugerido);

    // Nothing connects before INICIAR: until then both links are waiting, not failing.
    const rodada = !!(inicio.iniciado || inicio.iniciando);
    ligTik.textContent = T.tikfinity + ": " + (status.tikfinity ? T.conectado : rodada ? T.desconectado : T.aguardando);
    ligTik.className = "ligacao " + (status.tikfinity ? "ok" : rodada ? "nao" : "espera");
    const mc = txt(status.minecraft);
    ligMc.textContent = T.minecraft + ": " + (mc === "ok" ? T.mc_ok : mc === "fora" ? T.mc_fora(status.minecraft_fora_s) : rodada ? T.mc_aguardando : T.aguardando) +
      (status.mc_log ? " · " + T.mc_log : "");
    ligMc.className = "ligacao " + (mc === "ok" ? "ok" : mc === "fora" ? "nao" : "espera");
    const mundo = obj(f.mundo);
    infoMundo.textContent = mundo.aberto ? T.mundo_aberto + txt(mundo.aberto) : "";
  }

  function desenharNumeros(f) {
    const live = obj(f.live), cont = obj(f.contadores);
    seloLive.hidden = !live.ativo;
    seloLive.textContent = T.ao_vivo + (live.ha ? " · " + duracao(live.ha) : "");
    secao("numeros", [live, cont, f.seguidores_total], () => {
      limpar(numeros);
      const caixa = (valor, rotulo, id) => el("div", { class: "numero", id: id }, el("strong", { text: txt(valor) }), el("span", { text: rotulo }));
      numeros.appendChild(el("div", { class: "numero situacao" }, el("strong", { text: live.ativo ? T.ao_vivo : T.fora_do_ar }),
                                                          el("span", { text: live.ativo ? duracao(live.ha) : "" })));
      if (live.espectadores !== undefined && live.espectadores !== null)
        numeros.appendChild(caixa(live.espectadores, T.espectadores, "n-espectadores"));
      numeros.appendChild(caixa(num(cont.presentes, num(live.presentes)), T.presentes, "n-presentes"));
      numeros.appendChild(caixa(num(cont.seguidores, num(live.seguidores)), T.seguidores, "n-seguidores"));
      numeros.appendChild(caixa(num(cont.blocos), T.blocos, "n-blocos"));
      if (num(cont.livepix)) numeros.appendChild(caixa(num(cont.livepix), T.livepix, "n-livepix"));
    });
  }

  function desenharFila(f) {
    const fila = obj(f.fila), itens = lista(fila.itens), reset = obj(f.reset);
    filaInfo.textContent = fila.max !== undefined ? T.fila_de(itens.length, fila.max) : String(itens.length);
    limpar(filaLista);
    if (!itens.length) filaLista.appendChild(el("li", { class: "vazio dica", text: T.fila_vazia }));
    for (const it of itens) {
      const o = obj(it);
      filaLista.appendChild(el("li", {},
        el("strong", { class: "bloco", text: txt(o.bloco) }), " ", el("span", { class: "nick", text: txt(o.nick) }),
        el("span", { class: "dica" }, " · " + T.espera(o.espera) + (typeof o.em === "number" ? " · " + T.comeca_em(o.em) : ""))));
    }
    limpar(agoraLista);
    const rodando = lista(fila.rodando);
    if (!rodando.length) agoraLista.appendChild(el("li", { class: "vazio dica", text: T.nada_agora }));
    for (const r0 of rodando) {
      const r = obj(r0);
      const oque = r.tipo === "presente" ? num(r.x, 1) + "x " + txt(r.txt) : txt(r.txt);
      agoraLista.appendChild(el("li", { class: "tipo-" + txt(r.tipo) },
        el("span", { class: "selo", text: T.tipo_rodando[r.tipo] || txt(r.tipo) }), " ",
        el("span", { class: "nick", text: txt(r.nick) }), oque ? " · " : "", el("strong", { text: oque }),
        el("span", { class: "dica", text: " · " + duracao(r.seg) })));
    }
    const extra = [];
    const pf = lista(f.presentes_fila).length, sf = lista(f.seguidores_fila).length;
    if (pf) extra.push(T.presentes_fila(pf));
    if (sf) extra.push(T.seguidores_fila(sf));
    if (typeof reset.proximo_em === "number") extra.push(T.reset_em(reset.proximo_em));
    filaExtra.textContent = extra.join(" · ");
  }

  function linhaEvento(e0) {
    const e = obj(e0);
    const nick = txt(e.nick) || "?";
    const partes = [el("time", { class: "dica", text: hora(e.t) })];
    let classe = "ev tipo-" + txt(e.tipo);
    if (e.tipo === "presente") {
      const img = https(e.img);
      if (img) partes.push(el("img", { src: img, alt: "", width: 24, height: 24, loading: "lazy", referrerpolicy: "no-referrer" }));
      partes.push(el("span", { text: T.ev_presente(nick, num(e.x, 1), txt(e.gift) || txt(e.raw)) }));
      if (e.acao) {
        const est = e.acao_ok === true ? T.acao_ok : e.acao_ok === null || e.acao_ok === undefined ? T.acao_pendente : T.acao_falhou;
        partes.push(el("span", { class: "selo " + (e.acao_ok === true ? "ok" : e.acao_ok === null ? "" : "nao"),
                                 text: txt(e.acao) + ": " + est }));
      }
      if (e.id !== undefined && !e.demo && e.acao_ok !== "sem")
        partes.push(el("button", { type: "button", class: "mini", text: T.refazer, onclick: (ev) => comando("refazer " + e.id, ev.target) }));
    } else if (e.tipo === "seguir") {
      partes.push(el("span", { text: T.ev_seguir(nick) }));
      if (e.simulado) partes.push(el("span", { class: "selo", text: T.simulado }));
    } else if (e.tipo === "acao") {
      partes.push(el("span", { text: T.ev_acao(txt(e.nome), txt(e.nick)) }));
      partes.push(el("span", { class: "selo " + (e.ok === true ? "ok" : "nao"), text: e.ok === true ? "ok" : T.acao_falhou }));
    } else if (e.tipo === "livepix") {
      partes.push(el("span", { text: T.ev_livepix(nick, e.valor) }));
      if (e.msg) partes.push(el("q", { text: txt(e.msg) }));
      if (e.simulado) partes.push(el("span", { class: "selo", text: T.simulado }));
    } else if (e.tipo === "bloco") {
      partes.push(el("span", { text: T.ev_bloco(nick, txt(e.bloco)) }));
      // A request done with commands that failed is no clean success: the badge says how many.
      const falhas = typeof e.falhas === "number" && e.falhas > 0 ? e.falhas : 0;
      const ok = e.ok === true && !falhas;
      // The game took the command and its reply came cut or late: neither done nor failed.
      const talvez = !ok && e.estado === "pode_ter_rodado";
      classe += ok ? " ok" : talvez ? " talvez" : " nao";
      const feito = e.seg !== undefined ? duracao(e.seg) : "ok";
      partes.push(el("span", { class: "selo " + (ok ? "ok" : talvez ? "talvez" : "nao"),
                               text: ok ? feito : talvez ? T.bloco_talvez(txt(e.motivo))
                                 : e.ok === true ? feito + " · " + T.bloco_falhas(falhas)
                                 : txt(e.motivo) || (e.ok === "erro" ? "erro" : "não") }));
    } else if (e.tipo === "reset") {
      partes.push(el("span", { text: T.ev_reset(num(e.n), txt(e.origem)) }));
    } else {
      partes.push(el("span", { text: txt(e.tipo) + " " + nick }));
    }
    if (e.demo) partes.push(el("span", { class: "selo demo", text: T.demo_marca }));
    return el("li", { class: classe, dataset: { id: txt(e.id) } }, ...partes);
  }
  function desenharLista(ul, itens, vazio) {
    limpar(ul);
    if (!itens.length) ul.appendChild(el("li", { class: "vazio dica", text: vazio }));
    for (const e of itens.slice(0, 150)) ul.appendChild(linhaEvento(e));
  }

  function desenharErros(erros, total) {
    limpar(listaErros);
    errosInfo.textContent = total > erros.length ? T.erros_total(total, erros.length) : "";
    bLimparErros.disabled = !erros.length;
    if (!erros.length) listaErros.appendChild(el("li", { class: "vazio dica", text: T.sem_erros }));
    for (const x0 of erros) {
      const x = obj(x0);
      const nivel = ["r", "o", "y"].includes(x.nivel) ? x.nivel : "y";
      listaErros.appendChild(el("li", { class: "erro nivel-" + nivel },
        el("div", { class: "linha" }, el("time", { class: "dica", text: hora(x.t) }), el("strong", { text: txt(x.titulo) }),
           num(x.n, 1) > 1 ? el("span", { class: "selo", text: "×" + num(x.n, 1) }) : null),
        x.extra ? el("p", { class: "conselho", text: txt(x.extra) }) : null,
        x.texto ? el("details", {}, el("summary", { text: T.detalhes }), el("pre", { text: txt(x.texto) })) : null));
    }
  }

  function desenharConsole(linhas) {
    const embaixo = consoleCaixa.scrollTop + consoleCaixa.clientHeight >= consoleCaixa.scrollHeight - 4;
    limpar(consoleCaixa);
    for (const l0 of linhas) {
      const l = obj(l0);
      consoleCaixa.appendChild(el("div", { class: "linha-console", text: txt(l.m) }));
    }
    if (embaixo) consoleCaixa.scrollTop = consoleCaixa.scrollHeight;
  }

  function desenharAjustes(f) {
    const regras = obj(f.regras), reset = obj(f.reset), idiomas = obj(f.idiomas), uso = obj(f.uso);
    for (const k of Object.keys(caixasRegra)) marcar(caixasRegra[k], regras[k]);
    marcar(iMorte.caixa, reset.ao_morrer);
    resetInfo.textContent = T.cada_min(num(reset.cada_min)) +
      (typeof reset.proximo_em === "number" ? " · " + T.reset_em(reset.proximo_em) : "");
    const ativos = lista(idiomas.blocos);
    for (const c of Object.keys(caixasIdioma)) marcar(caixasIdioma[c], ativos.includes(c));
    if (idiomas.painel && document.activeElement !== idiomaPainel) idiomaPainel.value = txt(idiomas.painel);
    idiomasInfo.textContent = [idiomas.es_ok === false ? T.es_faltando : "",
                               idiomas.regras ? T.regras_blocos(num(idiomas.regras)) : ""].filter(Boolean).join(" · ");
    // Nothing can leave a copy without the maker's service: the switches show off and take no click.
    const semServico = uso.central === false;
    for (const k of Object.keys(caixasUso)) {
      caixasUso[k].disabled = semServico;
      marcar(caixasUso[k], !semServico && uso[k]);
    }
    usoSemServico.hidden = !semServico;
    usoSemServico.textContent = semServico ? T.uso_sem_servico(txt(uso.arquivo)) : "";
    const sh = obj(f.stronghold);
    fortaleza.textContent = T.stronghold_estado(txt(sh.msg) || txt(sh.estado), num(sh.zonas));
    bFortaleza.disabled = !!sh.buscando;
  }

  function desenharAcoes(acoes) {
    limpar(listaAcoes);
    if (!acoes.length) listaAcoes.appendChild(el("li", { class: "vazio dica", text: T.sem_acoes }));
    for (const a0 of acoes) {
      const a = obj(a0);
      const detalhes = [a.moedas ? T.acao_moedas(a.moedas) : "", T.acao_linhas(num(a.cmds)),
                        a.opcoes ? T.acao_opcoes(a.opcoes) : "", a.repetir ? T.acao_repetir : "",
                        a.modo ? T.acao_modo(txt(a.modo)) : ""].filter(Boolean).join(" · ");
      const b = el("button", { type: "button", class: "mini", text: T.testar, onclick: () => comando("acao " + txt(a.nome), b) });
      listaAcoes.appendChild(el("li", { class: "acao" },
        el("div", { class: "linha" }, el("strong", { text: txt(a.rotulo) || txt(a.nome) }),
           a.rotulo ? el("code", { text: txt(a.nome) }) : null, b),
        el("span", { class: "dica", text: detalhes }),
        lista(a.apelidos).length ? el("span", { class: "dica", text: " · " + lista(a.apelidos).map(txt).join(", ") }) : null,
        lista(a.opc).length ? el("div", { class: "dica", text: lista(a.opc).map(txt).join(" / ") }) : null));
    }
  }

  function desenharModulos(m) {
    const mods = lista(obj(m).lista);
    limpar(listaModulos);
    if (!mods.length) listaModulos.appendChild(el("li", { class: "vazio dica", text: T.sem_modulos }));
    for (const x0 of mods) {
      const x = obj(x0);
      const situacao = x.ativo ? T.modulo_ligado : x.erro ? T.modulo_erro + txt(x.erro) : T.modulo_desligado;
      // The switch follows the choice saved for the next start (`vai_ligar`), not whether the module
      // runs now: switching off takes effect at the restart, and can be undone before it.
      const quer = x.vai_ligar === undefined ? !!x.ativo : !!x.vai_ligar;
      const b = el("button", { type: "button", class: "mini", text: quer ? T.desligar : T.ligar, disabled: !!x.essencial,
                               onclick: () => comando("modulo " + txt(x.id) + (quer ? " nao" : " sim"), b) });
      listaModulos.appendChild(el("li", { class: "modulo" + (x.erro ? " com-erro" : "") },
        el("div", { class: "linha" }, el("strong", { text: txt(x.nome) || txt(x.id) }),
           el("span", { class: "dica", text: "v" + (txt(x.versao) || "?") }),
           el("span", { class: "selo " + (x.ativo ? "ok" : x.erro ? "nao" : ""), text: situacao }),
           x.essencial ? el("span", { class: "selo", text: T.modulo_essencial }) : null,
           quer && !x.ativo && !x.erro ? el("span", { class: "selo", text: T.modulo_vai_ligar }) : null,
           !quer && x.ativo ? el("span", { class: "selo", text: T.modulo_vai_desligar }) : null, b),
        x.descricao ? el("p", { class: "dica", text: txt(x.descricao) }) : null));
    }
  }

  const ouvintes = [];
  function desenhar(f) {
    f = obj(f);
    desenharEstado(f);
    desenharNumeros(f);
    desenharFila(f);
    secao("eventos", f.eventos, (v) => desenharLista(listaEventos, lista(v), T.sem_eventos));
    secao("blocos", f.blocos_feitos, (v) => desenharLista(listaBlocos, lista(v), T.sem_blocos));
    secao("erros", [f.erros, f.erros_total], () => desenharErros(lista(f.erros), num(f.erros_total, lista(f.erros).length)));
    secao("console", f.console, (v) => desenharConsole(lista(v)));
    desenharAjustes(f);
    secao("acoes", f.acoes, (v) => desenharAcoes(lista(v)));
    secao("modulos", f.modulos, desenharModulos);
    for (const o of ouvintes) {
      try { o(f); } catch (e) { relatar("js", { msg: txt(e && e.message), onde: "módulo", pilha: txt(e && e.stack) }); }
    }
    document.body.dataset.pronto = "1";
  }

  // ---- polling -------------------------------------------------------------------------------
  // Once a second while the page is visible; a hidden page stops asking until it shows again.
  let semContatoDesde = 0, timer = 0, pedindo = false;
  async function consultar() {
    clearTimeout(timer);
    if (pedindo) return;
    pedindo = true;
    try {
      const r = await fetch("/api/estado", { cache: "no-store" });
      if (!r.ok) throw new Error("HTTP " + r.status);
      const f = await r.json();
      if (semContatoDesde) {
        relatar("contato", { seg: (Date.now() - semContatoDesde) / 1000 });
        semContatoDesde = 0;
      }
      ultimaFoto = f;
      desenhar(f);
    } catch (e) {
      if (!semContatoDesde) semContatoDesde = Date.now();
      estado.className = "selo sem-contato";
      estado.textContent = T.sem_contato;
    } finally {
      pedindo = false;
      if (!document.hidden) timer = setTimeout(consultar, 1000);
    }
  }
  let ultimaFoto = {};
  document.addEventListener("visibilitychange", () => { if (!document.hidden) consultar(); });

  // ---- the door for module files --------------------------------------------------------------
  // Module files (loaded after this one) add their cards into a named tab through `Painel` only, so
  // they look like the rest and never land outside a tab.
  function bloco(abaId, id, titulo) {
    const corpo = el("div", { class: "corpo" });
    const botoes = el("div", { class: "linha botoes" });
    const msg = el("p", { class: "msg dica", role: "status" });
    const raiz = cartao(aba(abaId), id, titulo, corpo, botoes, msg);
    return { raiz, corpo, botoes, msg };
  }
  function numero(id, rotulo, min, max) {
    const caixa = el("input", { type: "number", id: id, min: min, max: max, step: 1, inputmode: "numeric" });
    return { rotulo: el("label", { class: "campo", for: id }, el("span", { text: rotulo }), caixa), caixa };
  }
  function escolha(id, rotulo, opcoes) {
    const caixa = el("select", { id: id, "aria-label": rotulo }, ...opcoes.map(([v, t]) => el("option", { value: v, text: t })));
    return { rotulo: el("label", { class: "campo", for: id }, el("span", { text: rotulo }), caixa), caixa };
  }
  // A value put into a control only while the streamer is not typing in it. A box he typed in
  // keeps his text while the program's value for it stays the same: a snapshot that lands after he
  // moved to the next box (or before the page's first one) must not put the old value back under
  // his hands. Once the program's value changes (his save went through, or another screen saved),
  // the box shows it again.
  function preencher(caixa, valor) {
    if (document.activeElement === caixa) return;
    if (caixa.type === "checkbox") { caixa.checked = !!valor; return; }
    const texto = valor === undefined || valor === null ? "" : String(valor);
    if (caixa.tagName === "INPUT" || caixa.tagName === "TEXTAREA") {
      const antes = caixa.dataset.doPrograma;
      const digitou = caixa.value !== (antes === undefined ? caixa.defaultValue : antes);
      caixa.dataset.doPrograma = texto;
      if (digitou && (antes === undefined || antes === texto)) return;
    }
    caixa.value = texto;
  }
  // A module's routes and its own record of the snapshot (`modulos.dados[id]`): `aoEstado` calls
  // back only when that record changed, with null while the module is not running.
  function modulo(id) {
    const postar = (rota, corpo, controle) => post("/api/modulos/" + id + "/" + rota, corpo, controle);
    return {
      id: id,
      post: postar,
      // A button in a card's row that posts `corpo` (or what the function gives) and, when it
      // went through, writes in the card's answer line the route's own words (`msg`) or `msg`.
      botao: (card, idBotao, texto, rota, corpo, msg) => {
        const b = el("button", { type: "button", id: idBotao, text: texto, onclick: async () => {
          const r = await postar(rota, typeof corpo === "function" ? corpo() : corpo || {}, b);
          if (r.ok) card.msg.textContent = (typeof r.msg === "string" && r.msg) || msg || T.feito;
        } });
        card.botoes.appendChild(b);
        return b;
      },
      // A button that starts the pack's upkeep in the game: the card says it started and, once the
      // pack's state settles past the version the press saw, what came of it. The caller hands
      // every state's `pacote` to the function it gets back.
      botaoPacote: (card, idBotao, texto, rota, msg, pronto, falhou) => {
        let desde = null;
        let ultimo = {};
        const ver = (pk) => {
          ultimo = obj(pk);
          if (desde === null || num(ultimo.versao, -1) <= desde || ultimo.estado === "verificando") return;
          desde = null;
          const ok = ultimo.estado === "ok";
          card.msg.textContent = (ok ? pronto : falhou) + (ultimo.msg ? ": " + txt(ultimo.msg) : ".");
          card.msg.classList.toggle("ruim", !ok);
        };
        const b = el("button", { type: "button", id: idBotao, text: texto, onclick: async () => {
          const antes = num(ultimo.versao, -1);
          const r = await postar(rota, {}, b);
          if (!r.ok) return;
          card.msg.textContent = msg;
          card.msg.classList.remove("ruim");
          desde = antes;
          ver(ultimo);
        } });
        card.botoes.appendChild(b);
        return ver;
      },
      obter: (rota) => obter("/api/modulos/" + id + "/" + rota),
      aoEstado: (desenhar) => {
        let antes;
        aoEstado((f) => {
          const m = obj(f.modulos);
          if (!Array.isArray(m.lista)) return;  // no snapshot yet
          const d = Object.prototype.hasOwnProperty.call(obj(m.dados), id) ? m.dados[id] : null;
          const s = JSON.stringify(d);
          if (s === antes) return;
          antes = s;
          desenhar(d, f);
        });
      },
    };
  }
  // A mode's queue: "nick — what they asked for", one line each.
  function listaFila(ul, itens) {
    limpar(ul);
    for (const p0 of lista(itens)) {
      const p = obj(p0);
      ul.appendChild(el("li", {}, el("span", { class: "nick", text: txt(p.nick) }), " — ", txt(p.nome)));
    }
  }
  function aoEstado(f) {
    ouvintes.push(f);
    try { f(obj(ultimaFoto)); } catch (e) { /* drawn again at the next poll */ }
  }
  // Runs `f` each time the tab is shown (and at once when it is the one showing).
  function aoMostrarAba(abaId, f) {
    (aoMostrar[abaId] = aoMostrar[abaId] || []).push(f);
    if (abaAtual === abaId) f();
  }
  window.Painel = Object.freeze({
    textos: T,
    celular: CELULAR,
    el: el,
    limpar: limpar,
    duracao: duracao,
    hora: hora,
    dinheiro: dinheiro,
    post: post,
    comando: comando,
    noCartao: noCartao,
    obter: obter,
    avisar: avisar,
    relatar: relatar,
    aba: aba,
    mostrarAba: mostrarAba,
    cartao: (abaId, id, titulo, ...filhos) => cartao(aba(abaId), id, titulo, ...filhos),
    bloco: bloco,
    interruptor: interruptor,
    numero: numero,
    escolha: escolha,
    preencher: preencher,
    listaFila: listaFila,
    modulo: modulo,
    aoEstado: aoEstado,
    aoMostrar: aoMostrarAba,
    foto: () => ultimaFoto,
  });

  mostrarAba(VISTA_CHAT && abas.chat ? "chat" : "painel");
  consultar();
})();
