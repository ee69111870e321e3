// Tab Ajustes: the global hotkeys (up to 12), each a key combination and what it does; the system's
// answer for each one ("em uso" when another program holds it, "sem tela" with no display server)
// comes from the snapshot.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;
  const { el, limpar } = P;
  const card = P.bloco("ajustes", "cartao-atalhos", "Atalhos de teclado");
  const dica = el("p", { class: "dica", text: "Funcionam com o jogo na frente e o painel fechado. Ex.: Ctrl+Alt+K, Ctrl+Shift+P, F13." });
  const ul = el("ul", { id: "atalhos-lista", class: "lista-itens" });
  card.corpo.append(dica, ul);
  const ACOES = [["pausar", "Pausar / retomar"], ["limpar", "Limpar a fila"], ["acao", "Rodar uma ação"]];
  // sem_tela: no display server to hold hotkeys (or it went away mid-run).
  const SITUACOES = { ok: "funcionando", em_uso: "em uso por outro programa", sem_tecla: "esta tecla não existe aqui", sem_tela: "sem tela" };
  let linhas = [], estado = {}, mexendo = false;

  function linha(a) {
    const tecla = el("input", { type: "text", class: "atalho-tecla", value: a.tecla || "", placeholder: "Ctrl+Alt+K", "aria-label": "Atalho" });
    const acao = el("select", { class: "atalho-acao", "aria-label": "O que faz" }, ...ACOES.map(([v, t]) => el("option", { value: v, text: t })));
    acao.value = a.acao || "pausar";
    const nome = el("input", { type: "text", class: "atalho-nome", value: a.nome || "", placeholder: "nome da ação", "aria-label": "Ação" });
    const situacao = el("span", { class: "atalho-estado dica" });
    const tirar = el("button", { type: "button", text: "Tirar", onclick: () => { linhas = linhas.filter((x) => x !== item); desenhar(); } });
    const item = { tecla, acao, nome, situacao, raiz: el("li", {}, tecla, acao, nome, situacao, tirar) };
    const mostrarNome = () => { nome.hidden = acao.value !== "acao"; };
    acao.addEventListener("change", mostrarNome);
    for (const c of [tecla, acao, nome]) c.addEventListener("input", () => { mexendo = true; });
    mostrarNome();
    return item;
  }
  function desenhar() {
    limpar(ul);
    for (const l of linhas) {
      const s = estado[l.tecla.value];
      l.situacao.textContent = typeof s === "string" && Object.hasOwn(SITUACOES, s) ? SITUACOES[s] : "";
      ul.appendChild(l.raiz);
    }
  }
  const mais = el("button", { type: "button", id: "atalhos-mais", text: "Novo atalho", onclick: () => {
    if (linhas.length >= 12) return;
    linhas.push(linha({}));
    mexendo = true;
    desenhar();
  } });
  const salvar = el("button", { type: "button", id: "atalhos-salvar", text: "Salvar atalhos", onclick: async () => {
    const lista = linhas.map((l) => ({ tecla: l.tecla.value, acao: l.acao.value, nome: l.nome.value }));
    const r = await P.post("/api/atalhos", { lista: lista }, salvar);
    if (!r.ok) return;
    mexendo = false;
    linhas = (r.lista || []).map(linha);
    desenhar();
    card.msg.textContent = (r.lista || []).length < lista.length ? "Salvo. Alguns atalhos não valem e ficaram de fora." : "Atalhos salvos.";
  } });
  card.botoes.append(mais, salvar);
  P.aoEstado((f) => {
    const a = (f && f.atalhos) || {};
    estado = a.estado && typeof a.estado === "object" ? a.estado : {};
    if (!mexendo) linhas = (Array.isArray(a.lista) ? a.lista : []).map(linha);
    desenhar();
  });
})();
