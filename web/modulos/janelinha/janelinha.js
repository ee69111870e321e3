// The floating chat's own page: the unified chat's lines (viewers' text only as text), the live
// numbers, and a box that sends to every platform. Reads its settings every second.
(function () {
  "use strict";
  const linhas = document.getElementById("linhas");
  const numeros = document.getElementById("numeros");
  const form = document.getElementById("enviar");
  const texto = document.getElementById("texto");
  const aviso = document.getElementById("aviso");
  const MAX = 200;
  const NOME = { tiktok: "TikTok", youtube: "YouTube", twitch: "Twitch", kick: "Kick" };
  let desde = 0, limpeza = -1, fonte = 0;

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
    n.textContent = nick;
    li.appendChild(n);
    li.appendChild(document.createTextNode(resto));
    return li;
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
      if (c.fonte && c.fonte !== fonte) { fonte = c.fonte; document.body.style.fontSize = fonte + "px"; }
      document.body.classList.toggle("escuro", c.fundo === "escuro");
      form.hidden = !r.pode_enviar;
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
  function ciclo() { lerConfig(); lerChat(); }
  ciclo();
  setInterval(ciclo, 1000);
})();
