// Tab Painel: the streamer's own problem report, sent with the error reports when this copy has the
// maker's service, kept on this PC otherwise; the answer names its code, to quote when asking for
// help, and where it was kept.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el } = P;
  const card = P.bloco("painel", "cartao-relato", "Relatar um problema");
  const texto = el("textarea", { id: "relato-texto", rows: 3, maxlength: 2000, placeholder: "O que aconteceu? O que você esperava?",
                                 "aria-label": "O que aconteceu" });
  const semServico = el("p", { id: "relato-sem-servico", class: "dica", hidden: true,
    text: "Esta cópia do programa não tem o serviço do fabricante que recebe os relatos: o seu relato fica guardado neste PC." });
  card.corpo.append(semServico, texto);
  const bEnviar = el("button", { type: "button", id: "relato-enviar", text: "Enviar o relato", onclick: async () => {
    const t = texto.value.trim();
    if (!t) { card.msg.textContent = "Escreva o que aconteceu antes de enviar."; card.msg.classList.add("ruim"); return; }
    const r = await P.post("/api/log", { tipo: "relato", texto: t }, bEnviar);
    const onde = r.arquivo ? " (" + String(r.arquivo) + ")" : "";
    if (r.ok && r.codigo) {
      texto.value = "";
      const guardado = "Relato guardado com o código " + String(r.codigo) + ".";
      card.msg.textContent = r.central === false
        ? guardado + " Ele fica neste PC" + onde + ": esta cópia do programa não tem o serviço do fabricante, então nada sai daqui. " +
          "Se for pedir ajuda, mande esse código e o diário (aba Diário)."
        : guardado + (r.desligado ? " Os relatórios de erro estão desligados (aba Ajustes): ele fica neste PC" + onde + " e só sai quando você ligar."
                                  : " Ele vai junto com os relatórios de erro.");
    } else if (r.ok === false && r.codigo !== undefined) {
      card.msg.textContent = "Não consegui guardar o relato" +
        (r.central === false ? ": anote o que aconteceu e mande o diário (aba Diário) a quem for te ajudar."
                             : r.desligado ? ": os relatórios de erro não estão disponíveis." : ".");
      card.msg.classList.add("ruim");
    }
  } });
  card.botoes.appendChild(bEnviar);
  // A copy that cannot send says so before the streamer writes, and its button promises no sending.
  P.aoEstado((f) => {
    const sem = !!(f.uso && f.uso.central === false);
    semServico.hidden = !sem;
    bEnviar.textContent = sem ? "Guardar o relato" : "Enviar o relato";
  });
})();
