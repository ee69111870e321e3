// Tab Conexão: which Minecraft the streamer plays and, for Bedrock, the bridge: the /connect line
// to type in the game, the devices waiting for approval, the add-on, the test and the new code.
// On a Java set-up the card only offers the choice.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar, preencher } = P;
  const M = P.modulo("bedrock");
  const card = P.bloco("conexao", "cartao-bedrock", "Minecraft");
  card.raiz.style.order = 4;
  const edicao = P.escolha("bedrock-edicao", "Qual Minecraft você usa", [["java", "Minecraft Java (PC)"], ["bedrock", "Minecraft Bedrock (PC ou celular)"]]);
  edicao.caixa.addEventListener("change", async () => {
    const r = await M.post("edicao", { ed: edicao.caixa.value }, edicao.rotulo);
    if (r.ok) card.msg.textContent = r.edicao === "bedrock"
      ? "Bedrock escolhido: a porta do Bedrock abre agora."
      : "Java escolhido: a porta do Bedrock fechou.";
  });
  const situacao = el("p", { id: "bedrock-situacao" });
  const linhas = el("div", { id: "bedrock-linhas" });
  const pendentes = el("ul", { id: "bedrock-pendentes", class: "agora" });
  const bedrock = el("div", { id: "bedrock-detalhes" }, situacao, linhas, pendentes);
  card.corpo.append(edicao.rotulo, bedrock);
  const botoes = [
    M.botao(card, "bedrock-testar", "Testar", "testar", {}, "Testando: olhe o chat do jogo."),
    M.botao(card, "bedrock-desconectar", "Desconectar", "desconectar", {}, "Desconectando…"),
    M.botao(card, "bedrock-novo-codigo", "Código novo", "novo_codigo", {}, "Código novo: os aparelhos aprovados foram esquecidos."),
    M.botao(card, "bedrock-instalar", "Instalar o complemento neste PC", "instalar_pc", {}, "O complemento foi salvo e aberto no Minecraft."),
  ];
  const baixar = el("button", { type: "button", id: "bedrock-pacote", class: "discreto", text: "Baixar o pacote (celular)", onclick: async () => {
    const r = await M.obter("pacote");
    if (!r || !r.ok) return;
    const bytes = Uint8Array.from(atob(String(r.b64)), (c) => c.charCodeAt(0));
    const a = el("a", { href: URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" })), download: String(r.nome) });
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  } });
  card.botoes.appendChild(baixar);

  M.aoEstado((e) => {
    if (!e) { situacao.textContent = "O módulo do Bedrock não está rodando."; bedrock.hidden = false; return; }
    preencher(edicao.caixa, e.edicao);
    const noBedrock = e.edicao === "bedrock" || e.ligado;
    bedrock.hidden = !noBedrock;
    for (const b of botoes.concat([baixar])) b.hidden = !noBedrock;
    if (!noBedrock) return;
    situacao.textContent = !e.ligado ? "Porta do Bedrock fechada" + (e.erro ? ": " + e.erro : ".")
      : e.conectado && e.sem_resposta_s > 0 ? "Bedrock conectado (" + (e.origem === "pc" ? "este PC" : "celular " + e.ip) + "), mas o jogo não responde há " + e.sem_resposta_s + " s (travou?)"
      : e.conectado ? "Bedrock conectado (" + (e.origem === "pc" ? "este PC" : "celular " + e.ip) + ")" + (e.addon ? " · complemento " + e.addon : " · o complemento não respondeu")
      : "Esperando o Minecraft Bedrock na porta " + e.porta + ".";
    limpar(linhas);
    if (e.ligado) {
      linhas.append(el("p", { class: "dica", text: "No chat do jogo, digite:" }),
        el("p", {}, el("strong", { text: "Celular: " }), el("code", { id: "bedrock-linha-celular", text: String(e.linha_celular) })),
        el("p", {}, el("strong", { text: "Neste PC: " }), el("code", { id: "bedrock-linha-pc", text: String(e.linha_pc) })));
    }
    const t = e.teste || {};
    if (t.quando) linhas.appendChild(el("p", { class: "dica", text: "Último teste: " + (t.ok === true ? "o complemento respondeu" : t.ok === false ? "o complemento não respondeu" : "testando…") }));
    limpar(pendentes);
    for (const p of e.pendentes || []) {
      const ip = typeof p === "string" ? p : String(p.ip || "");
      pendentes.appendChild(el("li", {}, "Aparelho " + ip + " quer se conectar ",
        el("button", { type: "button", class: "mini", text: "Permitir", onclick: (ev) => M.post("permitir", { ip: ip }, ev.target) }),
        el("button", { type: "button", class: "mini", text: "Recusar", onclick: (ev) => M.post("recusar", { ip: ip }, ev.target) })));
    }
  });
})();
