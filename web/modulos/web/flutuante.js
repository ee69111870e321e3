// Tab Chat: the floating chat above the game: open, close, put back in place, and its look.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;
  const { el } = P;
  const M = P.modulo("flutuante");
  const card = P.bloco("chat", "cartao-flutuante", "Chat flutuante");
  const situacao = el("p", { id: "flutuante-situacao", class: "dica" });
  const fixado = P.interruptor("flutuante-fixado", "Sempre por cima do jogo", (v, c) => mudar({ fixado: v }, c));
  const vidro = P.interruptor("flutuante-vidro-real", "Janela de vidro do programa", (v, c) => mudar({ vidro_real: v }, c));
  const fonte = P.numero("flutuante-fonte", "Tamanho das letras", 10, 40);
  fonte.caixa.addEventListener("change", () => mudar({ fonte: Number(fonte.caixa.value) }, fonte.caixa));
  card.corpo.append(situacao, fixado.rotulo, vidro.rotulo, fonte.rotulo);
  const FALHAS = { sem_navegador: "Não achei o Edge nem o Chrome neste PC.", nao_abriu: "Não consegui abrir a janela." };
  async function mudar(campos, controle) {
    const r = await M.post("config", Object.assign({ origem: "painel" }, campos), controle);
    if (r.ok) card.msg.textContent = "Ajuste salvo.";
  }
  const abrir = el("button", { type: "button", id: "flutuante-abrir", text: "Abrir", onclick: async () => {
    const r = await M.post("abrir", {}, abrir);
    if (r.ok) card.msg.textContent = r.ja ? "O chat flutuante já está aberto." : r.teste ? "Modo de teste: nenhuma janela abre." : "Abrindo o chat flutuante…";
    else card.msg.textContent = FALHAS[r.erro] || String(r.erro || "");
  } });
  card.botoes.append(abrir);
  M.botao(card, "flutuante-fechar", "Fechar", "fechar", {}, "Chat flutuante fechado.");
  M.botao(card, "flutuante-restaurar", "Voltar ao lugar", "restaurar", {}, "Posição e tamanho de volta ao padrão.");
  M.aoEstado((e) => {
    card.raiz.hidden = !e;
    if (!e) return;
    const c = e.cfg || {};
    P.preencher(fixado.caixa, !!c.fixado);
    P.preencher(vidro.caixa, !!c.vidro_real);
    P.preencher(fonte.caixa, c.fonte);
    let t = e.aberto ? "Aberto." : "Fechado.";
    if (e.windows) t += " " + String(e.atalho || "Ctrl+Alt+C") + " trava ou destrava a janela.";
    if (!e.pode) t += " Precisa do Edge ou do Chrome.";
    if (e.falha && !e.aberto) t += " Última falha: " + (FALHAS[e.falha] || String(e.falha));
    situacao.textContent = t;
  });
})();
