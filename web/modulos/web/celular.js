// The phone and the panel's windows in the Ajustes tab (PC only). "Celular": phone access on or off
// (the console words "celular ligar" / "celular desligar" through the command route), the links a
// phone opens and the paired phones (GET /api/celular, fetched again whenever the invitation or the
// number of phones changes), each with its own button ("celular esquecer <código>"), and the button
// that disconnects them all ("celular novo"). "Janelas": the detached chat
// window, and on Windows pinning the panel and the chat window and the chat window's opacity.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;
  const { el, limpar } = P;

  const T = {
    titulo: "Celular",
    ligado: "Painel do celular LIGADO: abra um destes links no celular (mesmo Wi-Fi que o PC).",
    desligado: "Painel do celular desligado.",
    ligar: "Ligar o celular",
    desligar: "Desligar o celular",
    novo: "Desconectar todos os celulares",
    um: "Desconectar",
    aparelho: (a) => "Celular " + a.id + " · desde " + (a.t ? new Date(a.t * 1000).toLocaleString("pt-BR") : "?") + (a.ip ? " · " + a.ip : ""),
    aparelhos: (n) => n === 1 ? "1 celular conectado." : n + " celulares conectados.",
    expira: (s) => "Cada link vale para UM celular; este expira em " + Math.max(1, Math.ceil(s / 60)) + " min (sai outro sozinho). Não mostre na live.",
    qr: "QR code do link do celular",
    sem_links: "Não achei o endereço do PC na rede; confira se está no Wi-Fi/cabo.",
    fw: { ok: "Firewall do Windows liberado para o celular.", sem_admin: "Firewall: abra o programa como administrador para liberar o celular.",
          falhou: "Não consegui liberar o Firewall do Windows; se o celular não abrir, libere as portas à mão." },
    janelas: "Janelas",
    chat: "Abrir o chat numa janela",
    chat_aberto: "O chat já está aberto numa janela.",
    chat_abriu: "Chat aberto numa janela.",
    sem_navegador: "Não achei o Edge nem o Chrome neste PC.",
    fixar: "Fixar o painel na tela",
    fixar_chat: "Fixar o chat na tela",
    opacidade: "Transparência do chat",
    so_windows: "Fixar e transparência só funcionam no Windows.",
  };
  const obj = (x) => (x && typeof x === "object" && !Array.isArray(x) ? x : {});
  const txt = (x) => (x === null || x === undefined ? "" : String(x));

  // ---- Celular
  const card = P.bloco("ajustes", "cartao-celular", T.titulo);
  const situacao = el("p", { id: "celular-situacao", role: "status" });
  const qr = el("div", { id: "celular-qr" });
  const links = el("ul", { id: "celular-links", class: "lista" });
  const detalhes = el("p", { id: "celular-detalhes", class: "dica" });
  const aparelhos = el("ul", { id: "celular-aparelhos", class: "lista-itens" });
  card.corpo.append(situacao, qr, links, detalhes, aparelhos);
  const bLigar = el("button", { type: "button", id: "celular-ligar", text: T.ligar });
  const bNovo = el("button", { type: "button", id: "celular-novo", class: "discreto", text: T.novo });
  let ligado = false, vistos = null;
  bLigar.addEventListener("click", () => P.comando(ligado ? "celular desligar" : "celular ligar", bLigar));
  bNovo.addEventListener("click", () => P.comando("celular novo", bNovo));
  card.botoes.append(bLigar, bNovo);

  // Only the newest answer draws: an older one arriving late would add its links beside it.
  let busca = 0;
  async function buscarLinks() {
    const minha = ++busca;
    const r = obj(await P.obter("/api/celular"));
    if (minha !== busca) return;
    limpar(links);
    limpar(qr);
    limpar(aparelhos);
    for (const a of Array.isArray(r.aparelhos) ? r.aparelhos : []) {
      const id = txt(obj(a).id);
      if (!/^[0-9a-f]{12}$/.test(id)) continue;
      const b = el("button", { type: "button", class: "discreto celular-esquecer", text: T.um });
      b.addEventListener("click", () => P.comando("celular esquecer " + id, b));
      aparelhos.appendChild(el("li", {}, el("span", { text: T.aparelho({ id: id, t: Number(a.t) || 0, ip: txt(a.ip) }) }), b));
    }
    if (!r.ligado) return;
    const lista = Array.isArray(r.links) ? r.links : [];
    const desenho = lista.length && window.VantiroQR ? window.VantiroQR.svg(txt(lista[0])) : null;
    if (desenho) { desenho.setAttribute("aria-label", T.qr); qr.appendChild(desenho); }
    for (const l of lista) links.appendChild(el("li", {}, el("code", { class: "celular-link", text: txt(l) })));
    if (r.ligado && !lista.length) links.appendChild(el("li", { class: "nao", text: T.sem_links }));
  }
  function desenharCelular(c) {
    ligado = !!c.ligado;
    bLigar.textContent = ligado ? T.desligar : T.ligar;
    situacao.textContent = ligado ? T.ligado : (txt(c.erro) ? txt(c.erro) : T.desligado);
    situacao.className = ligado ? "ok" : (txt(c.erro) ? "nao" : "");
    const partes = [T.aparelhos(Number(c.aparelhos) || 0)];
    if (ligado) partes.push(T.expira(Number(c.expira_s) || 0));
    if (T.fw[c.fw]) partes.push(T.fw[c.fw]);
    detalhes.textContent = partes.join(" ");
    if (!ligado) { limpar(links); limpar(qr); }
    const agora = (ligado ? c.seq : "desligado") + "/" + (Number(c.aparelhos) || 0);
    if (agora !== vistos) { vistos = agora; buscarLinks(); }
  }

  // ---- Janelas
  const jan = P.bloco("ajustes", "cartao-janelas", T.janelas);
  const jMsg = el("p", { id: "janelas-situacao", class: "msg dica", role: "status" });
  const bChat = el("button", { type: "button", id: "janela-chat", text: T.chat });
  bChat.addEventListener("click", async () => {
    const r = obj(await P.post("/api/janela/chat", {}, bChat));
    if (r.ok && r.ja_aberta) jMsg.textContent = T.chat_aberto;
    else if (r.ok) jMsg.textContent = T.chat_abriu;
    else if (r.erro === "sem_navegador") { jMsg.textContent = T.sem_navegador; window.open("/?vista=chat", "_blank"); }
  });
  const fixa = el("input", { type: "checkbox", id: "janela-fixar" });
  const fixaChat = el("input", { type: "checkbox", id: "janela-fixar-chat" });
  const opac = el("input", { type: "range", id: "janela-opacidade", min: 30, max: 100, step: 5 });
  fixa.addEventListener("change", () => P.post("/api/janela/fixar", { on: fixa.checked, alvo: "painel" }, fixa.parentNode));
  fixaChat.addEventListener("change", () => P.post("/api/janela/fixar", { on: fixaChat.checked, alvo: "chat" }, fixaChat.parentNode));
  opac.addEventListener("change", () => P.post("/api/janela/transparencia", { valor: Number(opac.value) }, opac.parentNode));
  const rFixa = el("label", { class: "interruptor", for: "janela-fixar" }, fixa, el("span", { text: T.fixar }));
  const rFixaChat = el("label", { class: "interruptor", for: "janela-fixar-chat" }, fixaChat, el("span", { text: T.fixar_chat }));
  const rOpac = el("label", { for: "janela-opacidade" }, el("span", { text: T.opacidade + " " }), opac);
  jan.corpo.append(jMsg, rFixa, rFixaChat, rOpac);
  jan.botoes.append(bChat);
  function desenharJanelas(j) {
    rFixa.hidden = !j.fixar_ok;
    rFixaChat.hidden = !j.chat_ok;
    rOpac.hidden = !j.chat_ok;
    if (document.activeElement !== fixa) fixa.checked = !!j.fixa;
    if (document.activeElement !== fixaChat) fixaChat.checked = !!j.chat_fixa;
    if (document.activeElement !== opac && j.chat_opacidade) opac.value = j.chat_opacidade;
    if (!j.chat_ok && jMsg.textContent !== T.chat_aberto && jMsg.textContent !== T.sem_navegador) jMsg.textContent = T.so_windows;
  }

  P.aoEstado((f) => {
    desenharCelular(obj(f.celular));
    desenharJanelas(obj(f.janela));
  });
})();
