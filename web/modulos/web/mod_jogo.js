// Tab Conexão: the game's side of the link: the companion mod in the game's mods folder (the
// TikFinity mod corrected, or the Vantiro mod that replaces it), its install and undo, the
// CurseForge profile, entering the world, and the protection pack of the open world.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;  // these words and routes are the PC's
  const { el, limpar } = P;
  const card = P.bloco("conexao", "cartao-mod-jogo", "Mod do jogo");
  card.raiz.style.order = 5;
  const ESTADO = { ausente: "não está na pasta de mods", corrigido: "corrigido (pronto)", original: "original (precisa corrigir)",
                   novo: "há uma versão corrigida mais nova", desconhecido: "ainda conferindo…" };
  const tiktok = el("p", { id: "mod-tikfinity" });
  const vantiro = el("p", { id: "mod-vantiro", class: "dica" });
  const protecao = el("p", { id: "mod-protecao", class: "dica" });
  const perfil = el("p", { id: "mod-perfil", class: "dica" });
  card.corpo.append(tiktok, vantiro, protecao, perfil,
    el("p", { class: "dica", text: "Instalar e desfazer pedem o Minecraft fechado; o que estava fica guardado." }));
  const palavra = (id, texto, linha) => {
    const b = el("button", { type: "button", id: id, text: texto, onclick: async () => {
      await P.comando(linha, b);  // the card shows what the command printed
    } });
    return b;
  };
  const instalar = el("button", { type: "button", id: "mod-instalar", class: "verde", text: "Instalar o mod corrigido", onclick: async () => {
    const r = await P.post("/api/mod/instalar", {}, instalar);
    card.msg.textContent = String(r.texto || r.erro || "");
  } });
  const desfazer = palavra("mod-desfazer", "Desfazer", "desfazermod");
  const instalarVantiro = palavra("mod-vantiro-instalar", "Instalar o mod Vantiro (26.3)", "instalarmodvantiro");
  const desfazerVantiro = palavra("mod-vantiro-desfazer", "Desfazer o mod Vantiro", "desfazermodvantiro");
  const semJar = el("p", { id: "mod-sem-jar", class: "dica", hidden: true });
  card.corpo.appendChild(semJar);
  card.botoes.append(instalar, desfazer, instalarVantiro, desfazerVantiro,
    palavra("mod-perfil-criar", "Criar o perfil do CurseForge", "perfilcurseforge"),
    palavra("mod-entrar-mundo", "Abrir o jogo direto no mundo", "entrarmundo"),
    el("a", { id: "mod-baixar", class: "botao", href: "/api/mod/baixar", download: "", text: "Baixar o mod" }));
  P.modulo("mod_tikfinity").aoEstado((e) => {
    if (!e) { tiktok.textContent = "O módulo do mod do TikFinity não está rodando: ligue na aba Módulos."; return; }
    tiktok.textContent = "Mod do TikFinity: " + (ESTADO[e.estado] || String(e.estado)) + (e.arquivo ? " (" + e.arquivo + ")" : "");
    const v = e.vantiro || {};
    vantiro.textContent = "Mod Vantiro: " + (v.instalado ? "instalado" + (v.arquivo ? " (" + v.arquivo + ")" : "") : "não instalado");
    limpar(perfil);
    if (v.perfil) perfil.textContent = String(v.perfil.texto || "");
    // An install whose jar this version does not carry cannot work: say so instead of offering it.
    const conferido = e.estado !== "desconhecido";
    instalar.disabled = conferido && e.tem_jar === false;
    instalarVantiro.disabled = conferido && v.tem_jar === false;
    desfazer.disabled = conferido && e.tem_backup === false;
    desfazerVantiro.disabled = conferido && !v.instalado;
    const faltam = conferido ? [e.tem_jar === false ? "do mod do TikFinity corrigido" : "", v.tem_jar === false ? "do mod Vantiro" : ""].filter(Boolean) : [];
    semJar.hidden = !faltam.length;
    semJar.textContent = faltam.length ? "Esta versão do programa não traz o arquivo " + faltam.join(" nem o ") + ": a instalação não está disponível." : "";
  });
  P.modulo("protecao").aoEstado((e) => {
    protecao.textContent = e ? "Proteção do mundo: " + String(e.estado || "?") + (e.mundo ? " · " + e.mundo : "") + (e.msg ? " — " + e.msg : "") : "";
  });
})();
