// Tab Modos: the three times of each chat mode (between requests, each viewer's wait, how long a
// request waits in the queue), one mode at a time.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, preencher } = P;
  const M = P.modulo("tempos");
  const card = P.bloco("modos", "cartao-tempos", "Tempos dos modos");
  card.raiz.style.order = 6;
  const modo = P.escolha("tempos-modo", "Modo", [["chunks", "Chunks"], ["drops", "Drops"], ["aleatorio", "Mobs"], ["comandos", "Comandos"]]);
  const campos = { intervalo: P.numero("tempos-intervalo", "Segundos entre pedidos", 0, 3600),
                   cooldown: P.numero("tempos-cooldown", "Espera de cada pessoa (s)", 0, 3600),
                   validade: P.numero("tempos-validade", "Validade na fila (s)", 0, 3600) };
  card.corpo.append(modo.rotulo, el("div", { class: "campos" }, ...Object.values(campos).map((c) => c.rotulo)));
  let ultimo = null, escolhido = "";
  function desenhar(forcar) {
    if (!ultimo) return;
    const m = modo.caixa.value;
    const v = (ultimo.modos || {})[m] || {}, lim = (ultimo.limites || {})[m] || {};
    for (const [k, c] of Object.entries(campos)) {
      if (lim[k]) { c.caixa.min = lim[k][0]; c.caixa.max = lim[k][1]; }
      if (forcar) c.caixa.value = v[k]; else preencher(c.caixa, v[k]);
    }
  }
  modo.caixa.addEventListener("change", () => { escolhido = modo.caixa.value; desenhar(true); });
  M.botao(card, "tempos-salvar", "Salvar", "salvar", () => {
    const corpo = { modo: modo.caixa.value };
    for (const [k, c] of Object.entries(campos)) if (c.caixa.value !== "") corpo[k] = Number(c.caixa.value);
    return corpo;
  }, "Tempos salvos.");
  M.aoEstado((e) => {
    ultimo = e;
    if (!e) return;
    if (!escolhido) preencher(modo.caixa, e.modo);
    desenhar(false);
  });
})();
