// The Mobs mode card: the request in force, the queue, the pack, each mode's "Sortear drops" rule
// and the mode's settings.
(function () {
  "use strict";
  var M = window.vantiroModos;
  if (!M) return;
  var card = M.cartao("aleatorio", "Modo Mobs");
  var ler;
  var regras = M.el("div", "regras");
  card.raiz.insertBefore(regras, card.botoes);
  var caixas = {};
  [["chunks", "Chunks"], ["drops", "Drops"], ["aleatorio", "Mobs"], ["comandos", "Comandos"]].forEach(function (m) {
    var rotulo = M.el("label", null, " Sortear drops no modo " + m[1]);
    var c = M.el("input");
    c.type = "checkbox";
    c.addEventListener("change", function () {
      M.postar("aleatorio", "sorteio", { modo: m[0], ligado: c.checked }).then(function () { if (ler) ler(); });
    });
    rotulo.insertBefore(c, rotulo.firstChild);
    caixas[m[0]] = c;
    regras.appendChild(rotulo);
  });
  var intervalo = M.el("input");
  intervalo.type = "number"; intervalo.min = "1"; intervalo.max = "120"; intervalo.title = "Segundos entre mobs";
  card.botoes.appendChild(intervalo);
  M.botao(card, "aleatorio", "Salvar", "config", function () { return { intervalo: Number(intervalo.value) }; });
  M.botao(card, "aleatorio", "Limpar fila", "limpar");
  M.botao(card, "aleatorio", "Remover mobs", "remover");
  M.botao(card, "aleatorio", "Ligar de novo", "instalar");
  M.botao(card, "aleatorio", "Sortear de novo", "embaralhar");
  M.botao(card, "aleatorio", "Testar", "testar");
  ler = M.acompanhar("aleatorio", function (e) {
    Object.keys(caixas).forEach(function (k) { caixas[k].checked = !!(e.sorteios && e.sorteios[k]); });
    if (document.activeElement !== intervalo) intervalo.value = Math.floor(e.cfg.intervalo);
    card.corpo.textContent = "";
    card.corpo.appendChild(M.el("p", null, e.ligado ? "O chat escolhe mobs (modo ligado)." :
      "O modo do chat agora é " + e.modo + "."));
    card.corpo.appendChild(M.el("p", null, e.atual
      ? "Agora: " + e.atual.nick + " — " + e.atual.nome + " (" + e.atual.restante + " s, nasceram " +
        e.atual.nasceram + ")"
      : "Nenhum pedido na vez."));
    card.corpo.appendChild(M.el("p", null, "Na fila: " + e.n_fila + " · pedidos desde o início: " + e.total));
    card.corpo.appendChild(M.linhaFila(e.fila));
    card.corpo.appendChild(M.el("p", "pacote " + e.pacote.estado, "Sorteio: " + e.pacote.estado +
      (e.pacote.msg ? " — " + e.pacote.msg : "")));
    if (e.erro) card.corpo.appendChild(M.el("p", "erro", "Última falha: " + e.erro));
  });
})();
