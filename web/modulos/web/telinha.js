// Tab Chat: the mini-player ("Telinha da live"): the streamer's own live in the platform's official
// player above the chat, or the button that opens the live page (TikTok has no player).
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;
  const { el, limpar } = P;
  const M = P.modulo("telinha");
  const card = P.bloco("chat", "cartao-telinha", "Telinha da live");
  const PLATS = [["twitch", "Twitch"], ["youtube", "YouTube"], ["kick", "Kick"], ["tiktok", "TikTok"]];
  const ligada = P.interruptor("telinha-ativa", "Mostrar a minha live aqui", (v, c) => salvar({ ativa: v }, c));
  const mudo = P.interruptor("telinha-mudo", "Sem som", (v, c) => salvar({ mudo: v }, c));
  const plataforma = P.escolha("telinha-plataforma", "Mostrar", PLATS);
  plataforma.caixa.addEventListener("change", () => salvar({ plataforma: plataforma.caixa.value }, plataforma.caixa));
  const canais = {};
  const campos = el("div", { class: "campos" });
  for (const [p, nome] of PLATS) {
    const caixa = el("input", { type: "text", id: "telinha-canal-" + p, maxlength: 300, "aria-label": nome });
    canais[p] = caixa;
    campos.appendChild(el("label", { class: "campo", for: caixa.id }, el("span", { text: nome }), caixa));
  }
  const tela = el("div", { id: "telinha-tela" });
  card.corpo.append(ligada.rotulo, mudo.rotulo, plataforma.rotulo, campos, tela);
  async function salvar(corpo, controle) {
    const r = await M.post("config", corpo, controle);
    if (r.ok) card.msg.textContent = "Salvo.";
    else if (r.plat && canais[r.plat]) canais[r.plat].focus();
  }
  M.botao(card, "telinha-salvar", "Salvar canais", "config", () => {
    const c = {};
    for (const [p] of PLATS) c[p] = canais[p].value;
    return { canais: c };
  }, "Canais salvos.");
  let antes = "";
  M.aoEstado((e) => {
    card.raiz.hidden = !e;
    if (!e) return;
    P.preencher(ligada.caixa, e.quer_ativa);
    P.preencher(mudo.caixa, e.mudo);
    P.preencher(plataforma.caixa, e.plataforma);
    for (const [p] of PLATS) {
      P.preencher(canais[p], (e.canais || {})[p]);
      canais[p].placeholder = (e.dicas || {})[p] || "";
    }
    const u = ((e.urls || {})[e.plataforma]) || {};
    const embed = e.ativa ? String(u.embed || "").replace("{parent}", encodeURIComponent(location.hostname)) : "";
    const chave = embed + "|" + (e.ativa ? u.abrir : "");
    if (chave === antes) return;
    antes = chave;
    limpar(tela);
    if (!e.ativa) return;
    if (/^https:\/\//.test(embed)) {
      const vertical = u.vertical || e.vertical;
      tela.appendChild(el("iframe", { src: embed, title: "Telinha da live", allow: "autoplay; fullscreen",
                                      class: vertical ? "telinha-vertical" : "telinha" }));
    } else if (/^https:\/\//.test(String(u.abrir || ""))) {
      tela.appendChild(el("a", { href: u.abrir, target: "_blank", rel: "noopener", text: "Abrir a minha live" }));
    }
  });
})();
