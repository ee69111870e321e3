// The cards of the queue chat modes (Drops and Mobs): shared drawing helpers. Texts are put in
// with textContent only: viewers' names never become markup.
(function () {
  "use strict";
  function el(tag, classe, texto) {
    var e = document.createElement(tag);
    if (classe) e.className = classe;
    if (texto !== undefined && texto !== null) e.textContent = String(texto);
    return e;
  }
  function postar(id, rota, corpo) {
    var f = window.vantiroAcao || function (c, b) {
      return fetch(c, { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" },
                        body: JSON.stringify(b || {}) }).then(function (r) { return r.json(); });
    };
    return f("/api/modulos/" + id + "/" + rota, corpo || {});
  }
  function cartao(id, titulo) {
    var c = el("section", "cartao-modo");
    c.id = "cartao-" + id;
    c.appendChild(el("h2", null, titulo));
    var corpo = el("div", "corpo");
    c.appendChild(corpo);
    var msg = el("p", "msg");
    c.appendChild(msg);
    var botoes = el("div", "botoes");
    c.appendChild(botoes);
    document.body.appendChild(c);
    return { raiz: c, corpo: corpo, msg: msg, botoes: botoes };
  }
  function botao(card, id, texto, rota, corpo, depois) {
    var b = el("button", null, texto);
    b.type = "button";
    b.addEventListener("click", function () {
      var dados = typeof corpo === "function" ? corpo() : corpo;
      postar(id, rota, dados).then(function (r) {
        card.msg.textContent = r && r.ok === false ? (r.erro || "Não deu certo.") : "Feito.";
        if (depois) depois();
      }).catch(function () { card.msg.textContent = "O programa não respondeu."; });
    });
    card.botoes.appendChild(b);
    return b;
  }
  function linhaFila(lista) {
    var ul = el("ul", "fila");
    (lista || []).forEach(function (p) { ul.appendChild(el("li", null, p.nick + " — " + p.nome)); });
    return ul;
  }
  function acompanhar(id, desenhar) {
    function ler() {
      fetch("/api/modulos/" + id + "/estado", { cache: "no-store" })
        .then(function (r) { return r.ok ? r.json() : null; })
        .then(function (e) { if (e && e.ok) desenhar(e); })
        .catch(function () {});
    }
    ler();
    setInterval(ler, 2000);
    return ler;
  }
  window.vantiroModos = { el: el, postar: postar, cartao: cartao, botao: botao, linhaFila: linhaFila,
                          acompanhar: acompanhar };
})();
