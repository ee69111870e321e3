// The alerts overlay: one on-screen alert at a time for each new alert record of the overlays
// module, drawn with the streamer's settings that travel with every poll.
(function () {
  "use strict";
  const { acompanhar, el, cor, obj } = window.Overlay;
  const palco = document.getElementById("palco");
  const ICONE = { seguir: "♥", sub: "★", renovou: "★", presente: "🎁", tiktok_presente: "🎁", livepix: "$" };
  const fila = [];
  let desde = -1, ajustes = { geral: {}, alertas: {} }, mostrando = false;

  function dinheiro(v) {
    const n = Number(v);
    return isFinite(n) ? "R$ " + n.toFixed(2).replace(".", ",") : "R$ " + String(v);
  }
  function valorDe(chave, a) {
    switch (chave) {
      case "nome": return a.nome || "Alguém";
      case "acao": return a.p === "youtube" ? "se inscreveu no canal" : "começou a te seguir";
      case "meses": return String(a.meses === undefined ? 0 : a.meses);
      case "qtd": return String(a.qtd === undefined ? 1 : a.qtd);
      case "presente": return a.presente || "presente";
      case "valor": return dinheiro(a.valor || 0);
      default: return null;
    }
  }
  // Fills the template as text nodes: the name stands out in the alert's colour.
  function preencher(modelo, a) {
    const titulo = el("div", "titulo");
    const partes = String(modelo || "{nome}").split(/(\{[a-z]+\})/);
    for (const p of partes) {
      const m = /^\{([a-z]+)\}$/.exec(p);
      const v = m ? valorDe(m[1], a) : null;
      if (v === null) titulo.appendChild(document.createTextNode(p));
      else titulo.appendChild(el("span", m[1] === "nome" || m[1] === "presente" || m[1] === "valor" ? "destaque" : "", v));
    }
    return titulo;
  }

  function desenhar(a) {
    const conf = obj(obj(ajustes.alertas)[a.tipo]);
    const estilo = obj(ajustes.geral).estilo === "texto" ? "texto" : "cartao";
    const caixa = el("div", "alerta " + estilo);
    caixa.dataset.tipo = String(a.tipo);
    const c = cor(conf.cor);
    if (c) caixa.style.setProperty("--cor", c);
    const img = typeof a.img === "string" && /^https:\/\/[^\s"'<>]+$/.test(a.img) ? a.img : "";
    if (img && a.tipo === "tiktok_presente") {
      const i = el("img", "icone");
      i.alt = "";
      i.referrerPolicy = "no-referrer";
      i.src = img;
      caixa.appendChild(i);
    } else {
      caixa.appendChild(el("div", "icone", ICONE[a.tipo] || "★"));
    }
    const corpo = el("div", "corpo");
    corpo.appendChild(el("div", "plat", a.plat || a.p || ""));
    corpo.appendChild(preencher(conf.texto, a));
    if (a.tipo === "livepix" && conf.mostrar_msg !== false && a.msg) corpo.appendChild(el("div", "msg", a.msg));
    if ((a.tipo === "sub" || a.tipo === "renovou") && a.tier) corpo.appendChild(el("div", "plat", a.tier));
    caixa.appendChild(corpo);
    let segundos = Math.min(20, Math.max(2, Number(conf.duracao) || 6));
    // An alert of LivePix's widget keeps LivePix's own timing.
    const lp = obj(a.lp);
    if (typeof lp.min === "number" && typeof lp.max === "number" && lp.max >= lp.min)
      segundos = Math.min(Math.max(segundos, lp.min), lp.max, 600);
    if (a.teste === true) caixa.classList.add("teste");
    return { caixa, segundos };
  }

  // LivePix's spoken message of a widget alert, from LivePix's media host only (the one host the
  // page's policy lets play), once the alert sound LivePix times for the alert has had its seconds.
  // `pronto` runs once, when the voice ended, failed or was never there.
  const VOZ = /^https:\/\/cdn\.livepix\.gg\/[A-Za-z0-9_.\/%-]{1,300}$/;
  const VOZ_MAX_MS = 120000;  // a voice that never ends does not hold the queue
  let vozes = 0;
  function falar(lp, pronto) {
    const url = typeof lp.tts === "string" && VOZ.test(lp.tts) ? lp.tts : "";
    if (!url) return pronto();
    let feito = false;
    const fim = () => {
      if (feito) return;
      feito = true;
      pronto();
    };
    const depois = lp.som === true && typeof lp.audio === "number" ? Math.min(600, Math.max(0, lp.audio)) : 0;
    setTimeout(() => {
      const voz = new Audio(url);
      voz.onended = voz.onerror = fim;
      voz.play().then(() => {
        vozes++;
        document.body.dataset.vozes = String(vozes);
      }).catch(fim);
      setTimeout(fim, VOZ_MAX_MS);
    }, depois * 1000);
  }

  function proximo() {
    if (mostrando || !fila.length) return;
    const a = fila.shift();
    const conf = obj(obj(ajustes.alertas)[a.tipo]);
    // A test alert shows even with its type switched off.
    if (conf.ativo === false && a.teste !== true) return proximo();
    mostrando = true;
    const { caixa, segundos } = desenhar(a);
    palco.appendChild(caixa);
    requestAnimationFrame(() => requestAnimationFrame(() => caixa.classList.add("visivel")));
    // The next alert waits for the card to leave and for the voice to finish, so voices never overlap.
    let falta = 2;
    const pronto = () => {
      if (--falta > 0) return;
      mostrando = false;
      proximo();
    };
    setTimeout(() => {
      caixa.classList.remove("visivel");
      setTimeout(() => {
        caixa.remove();
        pronto();
      }, 400);
    }, segundos * 1000);
    if (a.tipo === "livepix") falar(obj(a.lp), pronto);
    else pronto();
  }

  acompanhar(() => "?desde=" + desde, (d) => {
    if (d.geral || d.alertas) ajustes = { geral: obj(d.geral), alertas: obj(d.alertas) };
    const seq = typeof d.seq === "number" ? d.seq : 0;
    if (desde < 0 || seq < desde) {
      // Just opened, or the program restarted: start from the present, replay nothing old.
      desde = seq;
      return;
    }
    for (const a of Array.isArray(d.eventos) ? d.eventos : []) {
      const r = obj(a);
      if (typeof r.id === "number" && r.id > desde) desde = r.id;
      if (fila.length < 50) fila.push(r);
    }
    proximo();
  });
})();
