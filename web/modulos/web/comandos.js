// The Commands mode card: whether the mode is on, the queue, the latest outcomes, the counts of
// what is switched on, the main limits and a test box. Viewers' names go in as text only.
(function () {
  "use strict";
  var M = window.vantiroModos;
  if (!M) return;
  var card = M.cartao("comandos", "Modo Comandos");
  var ler;
  var campos = {};
  [["segundos", "Segundos entre pedidos", 1, 300], ["cooldown", "Espera de cada pessoa (s)", 0, 600],
   ["fila_maxima", "Tamanho da fila", 1, 500], ["por_pessoa", "Pedidos por pessoa", 1, 20],
   ["validade", "Validade na fila (s)", 10, 3600]].forEach(function (c) {
    var i = M.el("input");
    i.type = "number"; i.min = String(c[2]); i.max = String(c[3]); i.title = c[1];
    var rotulo = M.el("label", null, c[1] + " ");
    rotulo.appendChild(i);
    card.botoes.appendChild(rotulo);
    campos[c[0]] = i;
  });
  M.botao(card, "comandos", "Salvar", "config", function () {
    var corpo = {};
    Object.keys(campos).forEach(function (k) { corpo[k] = Number(campos[k].value); });
    return corpo;
  }, function () { if (ler) ler(); });
  M.botao(card, "comandos", "Limpar fila", "limpar", null, function () { if (ler) ler(); });
  var texto = M.el("input");
  texto.type = "text"; texto.maxLength = 120; texto.placeholder = "Ex.: 3 zumbis";
  card.botoes.appendChild(texto);
  function testar(executar) {
    M.postar("comandos", "testar", { texto: texto.value, executar: executar, mostrar: true }).then(function (r) {
      card.msg.textContent = r && r.ok
        ? r.nome + " — " + r.n_comandos + " comando(s)" + (r.amostra.length ? ": " + r.amostra.join(" | ") : "")
        : "Não vale: " + (r && (r.motivo || r.erro) || "?");
    }).catch(function () { card.msg.textContent = "O programa não respondeu."; });
  }
  var ver = M.el("button", null, "Ver comandos");
  ver.type = "button";
  ver.addEventListener("click", function () { testar(false); });
  card.botoes.appendChild(ver);
  var mandar = M.el("button", null, "Fazer no jogo");
  mandar.type = "button";
  mandar.addEventListener("click", function () { testar(true); });
  card.botoes.appendChild(mandar);
  ler = M.acompanhar("comandos", function (e) {
    Object.keys(campos).forEach(function (k) {
      if (document.activeElement !== campos[k]) campos[k].value = e.cfg[k];
    });
    card.corpo.textContent = "";
    card.corpo.appendChild(M.el("p", null, e.ligado ? "O chat pede comandos (modo ligado)." : "O modo Comandos está desligado."));
    card.corpo.appendChild(M.el("p", null, "Na fila: " + e.n_fila + " · feitos desde o início: " + e.total +
      (e.espera > 0 ? " · próximo em " + e.espera + " s" : "")));
    card.corpo.appendChild(M.linhaFila(e.fila));
    var c = e.contagem || {};
    card.corpo.appendChild(M.el("p", null, ["comandos", "mobs", "itens", "efeitos"].map(function (k) {
      return k + ": " + (c[k] ? c[k][0] + "/" + c[k][1] : "?");
    }).join(" · ")));
    var ul = M.el("ul", "recentes");
    (e.recentes || []).forEach(function (r) {
      ul.appendChild(M.el("li", r.ok ? "ok" : "erro", r.nick + " — " + r.nome + (r.ok ? "" : " (" + r.motivo + ")")));
    });
    card.corpo.appendChild(ul);
    if (e.erro) card.corpo.appendChild(M.el("p", "erro", "Última falha: " + e.erro));
  });
})();
