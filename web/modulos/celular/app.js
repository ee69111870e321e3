// The phone panel: the same snapshot and command box as the PC panel, with the pairing cookie.
(function () {
  "use strict";
  var $ = function (id) { return document.getElementById(id); };
  function comando(texto) {
    return fetch("/api/comando", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Painel": "1" },
      body: JSON.stringify({ texto: texto })
    }).then(function (r) { return r.json(); }).then(function (r) {
      $("resposta").textContent = r.ok ? "" : (r.erro || "não deu certo");
    });
  }
  function consultar() {
    fetch("/api/estado", { cache: "no-store" })
      .then(function (r) { return r.json(); })
      .then(function (f) {
        var i = f.inicio || {};
        $("estado").textContent = i.iniciado ? "RODANDO" : (i.iniciando ? "INICIANDO…" : "PARADO");
        $("console").textContent = (f.console || []).map(function (l) { return l.m; }).join("\n");
      })
      .catch(function () { $("estado").textContent = "SEM CONTATO"; })
      .then(function () { setTimeout(consultar, 1500); });
  }
  $("iniciar").addEventListener("click", function () { comando("iniciar"); });
  $("pausar").addEventListener("click", function () { comando("pausar"); });
  $("retomar").addEventListener("click", function () { comando("retomar"); });
  $("form-comando").addEventListener("submit", function (e) {
    e.preventDefault();
    var t = $("comando").value.trim();
    if (t) { $("comando").value = ""; comando(t); }
  });
  consultar();
})();
