// Tab Modos: the Mobs mode card: the request in force, the queue, the pack, each chat mode's
// "Sortear drops" rule and the mode's settings.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, preencher } = P;
  const M = P.modulo("aleatorio");
  const card = P.bloco("modos", "cartao-aleatorio", "Modo Mobs");
  card.raiz.style.order = 5;
  const agora = el("p", { id: "aleatorio-agora" });
  const info = el("p", { id: "aleatorio-info", class: "dica" });
  const fila = el("ul", { id: "aleatorio-fila", class: "fila" });
  const pacote = el("p", { id: "aleatorio-pacote", class: "dica" });
  const erro = el("p", { id: "aleatorio-erro", class: "erro", hidden: true });
  const regras = el("div", { class: "pilha" });
  const caixas = {};
  for (const [m, nome] of [["chunks", "Chunks"], ["drops", "Drops"], ["aleatorio", "Mobs"], ["comandos", "Comandos"]]) {
    const i = P.interruptor("aleatorio-sorteio-" + m, "Sortear drops no modo " + nome, async (v, c) => {
      const r = await M.post("sorteio", { modo: m, ligado: v }, c.parentNode);
      if (!r.ok) c.checked = !v;
    });
    caixas[m] = i.caixa;
    regras.appendChild(i.rotulo);
  }
  const intervalo = P.numero("aleatorio-intervalo", "Segundos entre mobs", 1, 120);
  const cool = P.numero("aleatorio-cooldown", "Espera de cada pessoa (s)", 0, 600);
  card.corpo.append(agora, info, fila, pacote, erro, regras, el("div", { class: "campos" }, intervalo.rotulo, cool.rotulo));

  M.botao(card, "aleatorio-salvar", "Salvar", "config", () => ({ intervalo: Number(intervalo.caixa.value), cooldown: Number(cool.caixa.value) }),
        "Ajustes do Modo Mobs salvos.");
  M.botao(card, "aleatorio-limpar", "Limpar fila", "limpar", {});
  // The kill runs after the answer: the card waits for this press's outcome in the module's state.
  let ultimo = null, removerEsperado = 0;
  const bRemover = el("button", { type: "button", id: "aleatorio-remover", text: "Remover mobs", onclick: async () => {
    const r = await M.post("remover", {}, bRemover);
    if (!r.ok) return;
    removerEsperado = Number(r.remover) || 0;
    card.msg.textContent = "Pedindo ao jogo para remover os mobs do sorteio…";
    card.msg.classList.remove("ruim");
    mostrarRemocao(ultimo && ultimo.remover);
  } });
  card.botoes.appendChild(bRemover);
  function mostrarRemocao(d) {
    if (!removerEsperado || !d || d.n !== removerEsperado || d.estado === "rodando") return;
    removerEsperado = 0;
    card.msg.textContent = d.estado === "feito" ? "Mobs do sorteio removidos."
      : d.estado === "nenhum" ? "Nenhum mob do sorteio para remover."
      : d.estado === "cortada" ? "Os mobs podem ter sido removidos: " + String(d.erro || "a resposta do jogo veio cortada") + "."
      : "Os mobs não foram removidos: " + String(d.erro || "o jogo não aceitou") + ".";
    card.msg.classList.toggle("ruim", d.estado === "falhou" || d.estado === "cortada");
  }
  const pacoteInstalar = M.botaoPacote(card, "aleatorio-instalar", "Ligar o sorteio de novo", "instalar", "Ligando o sorteio e recarregando o jogo…",
                                       "Sorteio ligado", "O sorteio não ligou");
  const pacoteEmbaralhar = M.botaoPacote(card, "aleatorio-embaralhar", "Sortear de novo", "embaralhar", "Fazendo um sorteio novo neste mundo…",
                                         "Sorteio novo feito", "O sorteio novo não saiu");
  M.botao(card, "aleatorio-testar", "Testar", "testar", {}, "Teste começado: o resultado aparece no console (aba Painel).");

  M.aoEstado((e) => {
    ultimo = e;
    if (!e) { agora.textContent = "O módulo do Modo Mobs não está rodando."; return; }
    mostrarRemocao(e.remover);
    const s = e.sorteios || {};
    for (const k of Object.keys(caixas)) preencher(caixas[k], s[k]);
    const c = e.cfg || {};
    preencher(intervalo.caixa, Math.floor(c.intervalo));
    preencher(cool.caixa, Math.floor(c.cooldown));
    agora.textContent = !e.ligado ? "O Modo Mobs não é o modo do chat agora." : e.atual
      ? "Agora: " + e.atual.nick + " — " + e.atual.nome + " (" + e.atual.restante + " s, nasceram " + e.atual.nasceram + ")"
      : "Nenhum pedido na vez.";
    info.textContent = "Na fila: " + e.n_fila + " · pedidos desde o início: " + e.total;
    P.listaFila(fila, e.fila);
    const pk = e.pacote || {};
    pacoteInstalar(pk);
    pacoteEmbaralhar(pk);
    pacote.textContent = "Sorteio no mundo: " + (pk.estado || "?") + (pk.msg ? " — " + pk.msg : "");
    erro.hidden = !e.erro;
    erro.textContent = e.erro ? "Última falha: " + e.erro : "";
  });
})();
