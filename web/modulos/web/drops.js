// Tab Modos: the chat mode selector (what a viewer's comment becomes in the game) and the Drops
// mode card: the choice in force, the queue, the pack in the world and the mode's settings.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, preencher } = P;
  const M = P.modulo("drops");

  const MODOS = [["chunks", "Chunks (o chat troca o bloco do chão)"], ["drops", "Drops (o chat escolhe o que os blocos soltam)"],
                 ["aleatorio", "Mobs (drops sorteados e o chat escolhe o mob)"], ["comandos", "Comandos (o chat pede itens, mobs, efeitos)"]];
  const mc = P.bloco("modos", "cartao-modo-chat", "Modo do chat");
  mc.raiz.style.order = 1;
  mc.raiz.classList.add("largo");
  const seletor = P.escolha("modo-chat", "O que os comentários do chat fazem no jogo", MODOS);
  seletor.caixa.addEventListener("change", async () => {
    const r = await M.post("modo", { modo: seletor.caixa.value }, seletor.rotulo);
    if (r.ok) mc.msg.textContent = "Modo do chat: " + seletor.caixa.selectedOptions[0].textContent + ".";
  });
  mc.corpo.appendChild(seletor.rotulo);

  const card = P.bloco("modos", "cartao-drops", "Modo Drops");
  card.raiz.style.order = 4;
  const agora = el("p", { id: "drops-agora" });
  const info = el("p", { id: "drops-info", class: "dica" });
  const fila = el("ul", { id: "drops-fila", class: "fila" });
  const pacote = el("p", { id: "drops-pacote", class: "dica" });
  const erro = el("p", { id: "drops-erro", class: "erro", hidden: true });
  const seg = P.numero("drops-segundos", "Segundos de cada escolha", 2, 120);
  const maxq = P.numero("drops-max", "Quantidade máxima", 1, 2304);
  const cool = P.numero("drops-cooldown", "Espera de cada pessoa (s)", 0, 600);
  card.corpo.append(agora, info, fila, pacote, erro, el("div", { class: "campos" }, seg.rotulo, maxq.rotulo, cool.rotulo));

  M.botao(card, "drops-salvar", "Salvar", "config", () => ({ segundos: Number(seg.caixa.value), max_qtd: Number(maxq.caixa.value),
                                                     cooldown: Number(cool.caixa.value) }), "Ajustes do Modo Drops salvos.");
  M.botao(card, "drops-limpar", "Limpar fila", "limpar", {});
  const pacoteDoBotao = M.botaoPacote(card, "drops-instalar", "Ligar o pacote de novo", "instalar", "Ligando o pacote e recarregando o jogo…",
                                      "Pacote ligado", "O pacote não ligou");
  M.botao(card, "drops-testar", "Testar", "testar", {}, "Teste começado: o próximo bloco quebrado solta diamantes. O resultado aparece no console (aba Painel).");

  M.aoEstado((e) => {
    if (!e) { agora.textContent = "O módulo do Modo Drops não está rodando."; return; }
    preencher(seletor.caixa, e.modo);
    const c = e.cfg || {};
    preencher(seg.caixa, Math.floor(c.segundos));
    preencher(maxq.caixa, c.max_qtd);
    preencher(cool.caixa, Math.floor(c.cooldown));
    agora.textContent = e.atual
      ? "Agora: " + e.atual.nick + " — " + e.atual.nome + (e.atual.continua ? " (continua até alguém pedir)" : " (" + e.atual.restante + " s)")
      : e.modo === "drops" ? "Nenhuma escolha ligada." : "O Modo Drops não é o modo do chat agora.";
    info.textContent = "Na fila: " + e.n_fila + " · ligadas desde o início: " + e.total;
    P.listaFila(fila, e.fila);
    const pk = e.pacote || {};
    pacoteDoBotao(pk);
    pacote.textContent = "Pacote no mundo: " + (pk.estado || "?") + (pk.msg ? " — " + pk.msg : "");
    erro.hidden = !e.erro;
    erro.textContent = e.erro ? "Última falha: " + e.erro : "";
  });
})();
