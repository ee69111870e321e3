// Tab Diário: the lives before this one (the ten newest, with their numbers), the community's
// counts, and the terms of use as the program folder holds them.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar, duracao, dinheiro } = P;

  const hist = P.bloco("diario", "cartao-lives", "Lives anteriores");
  const ul = el("ul", { id: "lives", class: "lista-itens" });
  hist.corpo.appendChild(ul);
  function data(s) {
    const d = new Date(Number(s) * 1000);
    return isFinite(d.getTime()) ? d.toLocaleDateString("pt-BR") + " " + d.toLocaleTimeString("pt-BR", { hour: "2-digit", minute: "2-digit" }) : "?";
  }
  async function lerLives() {
    const r = await P.obter("/api/lives");
    if (!r) return;
    limpar(ul);
    const lives = Array.isArray(r.lives) ? r.lives : [];
    if (!lives.length) ul.appendChild(el("li", { class: "vazio dica", text: "As lives aparecem aqui quando terminam." }));
    for (const v0 of lives) {
      const v = v0 && typeof v0 === "object" ? v0 : {};
      const n = (x) => (typeof x === "number" && isFinite(x) ? x : 0);
      const partes = [duracao(n(v.duracao)), "pico de " + n(v.pico) + " espectador(es)", n(v.seguidores) + " seguidor(es)",
                      n(v.presentes) + " presente(s)", n(v.moedas) + " moedas"];
      if (n(v.reais)) partes.push(dinheiro(n(v.reais)));
      if (Array.isArray(v.plataformas) && v.plataformas.length) partes.push(v.plataformas.map(String).join(", "));
      const apoio = Array.isArray(v.apoiadores) ? v.apoiadores.map((a) => String((a && a.nome) || "")).filter(Boolean) : [];
      ul.appendChild(el("li", { class: "live" }, el("strong", { text: data(v.inicio) }), " ",
        el("span", { class: "dica", text: partes.join(" · ") }),
        apoio.length ? el("div", { class: "dica", text: "Quem mais apoiou: " + apoio.slice(0, 5).join(", ") }) : null));
    }
  }
  P.aoMostrar("diario", lerLives);

  const com = P.bloco("diario", "cartao-comunidade", "Comunidade");
  const contagem = el("p", { id: "comunidade-contagem" });
  com.corpo.appendChild(contagem);
  async function lerComunidade() {
    const r = await P.obter("/api/comunidade");
    if (!r) return;
    const on = Number(r.online), membros = Number(r.membros);
    // A copy that knows no community says so once; it never shows a wait for numbers that cannot come.
    if (r.disponivel === false) {
      contagem.textContent = "Esta cópia do programa não tem o endereço da comunidade do fabricante: os números dela não aparecem aqui.";
      return;
    }
    contagem.textContent = membros > 0 ? membros + " pessoa(s) na comunidade · " + (on > 0 ? on : 0) + " online agora"
      : r.falhou ? "Não consegui buscar os números da comunidade agora (sem internet?). O programa tenta de novo a cada 15 minutos."
      : "Buscando os números da comunidade…";
    if (!(membros > 0) && !r.falhou) setTimeout(lerComunidade, 5000);
  }
  P.aoMostrar("diario", lerComunidade);

  const termos = P.bloco("diario", "cartao-termos", "Termos de uso");
  const texto = el("pre", { id: "termos-texto", class: "console", tabindex: 0, hidden: true });
  const bLer = el("button", { type: "button", id: "termos-ler", text: "Ler os termos", onclick: async () => {
    if (!texto.hidden) { texto.hidden = true; return; }
    const r = await P.obter("/api/termos");
    if (!r) return;
    texto.textContent = String(r.texto || "");
    texto.hidden = false;
    termos.msg.textContent = r.versao ? "Versão " + String(r.versao) + "." : "";
  } });
  termos.corpo.appendChild(texto);
  termos.botoes.appendChild(bLer);
})();
