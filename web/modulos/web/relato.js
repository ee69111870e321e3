// Tab Painel: the streamer's own problem report, sent with the error reports; the answer names its
// code, to quote when asking for help.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el } = P;
  const card = P.bloco("painel", "cartao-relato", "Relatar um problema");
  const texto = el("textarea", { id: "relato-texto", rows: 3, maxlength: 2000, placeholder: "O que aconteceu? O que você esperava?",
                                 "aria-label": "O que aconteceu" });
  card.corpo.appendChild(texto);
  const bEnviar = el("button", { type: "button", id: "relato-enviar", text: "Enviar o relato", onclick: async () => {
    const t = texto.value.trim();
    if (!t) { card.msg.textContent = "Escreva o que aconteceu antes de enviar."; card.msg.classList.add("ruim"); return; }
    const r = await P.post("/api/log", { tipo: "relato", texto: t }, bEnviar);
    if (r.ok && r.codigo) {
      texto.value = "";
      card.msg.textContent = "Relato guardado com o código " + String(r.codigo) + "." +
        (r.desligado ? " Os relatórios de erro estão desligados (aba Ajustes): ele só sai quando você ligar." : " Ele vai junto com os relatórios de erro.");
    } else if (r.ok === false && r.codigo !== undefined) {
      card.msg.textContent = "Não consegui guardar o relato" + (r.desligado ? ": os relatórios de erro não estão disponíveis." : ".");
    }
  } });
  card.botoes.appendChild(bEnviar);
})();
