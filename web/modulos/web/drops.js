// The Drops mode card: the chat mode selector, the choice in force, the queue, the pack and the
// mode's settings.
(function () {
  "use strict";
  var M = window.vantiroModos;
  if (!M) return;
  var card = M.cartao("drops", "Modo Drops");
  var ler;
  var seletor = M.el("select");
  [["chunks", "Chunks (bloco do chão)"], ["drops", "Drops (item que os blocos soltam)"],
   ["aleatorio", "Mobs (drops sorteados + mob do chat)"], ["comandos", "Comandos"]].forEach(function (m) {
    var o = M.el("option", null, m[1]);
    o.value = m[0];
    seletor.appendChild(o);
  });
  seletor.addEventListener("change", function () {
    M.postar("drops", "modo", { modo: seletor.value }).then(function () { if (ler) ler(); });
  });
  card.raiz.insertBefore(seletor, card.corpo);
  var seg = M.el("input");
  seg.type = "number"; seg.min = "2"; seg.max = "120"; seg.title = "Segundos de cada escolha";
  var maxq = M.el("input");
  maxq.type = "number"; maxq.min = "1"; maxq.max = "2304"; maxq.title = "Quantidade máxima";
  card.botoes.appendChild(seg);
  card.botoes.appendChild(maxq);
  M.botao(card, "drops", "Salvar", "config", function () {
    return { segundos: Number(seg.value), max_qtd: Number(maxq.value) };
  });
  M.botao(card, "drops", "Limpar fila", "limpar");
  M.botao(card, "drops", "Ligar de novo", "instalar");
  M.botao(card, "drops", "Testar", "testar");
  ler = M.acompanhar("drops", function (e) {
    if (document.activeElement !== seletor) seletor.value = e.modo;
    if (document.activeElement !== seg) seg.value = Math.floor(e.cfg.segundos);
    if (document.activeElement !== maxq) maxq.value = e.cfg.max_qtd;
    card.corpo.textContent = "";
    card.corpo.appendChild(M.el("p", null, e.atual
      ? "Agora: " + e.atual.nick + " — " + e.atual.nome +
        (e.atual.continua ? " (continua até alguém pedir)" : " (" + e.atual.restante + " s)")
      : "Nenhuma escolha ligada."));
    card.corpo.appendChild(M.el("p", null, "Na fila: " + e.n_fila + " · ligadas desde o início: " + e.total));
    card.corpo.appendChild(M.linhaFila(e.fila));
    card.corpo.appendChild(M.el("p", "pacote " + e.pacote.estado, "Pacote: " + e.pacote.estado +
      (e.pacote.msg ? " — " + e.pacote.msg : "")));
    if (e.erro) card.corpo.appendChild(M.el("p", "erro", "Última falha: " + e.erro));
  });
})();
