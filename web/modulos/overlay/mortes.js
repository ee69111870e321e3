// The death counter overlay: the skull and the live's count, in the look chosen in the panel.
(function () {
  "use strict";
  const { acompanhar } = window.Overlay;
  const caixa = document.getElementById("mortes");
  const numero = document.getElementById("n");
  let ultimo = null;

  acompanhar(() => "", (d) => {
    const n = Number.isInteger(d.n) && d.n >= 0 ? d.n : 0;
    caixa.className = d.estilo === "cartao" ? "cartao" : "transparente";
    if (n !== ultimo) {
      numero.textContent = n.toLocaleString("pt-BR");
      if (ultimo !== null && n > ultimo) {
        caixa.classList.remove("subiu");
        void caixa.offsetWidth;  // restarts the animation
        caixa.classList.add("subiu");
      }
      ultimo = n;
    }
    caixa.dataset.n = String(n);
  }, 1000, "/api/modulos/mortes/dados");
})();
