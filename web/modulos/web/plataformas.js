// Twitch, YouTube and Kick beyond the chat. Tab Chat: their follows, subscriptions and gifts as
// Streamer.bot reports them, with the live's counts. Tab Ações: the game actions that run for
// those events (list, editor, copy to another platform, test). Names go in as text only.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar } = P;
  const NOME = { twitch: "Twitch", youtube: "YouTube", kick: "Kick", tiktok: "TikTok" };
  const EVENTO = { seguir: "Novo seguidor", sub: "Novo sub / membro", renovou: "Sub renovado", presente: "Sub de presente" };
  const TIPO = { seguir: "seguiu", sub: "virou sub", presente: "deu sub de presente", bits: "mandou bits", raid: "fez raid",
                 superchat: "mandou superchat", gorjeta: "mandou gorjeta" };

  // ---- the events ---------------------------------------------------------------------------------
  const E = P.modulo("eventos_plat");
  const ev = P.bloco("chat", "cartao-eventos-plataformas", "Eventos da Twitch, YouTube e Kick");
  ev.raiz.style.order = 4;
  const situacao = el("p", { id: "eventos-plat-situacao", class: "dica" });
  const contagem = el("p", { id: "eventos-plat-contagem", class: "dica" });
  const lista = el("ul", { id: "eventos-plat", class: "eventos" });
  ev.corpo.append(situacao, contagem, lista);
  E.aoEstado((e) => {
    if (!e) { situacao.textContent = "O módulo de eventos das plataformas não está rodando: ligue na aba Módulos."; return; }
    situacao.textContent = e.ativo
      ? "Lendo " + (e.plataformas || []).map((p) => NOME[p] || p).join(", ") + " pelo Streamer.bot" + (e.fonte && typeof e.fonte === "object" ? (e.fonte.msg ? " (" + String(e.fonte.msg) + ")" : "") : e.fonte ? " (" + String(e.fonte) + ")" : "") + "."
      : "Parado: ligue Twitch, YouTube ou Kick em ⚙ Ajustes do chat, logo acima.";
    const c = e.contagem || {};
    contagem.textContent = Object.keys(c).length ? Object.keys(c).map((k) => (TIPO[k] || k) + ": " + c[k]).join(" · ") : "";
    limpar(lista);
    if (!(e.eventos || []).length) lista.appendChild(el("li", { class: "vazio dica", text: "Os seguidores, subs e presentes aparecem aqui." }));
    for (const x of e.eventos || [])
      lista.appendChild(el("li", { dataset: { id: String(x.id) } }, el("time", { class: "dica", text: P.hora(x.t > 1e11 ? x.t / 1000 : x.t) }),
        el("span", { class: "selo", text: NOME[x.p] || String(x.p) }), el("strong", { class: "nick", text: String(x.n || "?") }),
        el("span", { text: " " + (TIPO[x.tipo] || String(x.tipo || "")) + (x.qtd > 1 ? " ×" + x.qtd : "") + (x.tier ? " (" + x.tier + ")" : "") })));
  });

  // ---- the actions --------------------------------------------------------------------------------
  const A = P.modulo("acoes_plat");
  const ac = P.bloco("acoes", "cartao-acoes-plataformas", "Ações para a Twitch, YouTube e Kick");
  ac.raiz.classList.add("largo");
  const ul = el("ul", { id: "acoes-plat", class: "lista-itens" });
  ac.corpo.append(el("p", { class: "dica", text: "O que acontece no jogo quando alguém segue, vira sub ou dá sub de presente nessas plataformas." }), ul);
  let plataformas = ["twitch", "youtube", "kick"], eventos = Object.keys(EVENTO);

  async function ler() {
    const r = await A.obter("lista");
    if (!r || !r.ok) return;
    plataformas = r.plataformas || plataformas;
    eventos = r.eventos || eventos;
    limpar(ul);
    if (!(r.acoes || []).length) ul.appendChild(el("li", { class: "dica", text: "Nenhuma ação ainda." }));
    for (const a of r.acoes || []) {
      const botao = (texto, f) => el("button", { type: "button", class: "mini", text: texto, onclick: f });
      const copiar = P.escolha("acao-plat-copiar-" + a.id, "Copiar para", [["", "Copiar para…"]].concat(plataformas.filter((p) => p !== a.plataforma).map((p) => [p, NOME[p]])));
      copiar.caixa.addEventListener("change", async () => {
        if (!copiar.caixa.value) return;
        const res = await A.post("copiar", { id: a.id, para: copiar.caixa.value }, copiar.rotulo);
        if (res.ok) { ac.msg.textContent = "Copiada."; ler(); }
      });
      ul.appendChild(el("li", { class: a.ativa ? "" : "desligado", dataset: { id: String(a.id) } },
        el("span", { class: "nome" }, el("strong", { text: String(a.nome) }), " ",
           el("span", { class: "dica", text: (NOME[a.plataforma] || a.plataforma) + " · " + (EVENTO[a.evento] || a.evento) + " · " +
                                              (a.linhas || []).length + " passo(s)" + (a.ativa ? "" : " · desligada") })),
        botao("Testar", async (e) => { const res = await A.post("testar", { id: a.id }, e.target); if (res.ok) ac.msg.textContent = "Teste mandado ao jogo."; }),
        botao("Editar", () => editar(a)), copiar.caixa,
        botao("Remover", async (e) => {
          if (!window.confirm("Remover a ação " + a.nome + "?")) return;
          const res = await A.post("remover", { id: a.id }, e.target);
          if (res.ok) { ac.msg.textContent = "Ação removida."; ler(); }
        })));
    }
  }
  ac.botoes.appendChild(el("button", { type: "button", id: "acoes-plat-nova", text: "Nova ação", onclick: () => editar(null) }));

  const ed = P.bloco("acoes", "cartao-acao-plat-editor", "Ação da plataforma");
  ed.raiz.hidden = true;
  let editando = null;
  const nome = el("input", { type: "text", id: "acao-plat-nome", maxlength: 60, autocomplete: "off", "aria-label": "Nome da ação" });
  const plat = P.escolha("acao-plat-plataforma", "Plataforma", [["twitch", "Twitch"], ["youtube", "YouTube"], ["kick", "Kick"]]);
  const quando = P.escolha("acao-plat-evento", "Quando roda", Object.entries(EVENTO));
  const segurar = P.numero("acao-plat-segurar", "Segurar a fila de blocos (s)", 0, 600);
  const linhas = el("textarea", { id: "acao-plat-linhas", rows: 5, spellcheck: "false", placeholder: "Um comando do jogo por linha",
                                  "aria-label": "Passos da ação" });
  const repetir = P.interruptor("acao-plat-repetir", "Repetir pela quantidade (ex.: 5 subs de presente = 5 vezes)", () => {});
  const ativa = P.interruptor("acao-plat-ativa", "Ligada", () => {});
  ed.corpo.append(el("label", { class: "campo", for: "acao-plat-nome" }, el("span", { text: "Nome" }), nome),
    el("div", { class: "campos" }, plat.rotulo, quando.rotulo, segurar.rotulo), linhas, repetir.rotulo, ativa.rotulo);
  const salvar = el("button", { type: "button", id: "acao-plat-salvar", class: "verde", text: "Salvar ação", onclick: async () => {
    const corpo = { nome: nome.value, plataforma: plat.caixa.value, evento: quando.caixa.value, segurar: Number(segurar.caixa.value || 0),
                    linhas: linhas.value.split("\n"), repetir: repetir.caixa.checked, ativa: ativa.caixa.checked };
    if (editando) corpo.id = editando.id;
    const r = await A.post("salvar", corpo, salvar);
    if (r.ok) { ed.raiz.hidden = true; ac.msg.textContent = "Ação salva."; ler(); }
    else ed.msg.textContent = String(r.erro || "");
  } });
  ed.botoes.append(salvar, el("button", { type: "button", class: "discreto", text: "Cancelar", onclick: () => { ed.raiz.hidden = true; } }));
  function editar(a) {
    editando = a;
    nome.value = a ? a.nome : "";
    plat.caixa.value = a ? a.plataforma : "twitch";
    quando.caixa.value = a ? a.evento : "seguir";
    segurar.caixa.value = a ? a.segurar || 0 : 0;
    linhas.value = a ? (a.linhas || []).join("\n") : "";
    repetir.caixa.checked = a ? !!a.repetir : false;
    ativa.caixa.checked = a ? a.ativa !== false : true;
    ed.msg.textContent = "";
    ed.raiz.hidden = false;
    nome.focus();
  }
  P.aoMostrar("acoes", ler);
})();
