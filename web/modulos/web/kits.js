// Tab Modos: the starting kit of each chat mode: what the player gets on entering the world and
// on respawning, a search over the game's items, the ready-made kits, and a delivery now.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar } = P;
  const M = P.modulo("kits");
  const card = P.bloco("modos", "cartao-kits", "Kit inicial");
  card.raiz.style.order = 7;
  const modo = P.escolha("kits-modo", "Modo", [["chunks", "Chunks"], ["drops", "Drops"], ["aleatorio", "Mobs"], ["comandos", "Comandos"]]);
  const ligado = P.interruptor("kits-ligado", "Dar este kit", () => {});
  const itens = el("ul", { id: "kits-itens", class: "lista-itens" });
  const busca = el("input", { type: "search", id: "kits-busca", maxlength: 60, placeholder: "Procurar item para pôr no kit", autocomplete: "off",
                              "aria-label": "Procurar item" });
  const achados = el("ul", { id: "kits-achados", class: "busca" });
  const prontos = P.escolha("kits-prontos", "Kits prontos", [["", "Escolha um kit pronto…"]]);
  card.corpo.append(modo.rotulo, ligado.rotulo, itens, busca, achados, prontos.rotulo);
  let kit = { ligado: true, itens: [] }, nomes = {}, ultimo = null, escolhido = "", catalogo = null, mexido = false;
  // Names come per language ({pt, en, es}) or as one text.
  const emPortugues = (n, padrao) => String((n && typeof n === "object" ? n.pt || n.en : n) || padrao);
  const nome = (id) => emPortugues(nomes[id], id);

  function desenharKit() {
    ligado.caixa.checked = kit.ligado !== false;
    limpar(itens);
    if (!kit.itens.length) itens.appendChild(el("li", { class: "dica", text: "Kit vazio." }));
    kit.itens.forEach((it, i) => {
      const qtd = el("input", { type: "number", min: 1, max: 2304, value: it.qtd || 1, "aria-label": "Quantidade de " + nome(it.id) });
      qtd.addEventListener("change", () => { it.qtd = Number(qtd.value); mexido = true; });
      itens.appendChild(el("li", {}, el("span", { class: "nome" }, el("strong", { text: nome(it.id) }), " ", el("code", { text: String(it.id) })),
        qtd, el("button", { type: "button", class: "mini", text: "Tirar", onclick: () => { kit.itens.splice(i, 1); mexido = true; desenharKit(); } })));
    });
  }
  function doEstado(forcar) {
    if (!ultimo || (mexido && !forcar)) return;
    const k = ((ultimo.kits || {})[modo.caixa.value]) || { ligado: true, itens: [] };
    kit = JSON.parse(JSON.stringify(k));
    nomes = Object.assign(nomes, ultimo.nomes || {});
    mexido = false;
    desenharKit();
  }
  ligado.caixa.addEventListener("change", () => { kit.ligado = ligado.caixa.checked; mexido = true; });
  modo.caixa.addEventListener("change", () => { escolhido = modo.caixa.value; doEstado(true); });
  let espera = 0;
  busca.addEventListener("input", () => {
    clearTimeout(espera);
    espera = setTimeout(async () => {
      const r = await M.obter("itens?q=" + encodeURIComponent(busca.value.slice(0, 60)));
      limpar(achados);
      for (const x of (r && r.itens) || []) {
        achados.appendChild(el("li", {}, el("strong", { text: String(x.nome) }), " ", el("code", { text: String(x.id) }),
          el("button", { type: "button", class: "mini", text: "Pôr no kit", onclick: () => {
            if (!kit.itens.some((i) => i.id === x.id)) kit.itens.push({ id: x.id, qtd: 1, ligado: true });
            nomes[x.id] = x.nome;
            mexido = true;
            desenharKit();
          } })));
      }
    }, 250);
  });
  prontos.caixa.addEventListener("change", () => {
    const pr = ((catalogo && catalogo.presets) || [])[Number(prontos.caixa.value)];
    if (!pr) return;
    kit.itens = JSON.parse(JSON.stringify(pr.itens || []));
    nomes = Object.assign(nomes, catalogo.nomes || {});
    mexido = true;
    desenharKit();
    prontos.caixa.value = "";
  });
  async function lerCatalogo() {
    if (catalogo) return;
    const r = await M.obter("catalogo");
    if (!r || !r.ok) return;
    catalogo = r;
    // Grouped by the category the program gives each ready-made kit, in the program's order.
    const grupos = {};
    const cats = r.preset_cats && typeof r.preset_cats === "object" ? r.preset_cats : {};
    for (const [k, n] of Object.entries(cats)) grupos[k] = prontos.caixa.appendChild(el("optgroup", { label: emPortugues(n, k) }));
    (r.presets || []).forEach((p, i) => {
      const o = el("option", { value: String(i), text: emPortugues(p && p.nome, "Kit " + (i + 1)) });
      (grupos[p && p.cat] || prontos.caixa).appendChild(o);
    });
  }
  P.aoMostrar("modos", lerCatalogo);
  const salvar = M.botao(card, "kits-salvar", "Salvar kit", "salvar", () => ({ modo: modo.caixa.value, kit: kit }), "Kit salvo.");
  salvar.addEventListener("click", () => { mexido = false; });
  M.botao(card, "kits-padrao", "Kit padrão", "padrao", () => ({ modo: modo.caixa.value }), "Kit padrão de volta.");
  // The give runs after the answer: the card waits for this give's outcome in the module's state.
  let darEsperado = 0;
  const bDar = el("button", { type: "button", id: "kits-dar", text: "Dar o kit agora", onclick: async () => {
    const r = await M.post("dar", {}, bDar);
    if (!r.ok) return;
    darEsperado = Number(r.dar) || 0;
    card.msg.textContent = "Mandando o kit ao jogo…";
    card.msg.classList.remove("ruim");
    mostrarDar(ultimo && ultimo.dar);
  } });
  card.botoes.appendChild(bDar);
  function mostrarDar(d) {
    if (!darEsperado || !d || d.n !== darEsperado || d.estado === "rodando") return;
    darEsperado = 0;
    const ruim = d.estado === "falhou" || d.estado === "em_parte" || d.estado === "cortada";
    card.msg.textContent = d.estado === "feito" ? "Kit mandado ao jogo: o jogo aceitou " + d.enviados + " comando(s) (só entra o que estava faltando)."
      : d.estado === "vazio" ? "Nada para dar: o kit deste modo está vazio ou com tudo desligado."
      : d.estado === "em_parte" ? "Só parte do kit saiu: o jogo aceitou " + d.enviados + " comando(s), e depois " +
        String(d.erro || "não aceitou o resto") + "."
      // A cut reply: the game took the line and may have given it, so never "did not go out".
      : d.estado === "cortada" ? (d.enviados ? "O jogo aceitou " + d.enviados + " comando(s) do kit, e o resto pode ter saído: "
                                             : "O kit pode ter saído: ") + String(d.erro || "a resposta do jogo veio cortada") + "."
      : "O kit não saiu: " + String(d.erro || "o jogo não aceitou") + ".";
    card.msg.classList.toggle("ruim", ruim);
  }
  M.aoEstado((e) => {
    ultimo = e;
    if (!e) return;
    mostrarDar(e.dar);
    if (!escolhido && document.activeElement !== modo.caixa) modo.caixa.value = e.modo;
    doEstado(false);
  });
})();
