// Shared by the broadcast overlays: polling the module's data route and reporting script errors.
// Viewer names, messages and gift names only ever go into the page as text.
(function () {
  "use strict";
  const pagina = (location.pathname.split("/").pop() || "").replace(/\.html$/, "");
  let relatados = 0;

  function relatar(msg, pilha) {
    if (++relatados > 5) return;  // a page failing in a loop must not flood the diary
    fetch("/api/log", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Painel": "1" },
      body: JSON.stringify({ tipo: "overlay", onde: pagina, msg: String(msg || "erro"), pilha: String(pilha || "") }),
    }).catch(() => {});
  }
  window.addEventListener("error", (e) => relatar(e.message, e.error && e.error.stack));
  window.addEventListener("unhandledrejection", (e) => relatar(e.reason && e.reason.message || e.reason, e.reason && e.reason.stack));

  // Before its first good answer a page with nothing to draw says why, so the streamer setting up
  // the browser source sees at once that the data is missing (not a page gone wrong). After that
  // it says nothing: OBS puts whatever the page shows on the broadcast, and a gap while the program
  // restarts or updates must stay blank. The module named is the page's own, as the Módulos tab
  // lists it.
  const MODULOS = { overlays: "Alertas na tela", sons: "Sons da live", mortes: "Contador de mortes" };
  let aviso = null, respondeu = false;
  function semDados(texto) {
    if (!aviso) {
      aviso = document.createElement("p");
      aviso.id = "sem-dados";
      aviso.setAttribute("role", "status");
      document.body.appendChild(aviso);
    }
    aviso.textContent = texto;
    aviso.hidden = !texto;
  }

  // Calls `aoChegar` with each reply of GET `rota` (the overlays module's data by default); `consulta()`
  // gives the query. Keeps polling whatever happens: OBS keeps the page open for the whole broadcast.
  function acompanhar(consulta, aoChegar, intervalo, rota) {
    const caminho = rota || "/api/modulos/overlays/dados";
    const id = (/^\/api\/modulos\/([a-z_]+)\//.exec(caminho) || [])[1] || "";
    const modulo = MODULOS[id] || id;
    async function vez() {
      let motivo = "";
      try {
        const r = await fetch(caminho + consulta(), { cache: "no-store" });
        const d = r.ok ? await r.json().catch(() => null) : null;
        if (d && typeof d === "object" && d.ok !== false) {
          respondeu = true;
          document.body.dataset.dados = "ok";  // an idle alerts page is blank on purpose; this tells it apart
          aoChegar(d);
        } else {
          motivo = "Vantiro: ligue o módulo “" + modulo + "” no painel (aba Módulos).";
        }
      } catch (e) {
        motivo = "Vantiro: o programa não respondeu (ele está aberto?).";  // try again at the next tick
      }
      semDados(respondeu ? "" : motivo);
      setTimeout(vez, intervalo || 1000);
    }
    vez();
  }

  function el(tag, classe, texto) {
    const e = document.createElement(tag);
    if (classe) e.className = classe;
    if (texto !== undefined) e.textContent = String(texto);
    return e;
  }
  function cor(c) { return typeof c === "string" && /^#[0-9a-fA-F]{6}$/.test(c) ? c : ""; }
  function obj(x) { return x && typeof x === "object" && !Array.isArray(x) ? x : {}; }

  window.Overlay = Object.freeze({ acompanhar, relatar, el, cor, obj });
})();
