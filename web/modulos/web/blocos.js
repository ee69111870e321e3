// The block list card: search every block (pt, en, es, with or without accents), then allow,
// forbid or put back to the default one block or the whole search. Names go in as text only.
(function () {
  "use strict";
  var M = window.vantiroModos;
  if (!M) return;
  var card = M.cartao("blocos", "Lista de blocos");
  var q = M.el("input");
  q.type = "search"; q.maxLength = 60; q.placeholder = "Pesquisar bloco";
  var filtro = M.el("select");
  [["todos", "Todos"], ["ativos", "Ativos"], ["desativados", "Desativados"], ["meus", "Mudados por mim"]].forEach(function (f) {
    var o = M.el("option", null, f[1]);
    o.value = f[0];
    filtro.appendChild(o);
  });
  card.raiz.insertBefore(q, card.corpo);
  card.raiz.insertBefore(filtro, card.corpo);
  var pagina = 0;
  function ler() {
    var u = "/api/modulos/blocos/lista?q=" + encodeURIComponent(q.value) + "&filtro=" + filtro.value + "&pagina=" + pagina;
    fetch(u, { cache: "no-store" }).then(function (r) { return r.ok ? r.json() : null; }).then(function (e) {
      if (!e || !e.ok) { card.corpo.textContent = "O programa ainda está abrindo."; return; }
      desenhar(e);
    }).catch(function () {});
  }
  function definir(id, ativo) {
    M.postar("blocos", "definir", { id: id, ativo: ativo }).then(function (r) {
      card.msg.textContent = r && r.ok === false ? r.erro : "Feito.";
      ler();
    });
  }
  function desenhar(e) {
    card.corpo.textContent = "";
    card.corpo.appendChild(M.el("p", null, e.cont.todos + " blocos · " + e.cont.desativados + " desativados · " +
      e.cont.meus + " mudados por você · achados: " + e.total));
    var ul = M.el("ul", "blocos");
    e.itens.forEach(function (b) {
      var li = M.el("li", "bloco " + b.estado, b.nomes.pt + " (" + b.id + ") — " + b.estado);
      if (!b.fixo) {
        [["Ativar", true], ["Desativar", false], ["Padrão", null]].forEach(function (a) {
          var bt = M.el("button", null, a[0]);
          bt.type = "button";
          bt.addEventListener("click", function () { definir(b.id, a[1]); });
          li.appendChild(bt);
        });
      }
      ul.appendChild(li);
    });
    card.corpo.appendChild(ul);
    var ant = M.el("button", null, "Anterior");
    ant.type = "button"; ant.disabled = pagina === 0;
    ant.addEventListener("click", function () { pagina = Math.max(0, pagina - 1); ler(); });
    var prox = M.el("button", null, "Próxima");
    prox.type = "button"; prox.disabled = (pagina + 1) * e.tam >= e.total;
    prox.addEventListener("click", function () { pagina += 1; ler(); });
    card.corpo.appendChild(ant);
    card.corpo.appendChild(prox);
  }
  function lote(ativo) {
    return function () { return { busca: { q: q.value, filtro: filtro.value }, ativo: ativo }; };
  }
  M.botao(card, "blocos", "Ativar os achados", "lote", lote(true), ler);
  M.botao(card, "blocos", "Desativar os achados", "lote", lote(false), ler);
  M.botao(card, "blocos", "Tudo ao padrão", "padrao", {}, ler);
  var espera;
  q.addEventListener("input", function () { clearTimeout(espera); espera = setTimeout(function () { pagina = 0; ler(); }, 250); });
  filtro.addEventListener("change", function () { pagina = 0; ler(); });
  ler();
})();
