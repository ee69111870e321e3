// The update card of the PC panel, at the top of the Painel tab: the version button (with the
// release notes), what the update process is doing, the countdown band of a mandatory update
// (Atualizar agora, Depois), the notice after an update (news seen) and the install from a
// package file. Everything the program sends goes in as text only.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;
  const el = P.el;
  const ROTA = "/api/modulos/atualizacao/";
  // The panel takes bodies of up to 48,000,000 bytes; base64 makes a file 4/3 larger.
  const MAX_ARQUIVO = 35000000;
  const T = {
    titulo: "Versão e atualizações",
    versao: (v) => "Versão " + v,
    novidades: "Novidades",
    sem_novidades: "Ainda não há novidades registradas.",
    procurar: "Procurar atualização",
    agora: "Atualizar agora",
    depois: "Depois",
    desfazer: "Desfazer a última atualização",
    confirmar_desfazer: "Voltar para a versão de antes da última atualização? O programa reinicia.",
    estados: {
      ocioso: "",
      verificando: "Procurando atualização...",
      disponivel: "Tem uma versão nova.",
      em_dia: "Você está na versão mais nova.",
      sem_servidor: "Esta cópia do programa não tem serviço de atualização: as versões novas não chegam por aqui.",
      erro: "A última atualização não deu certo.",
      aplicando: "Instalando a atualização...",
      reiniciando: "Atualização feita: o programa está reiniciando.",
    },
    nova: (n) => "Versão " + n + " disponível (obrigatória).",
    contagem: (n, s) => "O programa vai atualizar para a versão " + n + " e reiniciar em " + s + " s.",
    adiado: (m) => "Atualização adiada: volta em " + m + " min.",
    ao_vivo: "Você está ao vivo: a atualização espera a live acabar (ou clique em Atualizar agora).",
    limite: "Você já adiou esta versão uma vez; ela entra quando o tempo acabar.",
    recem: (de, para) => "O programa foi atualizado da versão " + de + " para a " + para + ".",
    vistas: "Já vi as novidades",
    arquivo: "Instalar de um arquivo",
    arquivo_dica: "Um pacote de atualização do Vantiro (.zip), de até 35 MB.",
    arquivo_botao: "Instalar este arquivo",
    arquivo_nenhum: "Escolha o arquivo primeiro.",
    arquivo_grande: "Esse arquivo passa de 35 MB: o painel não consegue enviar.",
    arquivo_lendo: "Lendo o arquivo...",
    arquivo_enviado: "Instalando o arquivo... acompanhe aqui.",
    arquivo_ao_vivo: "Você está ao vivo: o programa reinicia depois de atualizar. Instalar mesmo assim?",
    arquivo_falhou: (e) => "O arquivo não foi instalado: " + e,
  };

  function txt(x) { return x === null || x === undefined ? "" : String(x); }
  function num(x) { return typeof x === "number" && isFinite(x) ? x : 0; }
  function lista(x) { return Array.isArray(x) ? x : []; }

  const botaoVersao = el("button", { type: "button", id: "atualizacao-versao", class: "mini", "aria-expanded": "false" });
  const situacao = el("p", { id: "atualizacao-situacao", class: "dica" });
  const erro = el("p", { id: "atualizacao-erro", class: "dica ruim", hidden: true });
  const pausa = el("p", { id: "atualizacao-pausa", class: "dica", hidden: true });
  const novidadesNova = el("ul", { id: "atualizacao-novidades-nova", class: "dica" });

  const faixaTexto = el("strong", { id: "atualizacao-faixa-texto" });
  const bAgora = el("button", { type: "button", id: "atualizacao-agora", text: T.agora });
  const bDepois = el("button", { type: "button", id: "atualizacao-depois", text: T.depois });
  const faixa = el("div", { id: "atualizacao-faixa", class: "linha aviso", hidden: true }, faixaTexto, bAgora, bDepois);

  const recemTexto = el("span", { id: "atualizacao-recem-texto" });
  const bVistas = el("button", { type: "button", id: "atualizacao-vistas", class: "mini", text: T.vistas });
  const recem = el("div", { id: "atualizacao-recem", class: "linha aviso", hidden: true }, recemTexto, bVistas);

  const notas = el("div", { id: "atualizacao-notas", hidden: true });

  const bProcurar = el("button", { type: "button", id: "atualizacao-procurar", class: "mini", text: T.procurar });
  const bDesfazer = el("button", { type: "button", id: "atualizacao-desfazer", class: "mini", text: T.desfazer });

  const escolha = el("input", { type: "file", id: "atualizacao-arquivo", accept: ".zip,application/zip" });
  const bArquivo = el("button", { type: "button", id: "atualizacao-instalar-arquivo", class: "mini", text: T.arquivo_botao });
  const msgArquivo = el("p", { id: "atualizacao-arquivo-msg", class: "dica" });
  const arquivo = el("details", { id: "atualizacao-arquivo-caixa" }, el("summary", { text: T.arquivo }),
    el("p", { class: "dica", text: T.arquivo_dica }), el("div", { class: "linha" }, escolha, bArquivo), msgArquivo);

  const cartao = P.cartao("painel", "cartao-atualizacao", T.titulo,
    el("div", { class: "linha" }, botaoVersao, bProcurar, bDesfazer), situacao, novidadesNova, erro, pausa, faixa, recem,
    notas, arquivo);
  // The band and the notice belong where the streamer looks first.
  if (cartao.parentNode) cartao.parentNode.insertBefore(cartao, cartao.parentNode.firstChild);

  function desenharNotas(r) {
    while (notas.firstChild) notas.removeChild(notas.firstChild);
    const entradas = lista(r && r.lista);
    notas.appendChild(el("h3", { text: T.novidades }));
    if (!entradas.length) notas.appendChild(el("p", { class: "dica", text: T.sem_novidades }));
    for (const e0 of entradas) {
      const e = e0 && typeof e0 === "object" ? e0 : {};
      let cab = "Versão " + txt(e.versao);
      if (txt(e.data)) cab += " (" + txt(e.data) + ")";
      if (txt(e.titulo)) cab += " - " + txt(e.titulo);
      const bloco = el("div", { class: "atualizacao-entrada" }, el("strong", { text: cab }));
      if (txt(e.intro)) bloco.appendChild(el("p", { class: "dica", text: txt(e.intro) }));
      const itens = el("ul");
      for (const i of lista(e.itens)) itens.appendChild(el("li", { text: txt(i) }));
      for (const s0 of lista(e.secoes)) {
        const s = s0 && typeof s0 === "object" ? s0 : {};
        itens.appendChild(el("li", null, el("em", { text: txt(s.titulo) || txt(s.tipo) })));
        for (const i0 of lista(s.itens)) {
          const i = i0 && typeof i0 === "object" ? i0 : {};
          itens.appendChild(el("li", { text: txt(i.t) + (txt(i.d) ? ": " + txt(i.d) : "") }));
        }
      }
      bloco.appendChild(itens);
      notas.appendChild(bloco);
    }
  }

  botaoVersao.addEventListener("click", async () => {
    if (!notas.hidden) {
      notas.hidden = true;
      botaoVersao.setAttribute("aria-expanded", "false");
      return;
    }
    desenharNotas(await P.obter(ROTA + "novidades"));
    notas.hidden = false;
    botaoVersao.setAttribute("aria-expanded", "true");
  });
  bProcurar.addEventListener("click", () => P.comando("atualizar verificar", bProcurar));
  bDesfazer.addEventListener("click", () => {
    if (window.confirm(T.confirmar_desfazer)) P.comando("desfazer atualizacao", bDesfazer);
  });
  bAgora.addEventListener("click", () => P.post(ROTA + "agora", {}, bAgora));
  bDepois.addEventListener("click", async () => {
    const r = await P.post(ROTA + "depois", {}, bDepois);
    if (r && r.ok === false && r.limite) P.avisar(T.limite, true);
  });
  bVistas.addEventListener("click", () => P.post(ROTA + "vistas", {}, bVistas));

  function base64DoArquivo(f) {
    return new Promise((ok, falha) => {
      const leitor = new FileReader();
      leitor.onload = () => {
        const url = txt(leitor.result);
        ok(url.slice(url.indexOf(",") + 1));
      };
      leitor.onerror = () => falha(leitor.error);
      leitor.readAsDataURL(f);
    });
  }
  // After a file was sent, its end shows in the state: back to idle with the reason, or restarting.
  let esperandoArquivo = false;
  bArquivo.addEventListener("click", async () => {
    const f = escolha.files && escolha.files[0];
    if (!f) { msgArquivo.textContent = T.arquivo_nenhum; return; }
    if (f.size > MAX_ARQUIVO) { msgArquivo.textContent = T.arquivo_grande; return; }
    msgArquivo.textContent = T.arquivo_lendo;
    bArquivo.disabled = true;
    try {
      const dados = await base64DoArquivo(f);
      let r = await P.post(ROTA + "arquivo", { dados: dados }, bArquivo);
      if (r && r.ok === false && r.ao_vivo && window.confirm(T.arquivo_ao_vivo))
        r = await P.post(ROTA + "arquivo", { dados: dados, forcar: true }, bArquivo);
      msgArquivo.textContent = r && r.ok ? T.arquivo_enviado : T.arquivo_falhou(txt(r && r.erro));
      esperandoArquivo = !!(r && r.ok);
    } catch (e) {
      msgArquivo.textContent = T.arquivo_falhou(txt(e && e.message));
    } finally {
      bArquivo.disabled = false;
    }
  });
  P.aoEstado((f) => {
    const m = f && f.modulos && f.modulos.dados && f.modulos.dados.atualizacao;
    cartao.hidden = !m;
    if (!m) return;
    const estado = txt(m.estado);
    botaoVersao.textContent = T.versao(txt(m.versao));
    let texto = T.estados[estado] !== undefined ? T.estados[estado] : estado;
    if (estado === "disponivel" && txt(m.nova)) texto = T.nova(txt(m.nova));
    if (estado === "disponivel" && m.ao_vivo && !num(m.contagem)) texto += " " + T.ao_vivo;
    situacao.textContent = texto;
    while (novidadesNova.firstChild) novidadesNova.removeChild(novidadesNova.firstChild);
    if (estado === "disponivel") for (const n of lista(m.novidades)) novidadesNova.appendChild(el("li", { text: txt(n) }));
    erro.hidden = !txt(m.erro) || (estado !== "erro" && estado !== "ocioso");
    erro.textContent = txt(m.erro);
    pausa.hidden = !txt(m.pausa);
    pausa.textContent = txt(m.pausa);
    const contagem = num(m.contagem), adiado = num(m.adiado);
    faixa.hidden = !(contagem > 0 || adiado > 0);
    faixaTexto.textContent = contagem > 0 ? T.contagem(txt(m.nova), contagem) : T.adiado(Math.ceil(adiado / 60));
    bAgora.disabled = estado !== "disponivel";
    bDepois.hidden = !(contagem > 0);
    bDepois.disabled = !m.pode_adiar;
    const r = m.recem && typeof m.recem === "object" ? m.recem : null;
    recem.hidden = !r;
    if (r) recemTexto.textContent = T.recem(txt(r.de), txt(r.para));
    cartao.classList.toggle("destaque", !faixa.hidden || !!r);
    bProcurar.disabled = estado === "aplicando" || estado === "reiniciando";
    // Only an update to this version, not undone, can be undone.
    bDesfazer.hidden = !m.pode_desfazer;
    bDesfazer.disabled = bProcurar.disabled;
    // A snapshot made before the file arrived still shows the idle state without a reason.
    if (esperandoArquivo && (estado === "reiniciando" || (estado !== "aplicando" && txt(m.erro)))) {
      esperandoArquivo = false;
      msgArquivo.textContent = estado === "reiniciando" ? T.estados.reiniciando : T.arquivo_falhou(txt(m.erro));
    }
  });
})();
