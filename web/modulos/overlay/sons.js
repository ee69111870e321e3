// The sound overlay: polls the sounds module every half second and plays each new sound at its
// volume from /overlay/som/<name>. A page just opened (or outliving a restart) starts from the
// present and replays nothing old.
(function () {
  "use strict";
  const { acompanhar, relatar } = window.Overlay;
  // The names the sound folder keeps: lower case, digits, "_" and "-", and the accented lower-case
  // letters of Latin-1 ("ção_é_bom.mp3"), up to 40 before the extension.
  const NOME = /^[a-z0-9_\u00df-\u00f6\u00f8-\u00ff-]{1,40}\.(mp3|wav|ogg|m4a)$/;
  const MAX_JUNTOS = 4;  // sounds playing at once; more wait for one to end
  let desde = -1, tocando = 0, tocados = 0;
  const espera = [];

  function tocar(r) {
    if (!NOME.test(String(r.som || ""))) return;
    if (tocando >= MAX_JUNTOS) {
      if (espera.length < 60) espera.push(r);
      return;
    }
    tocando++;
    const a = new Audio("/overlay/som/" + encodeURIComponent(r.som));
    a.volume = Math.min(100, Math.max(0, Number(r.volume) || 0)) / 100;
    let acabou = false;
    const fim = () => {
      if (acabou) return;
      acabou = true;
      a.onended = a.onerror = null;
      tocando--;
      if (espera.length) tocar(espera.shift());
    };
    a.onended = fim;
    a.onerror = () => { relatar("não tocou " + r.som); fim(); };
    a.play().then(() => {
      tocados++;
      document.body.dataset.tocados = String(tocados);
      document.body.dataset.ultimo = r.som;
    }).catch((e) => { relatar("não tocou " + r.som + ": " + (e && e.message)); fim(); });
  }

  acompanhar(() => "?desde=" + desde, (d) => {
    const seq = typeof d.seq === "number" ? d.seq : 0;
    if (desde < 0 || seq < desde) {
      desde = seq;
      document.body.dataset.pronto = "1";
      return;
    }
    for (const r of Array.isArray(d.sons) ? d.sons : []) {
      if (!r || typeof r.id !== "number" || r.id <= desde) continue;
      desde = r.id;
      tocar(r);
    }
  }, 500, "/api/modulos/sons/dados");
})();
