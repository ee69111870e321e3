// The floating chat's own page: the unified chat's lines (viewers' text only as text), the live
// numbers, and a box that sends to every platform. Reads its settings every second and applies
// them (theme, background, opacity, letters, lines that fade, the numbers, the lock); reports
// where the window was moved or sized, and follows a move ordered from the panel (geo_rev).
(function () {
  "use strict";
  const linhas = document.getElementById("linhas");
  const numeros = document.getElementById("numeros");
  const form = document.getElementById("enviar");
  const texto = document.getElementById("texto");
  const aviso = document.getElementById("aviso");
  const MAX = 200;
  const NOME = { tiktok: "TikTok", youtube: "YouTube", twitch: "Twitch", kick: "Kick" };
  let desde = 0, limpeza = -1, fonte = 0, sumir = 0, geoRev = null, geoVista = null, geoEnviada = null;
  // Only the window the program opened carries this mark: any other page of this address (a browser
  // tab, a preview, a browser source in the streaming program) never reports its own place and size
  // as the window's, nor moves itself.
  const JANELA = new URLSearchParams(location.search).get("janela") === "1";
  const CORES = ["fundo", "superficie", "linha", "texto", "suave", "acento", "ok", "erro", "tk", "yt", "tw", "ki"];
  const COR_PLAT = { tiktok: "tk", youtube: "yt", twitch: "tw", kick: "ki" };

  function linha(nick, plat, resto) {
    const li = document.createElement("li");
    if (plat) {
      const p = document.createElement("span");
      p.className = "plat";
      p.textContent = NOME[plat] || plat;
      li.appendChild(p);
    }
    const n = document.createElement("span");
    n.className = "nick";
    if (COR_PLAT[plat]) n.style.color = "var(--" + COR_PLAT[plat] + ")";
    n.textContent = nick;
    li.appendChild(n);
    li.appendChild(document.createTextNode(resto));
    if (sumir > 0) setTimeout(() => li.classList.add("sumiu"), sumir * 1000);
    return li;
  }
  function aplicar(c) {
    const raiz = document.documentElement.style;
    const tema = c.tema && typeof c.tema === "object" ? c.tema : {};
    for (const k of CORES) if (typeof tema[k] === "string") raiz.setProperty("--" + k, tema[k]);
    if (typeof c.fonte === "number" && c.fonte !== fonte) { fonte = c.fonte; document.body.style.fontSize = fonte + "px"; }
    const fundo = ["vidro", "escuro", "letras"].includes(c.fundo) ? c.fundo : "vidro";
    for (const f of ["vidro", "escuro", "letras"]) document.body.classList.toggle(f, f === fundo);
    const opacidade = typeof c.opacidade === "number" ? Math.min(1, Math.max(0.3, c.opacidade)) : 0.9;
    raiz.setProperty("--opacidade", String(opacidade));
    document.body.classList.toggle("negrito", c.negrito === true);
    raiz.setProperty("--contorno", String(typeof c.contorno === "number" ? Math.max(0, c.contorno) : 1));
    numeros.hidden = c.estatisticas === false;
    sumir = typeof c.sumir_s === "number" && c.sumir_s > 0 ? c.sumir_s : 0;
    // Locked: the window only shows the chat; nothing in it takes a click or a key.
    document.body.classList.toggle("travado", c.travado === true);
  }
  function geometria() {
    return { x: Math.round(window.screenX), y: Math.round(window.screenY),
             w: Math.round(window.outerWidth), h: Math.round(window.outerHeight) };
  }
  const mesma = (a, b) => !!a && !!b && a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
  // A move ordered from the panel comes with a new geo_rev: the window goes there once.
  function seguirPainel(c) {
    if (!JANELA || typeof c.geo_rev !== "number") return;
    const antes = geoRev;
    geoRev = c.geo_rev;
    if (antes === null || antes === c.geo_rev) return;
    try {
      window.moveTo(c.x, c.y);
      window.resizeTo(c.w, c.h);
    } catch (e) { /* a window the browser does not let the page move */ }
    geoEnviada = { x: c.x, y: c.y, w: c.w, h: c.h };
  }
  // Where the streamer put the window, sent once it stood still for a second.
  async function informarGeometria() {
    if (!JANELA) return;
    const g = geometria();
    if (!(g.w > 0 && g.h > 0)) return;
    if (!mesma(g, geoVista)) { geoVista = g; return; }
    if (mesma(g, geoEnviada)) return;
    geoEnviada = g;
    await post("flutuante/config", Object.assign({ origem: "janela" }, g));
  }
  async function post(rota, corpo) {
    try {
      const r = await fetch("/api/modulos/" + rota, { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" },
                                                    body: JSON.stringify(corpo || {}) });
      return await r.json();
    } catch (e) {
      return { ok: false, erro: "O programa não respondeu." };
    }
  }
  async function lerConfig() {
    try {
      const r = await (await fetch("/api/modulos/flutuante/config")).json();
      const c = r.cfg || {};
      aplicar(c);
      if (geoEnviada === null && typeof c.w === "number") geoEnviada = { x: c.x, y: c.y, w: c.w, h: c.h };
      seguirPainel(c);
      form.hidden = !r.pode_enviar || c.travado === true;
      const s = r.stats || {};
      const partes = [s.ao_vivo ? "AO VIVO" : "fora do ar"];
      if (typeof s.espectadores === "number") partes.push(s.espectadores + " assistindo");
      if (typeof s.curtidas === "number") partes.push(s.curtidas + " curtidas");
      partes.push((s.mensagens || 0) + " mensagens", (s.presentes || 0) + " presentes");
      numeros.textContent = partes.join(" · ");
    } catch (e) { /* next second */ }
  }
  async function lerChat() {
    try {
      const r = await (await fetch("/api/modulos/chat/mensagens?desde=" + desde)).json();
      if (r.limpeza !== limpeza) { while (linhas.firstChild) linhas.removeChild(linhas.firstChild); limpeza = r.limpeza; }
      const embaixo = linhas.scrollTop + linhas.clientHeight >= linhas.scrollHeight - 4;
      for (const m of r.msgs || []) linhas.appendChild(linha(String(m.n || m.u || "?"), String(m.p || ""), String(m.x || "")));
      while (linhas.children.length > MAX) linhas.removeChild(linhas.firstChild);
      if (embaixo) linhas.scrollTop = linhas.scrollHeight;
      desde = r.ultimo || desde;
    } catch (e) { /* next second */ }
  }
  form.addEventListener("submit", async (ev) => {
    ev.preventDefault();
    const r = await post("flutuante/enviar", { texto: texto.value });
    aviso.textContent = r.ok ? "" : String(r.erro || "Não foi.");
    if (r.ok) texto.value = "";
  });
  document.getElementById("limpar").addEventListener("click", async () => {
    const r = await post("flutuante/limpar", {});
    aviso.textContent = r.ok === false ? String(r.erro || "") : "";
  });
  function ciclo() { lerConfig(); lerChat(); informarGeometria(); }
  ciclo();
  setInterval(ciclo, 1000);
})();
