// Tab Conexão: the new-world card: the next numbered world and the settings it is made with, the
// last creation's outcome, and the button that makes it (the console word "mundo").
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;
  const { el } = P;
  const card = P.bloco("conexao", "cartao-mundo-novo", "Mundo novo");
  card.raiz.style.order = 6;
  const proximo = el("p", { id: "mundo-proximo" });
  const ajustes = el("p", { id: "mundo-ajustes", class: "dica" });
  const ultimo = el("p", { id: "mundo-ultimo", class: "dica" });
  card.corpo.append(proximo, ajustes, ultimo,
    el("p", { class: "dica", text: "O mundo é criado na pasta de mundos do jogo; com o Minecraft aberto, ele aparece na lista de mundos." }));
  const bCriar = el("button", { type: "button", id: "mundo-criar", class: "verde", text: "Criar o próximo mundo",
                                onclick: () => P.comando("mundo", bCriar) });
  card.botoes.appendChild(bCriar);
  const sim = (v) => (v ? "sim" : "não");
  P.aoEstado((f) => {
    const m = f && f.mundo && typeof f.mundo === "object" ? f.mundo : null;
    if (!m) return;
    if (m.pasta_ok) {
      proximo.textContent = "Próximo mundo: " + String(m.nome_proximo || "?") + (m.aberto ? " · aberto agora: " + String(m.aberto) : "");
    } else {
      proximo.textContent = "Não achei a pasta do jogo: abra o Minecraft uma vez ou escreva a pasta em “Pasta do jogo”, no cartão de endereços desta aba.";
    }
    bCriar.disabled = !m.pasta_ok;
    ajustes.textContent = "Tipo: " + String(m.tipo || "?") + " · comandos: " + sim(m.cheats) + " · manter inventário: " + sim(m.inventario) +
      (m.usar_modelo ? " · a partir do seu mundo modelo" + (m.modelo ? "" : " (não encontrado)") : "") + " · entrar sozinho: " + sim(m.entrar);
    ultimo.textContent = m.msg ? "Último: " + String(m.msg) + (m.aguardando ? " (esperando o jogo)" : "") : "";
    ultimo.classList.toggle("ruim", m.ok === false);
  });
})();
