// Tab Ações: the actions file, one action at a time: the list of the edition chosen (Java or
// Bedrock), an editor for names, coins, queue hold, repeat and command lines, removal, and the
// one-step undo. Every change goes through the program, which keeps a dated copy first.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;  // the phone server refuses the editor's routes
  const { el, limpar } = P;
  const card = P.bloco("acoes", "cartao-editor-acoes", "Editor de ações");
  card.raiz.classList.add("largo");
  const edicao = P.escolha("editor-edicao", "Lista do", [["", "Minecraft em uso"], ["java", "Minecraft Java"], ["bedrock", "Minecraft Bedrock"]]);
  const ul = el("ul", { id: "editor-acoes", class: "lista-itens" });
  card.corpo.append(edicao.rotulo, ul);

  const form = el("div", { id: "editor-form", hidden: true });
  const nomes = el("input", { type: "text", id: "editor-nomes", maxlength: 300, autocomplete: "off", placeholder: "Rosa | Rose",
                              "aria-label": "Nomes (presentes) separados por |" });
  const moedas = P.numero("editor-moedas", "Moedas (0 = qualquer)", 0, 1000000);
  const segurar = P.numero("editor-segurar", "Segurar a fila (s)", 0, 600);
  const repetir = P.interruptor("editor-repetir", "Repetir por presente do combo", () => {});
  const linhas = el("textarea", { id: "editor-linhas", rows: 8, spellcheck: "false", placeholder: "Um comando do jogo por linha",
                                  "aria-label": "Comandos da ação" });
  const salvar = el("button", { type: "button", id: "editor-salvar", class: "verde", text: "Salvar ação" });
  const cancelar = el("button", { type: "button", class: "discreto", text: "Cancelar", onclick: () => { form.hidden = true; } });
  // What the program puts in place of each marker when the action runs; any other {…} would reach
  // the game as typed.
  const MARCADORES = [["{jogador}", "o seu nick do Minecraft"], ["{nickname}", "o nome de quem mandou"], ["{username}", "o @ de quem mandou"],
                      ["{presente}", "o nome do presente"], ["{quantidade}", "quantos vieram no combo"], ["{moedas}", "as moedas"],
                      ["{sorteado}", "o que foi sorteado"], ["{id}", "o número do evento"]];
  const CONHECIDOS = new Set(MARCADORES.map(([m]) => m));
  const marcadores = el("div", { id: "editor-marcadores", class: "linha" }, el("span", { class: "dica", text: "Marcadores:" }),
    ...MARCADORES.map(([m, d]) => el("button", { type: "button", class: "mini", title: d, text: m, onclick: () => inserir(m) })));
  // The pickers: a mob, item or block of the game by its name, put in as its id.
  const seletores = el("div", { id: "editor-catalogo", class: "campos" });
  const listas = {};
  for (const [tipo, rotulo] of [["mobs", "Mob"], ["itens", "Item"], ["blocos", "Bloco"]]) {
    const dl = el("datalist", { id: "editor-lista-" + tipo });
    const caixa = el("input", { type: "text", id: "editor-" + tipo, list: "editor-lista-" + tipo, autocomplete: "off", placeholder: "nome em português",
                                "aria-label": rotulo });
    const bPor = el("button", { type: "button", class: "mini", id: "editor-por-" + tipo, text: "Inserir", onclick: () => {
      const id = (listas[tipo] || new Map()).get(caixa.value.trim().toLowerCase());
      if (!id) { card.msg.textContent = rotulo + " não encontrado: escolha um nome da lista."; card.msg.classList.add("ruim"); return; }
      inserir("minecraft:" + id);
      caixa.value = "";
    } });
    seletores.appendChild(el("label", { class: "campo", for: "editor-" + tipo }, el("span", { text: rotulo }), el("div", { class: "linha" }, caixa, bPor), dl));
  }
  let catalogoLido = false;
  async function lerCatalogo() {
    if (catalogoLido) return;
    const r = await P.obter("/api/acoes/catalogo");
    if (!r) return;
    catalogoLido = true;
    for (const tipo of ["mobs", "itens", "blocos"]) {
      const dl = document.getElementById("editor-lista-" + tipo);
      const mapa = new Map();
      // Each entry is [id, Portuguese, English, Spanish]: the Portuguese and the Spanish names are
      // both offered (the game's own, where its language files were found).
      for (const e of Array.isArray(r[tipo]) ? r[tipo] : []) {
        if (!Array.isArray(e) || !e[0]) continue;
        // A name that is only the id with spaces (no language file had it) is offered once.
        const doId = String(e[0]).replace(/_/g, " ");
        for (const n of [e[1] || e[0], e[3] === doId ? null : e[3]]) {
          if (!n) continue;
          const nome = String(n);
          if (mapa.has(nome.toLowerCase())) continue;
          dl.appendChild(el("option", { value: nome, label: String(e[0]) }));
          mapa.set(nome.toLowerCase(), String(e[0]));
        }
        mapa.set(String(e[0]).toLowerCase(), String(e[0]));
      }
      listas[tipo] = mapa;
    }
  }
  function inserir(t) {
    const i = linhas.selectionStart === undefined ? linhas.value.length : linhas.selectionStart;
    linhas.value = linhas.value.slice(0, i) + t + linhas.value.slice(linhas.selectionEnd === undefined ? i : linhas.selectionEnd);
    linhas.focus();
    linhas.selectionStart = linhas.selectionEnd = i + t.length;
  }
  form.append(el("h3", { id: "editor-titulo", text: "Nova ação" }),
    el("label", { class: "campo", for: "editor-nomes" }, el("span", { text: "Nomes (o presente, e outros nomes separados por |)" }), nomes),
    el("div", { class: "campos" }, moedas.rotulo, segurar.rotulo), repetir.rotulo, linhas, marcadores, seletores,
    el("div", { class: "linha" }, salvar, cancelar));
  card.corpo.appendChild(form);
  let editando = null;

  const rota = (r) => r + (edicao.caixa.value ? "?ed=" + edicao.caixa.value : "");
  async function ler() {
    const r = await P.obter(rota("/api/acoes/editor"));
    if (!r) return;
    limpar(ul);
    if (r.ok === false) { ul.appendChild(el("li", { class: "erro", text: String(r.erro || "") })); return; }
    if (!(r.acoes || []).length) ul.appendChild(el("li", { class: "dica", text: "O arquivo de ações não tem ações." }));
    for (const a of r.acoes || []) {
      const extra = [a.moedas ? a.moedas + " moedas" : "", (a.linhas || []).length + " linha(s)", a.segurar ? "segura a fila " + a.segurar + " s" : "",
                     a.repetir ? "repete" : ""].filter(Boolean).join(" · ");
      ul.appendChild(el("li", { dataset: { ordem: String(a.ordem) } },
        el("span", { class: "nome" }, el("strong", { text: (a.nomes || []).join(" | ") || String(a.cab) }), " ",
           el("span", { class: "dica", text: extra + (a.descricao ? " — " + a.descricao : "") })),
        el("button", { type: "button", class: "mini", text: "Editar", onclick: () => editar(a) }),
        el("button", { type: "button", class: "mini", text: "Remover", onclick: async (ev) => {
          if (!window.confirm("Remover a ação " + ((a.nomes || [])[0] || a.cab) + "? (dá para desfazer)")) return;
          const res = await P.post(rota("/api/acoes/remover"), { cab_original: a.cab, ordem: a.ordem }, ev.target);
          if (res.ok) { card.msg.textContent = "Ação removida."; ler(); }
        } })));
    }
  }
  function editar(a) {
    editando = a;
    document.getElementById("editor-titulo").textContent = a ? "Editar " + ((a.nomes || [])[0] || a.cab) : "Nova ação";
    nomes.value = a ? (a.nomes || []).join(" | ") : "";
    moedas.caixa.value = a ? a.moedas || 0 : 0;
    segurar.caixa.value = a ? a.segurar || 0 : 0;
    repetir.caixa.checked = a ? !!a.repetir : false;
    linhas.value = a ? (a.linhas || []).join("\n") : "";
    form.hidden = false;
    nomes.focus();
    lerCatalogo();
  }
  // A line whose command word a viewer's text would fill: the first word, the word after "run" in an
  // execute chain, or one after a word filled from outside there (it may read "run"). The program
  // refuses such a line on every road; here it is said as the line is written, before it is sent.
  const DE_FORA = /\{(nickname|username|presente)\}/g;
  const OUTROS = /\{(id|quantidade|moedas|sorteado|jogador)\}|PLAYERNAME/g;
  function marcadorNoComando(linha) {
    let l = linha.trim();
    if (l.startsWith("!chunk ")) l = l.slice(7); else if (l.startsWith("!")) l = l.slice(1);
    const achados = l.match(DE_FORA) || [];
    l = l.replace(DE_FORA, "\u0001").replace(OUTROS, "\u0002");
    let n = 0, execute = false, podeSerRun = false, mensagem = false;
    let pilha = 0, aspas = "", palavra = "", deFora = -1, k = 0, vazia = true;
    const fim = () => {
      if (vazia) return null;
      const w = palavra.toLowerCase().replace(/^\/+/, "").replace(/^minecraft:/, "");
      if (deFora >= 0 && (n === 0 || (execute && podeSerRun))) return achados[deFora] || "{nickname}";
      if (n === 0) { execute = w === "execute"; mensagem = ["say", "me", "teammsg", "tm"].includes(w); }
      else if (execute && w === "run") n = -1;
      n++;
      podeSerRun = execute && deFora >= 0;
      palavra = ""; deFora = -1; vazia = true;
      return null;
    };
    for (const c of l) {
      if (c === "\u0001") k++;
      if (mensagem) break;
      if (aspas) { if (c === aspas) aspas = ""; continue; }
      if (pilha > 0) {
        if (c === '"' || c === "'") aspas = c; else if (c === "{" || c === "[") pilha++; else if (c === "}" || c === "]") pilha--;
        continue;
      }
      if (c === " " || c === "\t") { const r = fim(); if (r) return r; continue; }
      if (c === "\u0001" && deFora < 0) deFora = k - 1;
      if (c === "{" || c === "[") pilha++;
      else if ((c === '"' || c === "'") && vazia && n > 0) aspas = c;
      palavra += c;
      vazia = false;
    }
    return mensagem ? null : fim();
  }
  let avisoMarcador = "";
  salvar.addEventListener("click", async () => {
    for (const linha of linhas.value.split("\n")) {
      const t = linha.trim();
      const m = t && !t.startsWith("#") ? marcadorNoComando(t) : null;
      if (!m) continue;
      card.msg.textContent = "A linha \"" + (t.length > 80 ? t.slice(0, 80) + "…" : t) + "\" deixa " + m +
        " (o que quem manda escreveu) no lugar do comando do jogo: um espectador chamado \"op\" viraria operador. " +
        "Escreva o comando na linha, antes do marcador (por exemplo: say obrigado " + m + ").";
      card.msg.classList.add("ruim");
      return;
    }
    // A marker the program does not know is sent to the game literally: warn once, save on the second click.
    const estranhos = Array.from(new Set((linhas.value.match(/\{[^{}\s]{1,30}\}/g) || []).filter((m) => !CONHECIDOS.has(m))));
    if (estranhos.length && avisoMarcador !== linhas.value) {
      avisoMarcador = linhas.value;
      card.msg.textContent = "O programa não conhece " + estranhos.join(", ") + ": isso iria para o jogo assim mesmo. " +
        "Use um dos marcadores acima (o seu nick é {jogador}), ou clique em Salvar de novo para manter.";
      card.msg.classList.add("ruim");
      return;
    }
    avisoMarcador = "";
    const corpo = { nomes: nomes.value.split("|").map((n) => n.trim()).filter(Boolean), moedas: Number(moedas.caixa.value || 0),
                    segurar: Number(segurar.caixa.value || 0), repetir: repetir.caixa.checked, linhas: linhas.value.split("\n") };
    if (editando) { corpo.cab_original = editando.cab; corpo.ordem = editando.ordem; }
    const r = await P.post(rota("/api/acoes/salvar"), corpo, salvar);
    if (r.ok) { form.hidden = true; card.msg.textContent = "Ação salva (uma cópia do arquivo antigo ficou guardada)."; ler(); }
  });
  card.botoes.append(
    el("button", { type: "button", id: "editor-nova", text: "Nova ação", onclick: () => editar(null) }),
    el("button", { type: "button", id: "editor-desfazer", class: "discreto", text: "Desfazer a última mudança", onclick: async (ev) => {
      const r = await P.post(rota("/api/acoes/desfazer"), {}, ev.target);
      if (r.ok) { card.msg.textContent = "Última mudança desfeita."; ler(); }
    } }),
    el("button", { type: "button", id: "editor-presentes", class: "discreto", text: "Atualizar a lista de presentes", onclick: async (ev) => {
      // The card follows the list's own count of ended downloads until this one has ended: a
      // failure in the same words as the last one is an outcome too.
      const antes = await P.obter("/api/presentes");
      const r = await P.post("/api/presentes/atualizar", {}, ev.target);
      if (!r.ok) return;
      card.msg.textContent = "Baixando a lista de presentes do TikTok…";
      card.msg.classList.remove("ruim");
      for (let i = 0; i < 30; i++) {
        await new Promise((ok) => setTimeout(ok, 1000));
        const c = await P.obter("/api/presentes");
        if (!c || (antes && c.tentativas === antes.tentativas)) continue;
        const ruim = c.ultima_ok === false || /erro|falh/i.test(String(c.estado));
        card.msg.textContent = (ruim ? "A lista de presentes não foi baixada: " : "Lista de presentes: ") + String(c.msg || c.estado) +
          (ruim ? "" : " (" + Number(c.n || 0) + " presentes).");
        card.msg.classList.toggle("ruim", ruim);
        return;
      }
      card.msg.textContent = "A lista de presentes ainda não mudou: o TikTok não respondeu a tempo. Tente de novo mais tarde.";
    } }));
  edicao.caixa.addEventListener("change", ler);
  P.aoMostrar("acoes", ler);
})();
