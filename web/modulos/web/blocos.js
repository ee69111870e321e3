// The block list card (tab Ajustes): search every block (pt, en, es, with or without accents), then
// allow, forbid or put back to the default one block, one block in one dimension, or the whole
// search. Names go in as text only.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar } = P;
  const M = P.modulo("blocos");
  const DIMS = [["overworld", "Mundo normal"], ["nether", "Nether"], ["end", "End"]];
  const card = P.bloco("ajustes", "cartao-lista-blocos", "Lista de blocos");
  card.raiz.classList.add("largo");
  const q = el("input", { type: "search", id: "lista-blocos-busca", maxlength: 60, placeholder: "Pesquisar bloco",
                          autocomplete: "off", "aria-label": "Pesquisar bloco na lista" });
  const filtro = P.escolha("lista-blocos-filtro", "Mostrar", [["todos", "Todos"], ["ativos", "Ativos"],
                                                             ["desativados", "Desativados"], ["meus", "Mudados por mim"]]);
  const resumo = el("p", { id: "lista-blocos-resumo", class: "dica" });
  const ul = el("ul", { id: "lista-blocos", class: "lista-itens" });
  const ant = el("button", { type: "button", class: "mini", text: P.textos.anterior, onclick: () => { pagina = Math.max(0, pagina - 1); ler(); } });
  const prox = el("button", { type: "button", class: "mini", text: P.textos.proxima, onclick: () => { pagina += 1; ler(); } });
  card.corpo.append(el("div", { class: "linha" }, q, filtro.rotulo), resumo, ul, el("div", { class: "linha" }, ant, prox));
  let pagina = 0, n = 0;

  async function ler() {
    const meu = ++n;
    const e = await M.obter("lista?q=" + encodeURIComponent(q.value.slice(0, 60)) + "&filtro=" + filtro.caixa.value + "&pagina=" + pagina);
    if (meu !== n || !e) return;
    if (!e.ok) { resumo.textContent = "A lista de blocos ainda está carregando."; return; }
    desenhar(e);
  }
  async function mudar(corpo, controle) {
    const r = await M.post(corpo.busca ? "lote" : "definir", corpo, controle);
    // A refusal is already in this card (the post wrote it there).
    if (r.ok) card.msg.textContent = r.n !== undefined ? r.n + " bloco(s) mudado(s)." : P.textos.feito;
    ler();
  }
  function desenhar(e) {
    const c = e.cont || {};
    resumo.textContent = c.todos + " blocos · " + c.desativados + " desativados · " + c.meus + " mudados por você · achados: " + e.total;
    limpar(ul);
    for (const b of e.itens || []) {
      const nomes = b.nomes || {};
      const dims = b.dims || {};
      const li = el("li", { class: b.estado === "off" ? "desligado" : "" },
        el("span", { class: "nome" }, el("strong", { text: String(nomes.pt || b.id) }), " ", el("code", { text: String(b.id) })),
        b.custom ? el("span", { class: "selo", text: "regra sua" }) : null);
      for (const [d, rot] of DIMS) {
        const pode = !!dims[d];
        // One dimension at a time: a click turns the block on or off there only.
        li.appendChild(el("button", { type: "button", class: "mini " + (pode ? "ok" : "nao"), disabled: !!b.fixo,
                                      title: b.fixo ? "Esse bloco nunca pode ser ativado." : "Trocar só no " + rot,
                                      text: rot + ": " + (b.fixo ? "nunca" : pode ? "pode" : "não pode"),
                                      onclick: (ev) => mudar({ id: b.id, ativo: !pode, dimensoes: [d] }, ev.target) }));
      }
      if (!b.fixo) {
        for (const [t, v] of [["Ativar", true], ["Desativar", false], ["Padrão", null]])
          li.appendChild(el("button", { type: "button", class: "mini", text: t, onclick: (ev) => mudar({ id: b.id, ativo: v }, ev.target) }));
      }
      ul.appendChild(li);
    }
    if (!(e.itens || []).length) ul.appendChild(el("li", { class: "dica", text: "Nenhum bloco encontrado." }));
    ant.disabled = pagina === 0;
    prox.disabled = (pagina + 1) * e.tam >= e.total;
  }
  const busca = (v) => (ev) => mudar({ busca: { q: q.value, filtro: filtro.caixa.value }, ativo: v }, ev.target);
  card.botoes.append(
    el("button", { type: "button", text: "Ativar os achados", onclick: busca(true) }),
    el("button", { type: "button", text: "Desativar os achados", onclick: busca(false) }),
    el("button", { type: "button", text: "Achados ao padrão", onclick: busca(null) }),
    el("button", { type: "button", class: "discreto", text: "Tudo ao padrão", onclick: async (ev) => {
      if (!window.confirm("Voltar todos os blocos às regras que vêm com o programa?")) return;
      const r = await M.post("padrao", {}, ev.target);
      if (r.ok) card.msg.textContent = P.textos.feito;
      ler();
    } }));
  let espera = 0;
  q.addEventListener("input", () => { clearTimeout(espera); espera = setTimeout(() => { pagina = 0; ler(); }, 250); });
  filtro.caixa.addEventListener("change", () => { pagina = 0; ler(); });
  // The list is asked for when the tab shows, not at every page load.
  P.aoMostrar("ajustes", () => { if (!n) ler(); });
})();
