// Tab Ações: the action wizard. A sentence ("5 zumbis, 64 diamantes e chuva") becomes ready command
// lines to paste into an action; what it did not understand is listed apart.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar } = P;
  const card = P.bloco("acoes", "cartao-assistente-acoes", "Assistente de ações");
  const texto = el("textarea", { id: "assistente-texto", rows: 2, maxlength: 2000, "aria-label": "O que o presente faz",
                                 placeholder: "mensagem: Boa sorte!, 5 zumbis, 64 diamantes e 10 tnt" });
  const avisar = P.interruptor("assistente-avisar", "Anunciar no chat quem mandou", () => {});
  avisar.caixa.checked = true;
  const passos = el("ul", { id: "assistente-passos", class: "lista-itens" });
  const nao = el("p", { id: "assistente-nao", class: "dica" });
  const saida = el("textarea", { id: "assistente-linhas", rows: 6, readonly: true, "aria-label": "Linhas prontas" });
  card.corpo.append(texto, avisar.rotulo, passos, nao, saida);
  const montar = el("button", { type: "button", id: "assistente-montar", text: "Montar", onclick: async () => {
    const r = await P.post("/api/acoes/assistente", { texto: texto.value, avisar: !!avisar.caixa.checked }, montar);
    if (!r.ok) return;
    limpar(passos);
    for (const p of r.passos || []) {
      const n = (p.linhas || []).length;
      passos.appendChild(el("li", { text: String(p.nome) + " (" + n + (n === 1 ? " linha)" : " linhas)") }));
    }
    nao.textContent = (r.nao_entendi || []).length ? "Não entendi: " + r.nao_entendi.join(", ") : "";
    saida.value = (r.linhas || []).join("\n");
    card.msg.textContent = (r.linhas || []).length ? "Pronto: copie as linhas para uma ação." : "Nada para montar.";
  } });
  card.botoes.append(montar);
})();
