// The viewer counter overlay: the live's viewers added up over the platforms the streamer chose.
(function () {
  "use strict";
  const { acompanhar, el, cor, obj } = window.Overlay;
  const caixa = document.getElementById("contador");
  const NOME = { tiktok: "TikTok", twitch: "Twitch", youtube: "YouTube", kick: "Kick" };
  const ORDEM = ["tiktok", "twitch", "youtube", "kick"];
  const milhar = (n) => Number(n || 0).toLocaleString("pt-BR");
  let ultimo = "";

  function desenhar(esp, cont) {
    const por = obj(esp.por);
    const modo = cont.modo === "separados" ? "separados" : cont.modo === "uma" ? "uma" : "juntos";
    caixa.className = cont.estilo === "cartao" ? "cartao" : "transparente";
    caixa.dataset.modo = modo;
    const c = cor(cont.cor);
    if (c) caixa.style.setProperty("--cor", c);
    while (caixa.firstChild) caixa.removeChild(caixa.firstChild);
    const plats = ORDEM.filter((p) => por[p] !== undefined);
    if (modo === "separados") {
      const lista = el("div", "separados");
      for (const p of plats) {
        const linha = el("div", "item");
        linha.appendChild(el("span", "plat", NOME[p]));
        linha.appendChild(el("span", "n", milhar(por[p])));
        lista.appendChild(linha);
      }
      if (cont.rotulo) caixa.appendChild(el("div", "rotulo", cont.rotulo));
      caixa.appendChild(lista);
      return;
    }
    const principal = el("div", "principal");
    principal.appendChild(el("span", "total", milhar(esp.total)));
    if (cont.rotulo) principal.appendChild(el("span", "rotulo", cont.rotulo));
    caixa.appendChild(principal);
    if (modo === "juntos" && cont.detalhe !== false && plats.length > 1) {
      const det = el("div", "detalhe");
      for (const p of plats) {
        const item = el("span", "item");
        item.appendChild(el("span", "plat", NOME[p]));
        item.appendChild(el("span", "n", milhar(por[p])));
        det.appendChild(item);
      }
      caixa.appendChild(det);
    }
  }

  // No `desde`: every reply carries the counts and the counter settings.
  acompanhar(() => "", (d) => {
    const esp = obj(d.espectadores), cont = obj(d.contador);
    const chave = JSON.stringify([esp, cont]);
    if (chave === ultimo) return;
    ultimo = chave;
    desenhar(esp, cont);
  }, 1000);
})();
