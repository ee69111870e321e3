// Tab Conexão: where the program finds TikFinity and the game: TikFinity's address, the game mod's
// API address and its key, and the game's folder (the console word "mclog"), without editing
// config.json.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;  // these settings are the PC's
  const { el } = P;
  const card = P.bloco("conexao", "cartao-enderecos", "Endereços do TikFinity e do jogo");
  card.raiz.style.order = 1;
  const campo = (id, rotulo, tipo, dica) => {
    const caixa = el("input", { type: tipo, id: id, maxlength: 200, autocomplete: "off", spellcheck: "false", placeholder: dica });
    return { rotulo: el("label", { class: "campo", for: id }, el("span", { text: rotulo }), caixa), caixa };
  };
  const tf = campo("con-tikfinity", "Endereço do TikFinity", "text", "ws://127.0.0.1:21213/");
  const mc = campo("con-jogo", "Endereço da API do jogo", "text", "http://127.0.0.1:4567");
  const chave = campo("con-chave", "Chave da API do jogo", "password", "deixe em branco para manter");
  const chaveInfo = el("p", { id: "con-chave-info", class: "dica" });
  const pasta = campo("con-pasta", "Pasta do jogo (.minecraft)", "text", "C:\\Users\\você\\AppData\\Roaming\\.minecraft");
  card.corpo.append(el("div", { class: "campos" }, tf.rotulo, mc.rotulo, chave.rotulo), chaveInfo,
    el("p", { class: "dica", text: "O endereço novo do TikFinity vale na próxima conexão (clique em INICIAR de novo se já estiver rodando)." }),
    el("div", { class: "campos" }, pasta.rotulo));

  function desenhar(r) {
    if (!r || r.ok !== true) return;
    P.preencher(tf.caixa, r.tikfinity_ws);
    P.preencher(mc.caixa, r.minecraft_api);
    chaveInfo.textContent = r.tem_chave ? "Há uma chave guardada." : "Nenhuma chave guardada.";
    bApagar.hidden = !r.tem_chave;
  }
  const bSalvar = el("button", { type: "button", id: "con-salvar", class: "verde", text: "Salvar endereços", onclick: async () => {
    const corpo = { tikfinity_ws: tf.caixa.value.trim(), minecraft_api: mc.caixa.value.trim() };
    if (chave.caixa.value.trim()) corpo.minecraft_api_key = chave.caixa.value.trim();
    const r = await P.post("/api/conexao", corpo, bSalvar);
    if (r.ok) { chave.caixa.value = ""; desenhar(r); card.msg.textContent = "Endereços salvos."; }
  } });
  const bApagar = el("button", { type: "button", id: "con-apagar-chave", class: "discreto", text: "Apagar a chave", hidden: true,
                                 onclick: async () => {
    const r = await P.post("/api/conexao", { apagar_chave: true }, bApagar);
    if (r.ok) { desenhar(r); card.msg.textContent = "Chave apagada."; }
  } });
  const bPasta = el("button", { type: "button", id: "con-pasta-usar", text: "Usar esta pasta do jogo", onclick: () => {
    const p = pasta.caixa.value.trim();
    if (!p) { card.msg.textContent = "Escreva a pasta do jogo primeiro."; card.msg.classList.add("ruim"); return; }
    P.comando("mclog " + p, bPasta);
  } });
  card.botoes.append(bSalvar, bApagar, bPasta);
  P.aoMostrar("conexao", async () => desenhar(await P.post("/api/conexao", {})));
})();
