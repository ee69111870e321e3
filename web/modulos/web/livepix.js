// The LivePix card of the Ajustes tab (PC only): the link's state, switching it on, the API
// application's credentials (the secret is only ever typed here, never shown back), the voice
// alert's link, the donation rules and the LivePix log. Everything goes through POST /api/livepix.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;
  const el = P.el;

  const T = {
    titulo: "LivePix",
    ligado: "Ler as doações do LivePix",
    estados: { desligado: "Desligado", conectando: "Conectando…", ok: "Conectado", erro: "Erro" },
    client_id: "Client ID",
    client_secret: "Client Secret",
    segredo_guardado: "guardado no cofre (digite para trocar)",
    segredo_vazio: "cole aqui o Client Secret",
    escopo: "Permissões",
    intervalo: "Intervalo entre consultas (segundos)",
    voz: "Link do alerta com voz (widget do LivePix)",
    regras: "Regras das doações",
    regra_nome: "Nome",
    regra_valor: "Valor (R$)",
    modos: { igual: "exatamente", minimo: "a partir de" },
    regra_ativa: "ativa",
    regra_aviso: "avisar no jogo",
    regra_acao: "Ação",
    regra_nova: "Nova regra",
    remover: "remover",
    salvar: "Salvar",
    salvo: "LivePix salvo.",
    ligou: "Leitura das doações ligada: o estado acima diz quando conectar.",
    desligou: "Leitura das doações desligada.",
    tentando: "Tentando conectar de novo: o estado acima diz o resultado.",
    esquecido: "Credenciais apagadas do cofre.",
    tentar: "Tentar de novo",
    esquecer: "Esquecer credenciais",
    esquecer_certeza: "Clique de novo para apagar",
    voz_guardada: "guardado no cofre (cole outro para trocar, apague para tirar)",
    voz_invalida: "Esse link não é do widget do LivePix (https://widget.livepix.gg/...).",
    sem_registro: "Nada ainda.",
    cofre_arquivo: "O cofre está protegido só pelo arquivo de chave ao lado dele.",
  };

  const obj = (x) => (x && typeof x === "object" && !Array.isArray(x) ? x : {});
  const txt = (x) => (x === null || x === undefined ? "" : String(x));
  function hora(t) {
    const d = new Date(Number(t) * 1000);
    return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
  }

  let sujo = false;  // the streamer changed something the next snapshot must not overwrite
  let vozTocada = false;  // the stored link is never shown: it is sent only when typed (empty: removed)
  let acaoPadrao = "LivePix";
  const marcar = () => { sujo = true; };

  const estado = el("p", { id: "lp-estado", class: "selo", role: "status" });
  const ligado = el("input", { type: "checkbox", id: "lp-ligado" });
  // Every outcome goes in this card's own answer line, not only in the banner above the tabs.
  const noCartao = (controle, texto, ruim) => P.noCartao(controle, texto, ruim);
  ligado.addEventListener("change", async () => {
    const r = await P.post("/api/livepix", { ligado: ligado.checked }, ligado);
    if (r && r.ok !== false) noCartao(ligado, ligado.checked ? T.ligou : T.desligou, false);
  });
  const campo = (id, rotulo, props) => {
    const i = el("input", Object.assign({ id: id, autocomplete: "off", spellcheck: "false" }, props || {}));
    i.addEventListener("input", marcar);
    return { i: i, linha: el("label", { class: "linha", for: id }, el("span", { text: rotulo }), i) };
  };
  const cId = campo("lp-client-id", T.client_id, { type: "text", maxlength: 120 });
  const cSegredo = campo("lp-segredo", T.client_secret, { type: "password", maxlength: 200, autocomplete: "new-password" });
  const cEscopo = campo("lp-escopo", T.escopo, { type: "text", maxlength: 120 });
  const cIntervalo = campo("lp-intervalo", T.intervalo, { type: "number", min: 3, max: 120, step: "any" });
  const cVoz = campo("lp-voz", T.voz, { type: "url", maxlength: 400, placeholder: "https://widget.livepix.gg/..." });
  cVoz.i.addEventListener("input", () => { vozTocada = true; });
  const cofre = el("p", { id: "lp-cofre", class: "dica", hidden: true, text: T.cofre_arquivo });

  const regrasBox = el("div", { id: "lp-regras", class: "pilha" });
  function linhaRegra(r) {
    r = obj(r);
    const nome = el("input", { type: "text", class: "lp-regra-nome", maxlength: 60, "aria-label": T.regra_nome });
    nome.value = txt(r.nome);
    const valor = el("input", { type: "number", class: "lp-regra-valor", min: 0, step: "0.01", "aria-label": T.regra_valor });
    valor.value = Number.isFinite(Number(r.valor)) ? String(r.valor) : "0";
    const modo = el("select", { class: "lp-regra-modo", "aria-label": "modo" });
    for (const [k, v] of Object.entries(T.modos)) {
      const o = el("option", { value: k, text: v });
      if ((r.modo === "minimo" ? "minimo" : "igual") === k) o.selected = true;
      modo.appendChild(o);
    }
    const ativa = el("input", { type: "checkbox", class: "lp-regra-ativa" });
    ativa.checked = r.ativa !== false;
    const aviso = el("input", { type: "checkbox", class: "lp-regra-aviso" });
    aviso.checked = r.aviso !== false;
    const acao = el("input", { type: "text", class: "lp-regra-acao", maxlength: 80, placeholder: acaoPadrao, "aria-label": T.regra_acao });
    acao.value = txt(r.acao);
    // Each field under its own label, in a grid that keeps the name and the action readable.
    const campo = (rotulo, c) => el("label", { class: "campo" }, el("span", { text: rotulo }), c);
    const linha = el("div", { class: "campos lp-regra" }, campo("Quando o valor for", modo), campo(T.regra_valor, valor),
      campo(T.regra_nome, nome), campo(T.regra_acao, acao),
      el("div", { class: "linha" }, el("label", {}, ativa, el("span", { text: T.regra_ativa })),
         el("label", {}, aviso, el("span", { text: T.regra_aviso })),
         el("button", { type: "button", class: "discreto", text: T.remover, onclick: () => { linha.remove(); marcar(); } })));
    linha.addEventListener("input", marcar);
    linha.addEventListener("change", marcar);
    linha.lerRegra = () => ({ nome: nome.value.trim(), valor: Number(valor.value) || 0, modo: modo.value,
                              ativa: ativa.checked, aviso: aviso.checked, acao: acao.value.trim() });
    return linha;
  }
  const bNova = el("button", { type: "button", id: "lp-regra-nova", class: "discreto", text: T.regra_nova,
                               onclick: () => { regrasBox.appendChild(linhaRegra({ valor: 2, acao: acaoPadrao })); marcar(); } });

  const bSalvar = el("button", { type: "button", id: "lp-salvar", text: T.salvar, onclick: salvar });
  const bTentar = el("button", { type: "button", id: "lp-tentar", class: "discreto", text: T.tentar,
                                 onclick: async () => {
    const r = await P.post("/api/livepix", { ligado: true }, bTentar);
    if (r && r.ok !== false) noCartao(bTentar, T.tentando, false);
  } });
  let esquecerAte = 0;
  const bEsquecer = el("button", { type: "button", id: "lp-esquecer", class: "discreto", text: T.esquecer,
    onclick: async () => {
      if (Date.now() > esquecerAte) {
        esquecerAte = Date.now() + 5000;
        bEsquecer.textContent = T.esquecer_certeza;
        setTimeout(() => { bEsquecer.textContent = T.esquecer; }, 5000);
        return;
      }
      esquecerAte = 0;
      bEsquecer.textContent = T.esquecer;
      const r = await P.post("/api/livepix", { esquecer: true }, bEsquecer);
      if (r && r.ok !== false) noCartao(bEsquecer, T.esquecido, false);
    } });
  const logs = el("ul", { id: "lp-logs", class: "eventos" });

  async function salvar() {
    const corpo = {
      ligado: ligado.checked,
      client_id: cId.i.value.trim(),
      scope: cEscopo.i.value.trim(),
      regras: Array.from(regrasBox.querySelectorAll(".lp-regra")).map((l) => l.lerRegra()),
    };
    const intervalo = Number(cIntervalo.i.value);
    if (cIntervalo.i.value !== "" && Number.isFinite(intervalo)) corpo.intervalo_s = intervalo;
    if (vozTocada) corpo.voz_link = cVoz.i.value.trim();
    // The secret only when typed: an empty field keeps the one in the vault.
    if (cSegredo.i.value.trim()) corpo.client_secret = cSegredo.i.value.trim();
    const r = await P.post("/api/livepix", corpo, bSalvar);
    if (r && r.ok === false) {
      // The program's code for a refused link becomes its words, in the card and the banner.
      if (r.erro === "link_voz_invalido") {
        P.avisar(T.voz_invalida, true);
        noCartao(bSalvar, T.voz_invalida, true);
      }
      return;
    }
    cSegredo.i.value = "";
    cVoz.i.value = "";
    sujo = vozTocada = false;
    P.avisar(T.salvo);
    noCartao(bSalvar, T.salvo, false);
  }

  P.cartao("ajustes", "cartao-livepix", T.titulo,
    estado,
    el("label", { class: "interruptor", for: "lp-ligado" }, ligado, el("span", { text: T.ligado })),
    cId.linha, cSegredo.linha, cofre, cEscopo.linha, cIntervalo.linha, cVoz.linha,
    el("h3", { text: T.regras }), regrasBox, bNova,
    el("div", { class: "linha botoes" }, bSalvar, bTentar, bEsquecer),
    logs);

  const cartaoFocado = () => {
    const a = document.activeElement;
    return !!a && !!a.closest && !!a.closest("#cartao-livepix") && a.tagName !== "BUTTON";
  };

  P.aoEstado((f) => {
    const lp = obj(f.livepix);
    if (!Object.keys(lp).length) return;
    const e = txt(lp.estado) || "desligado";
    estado.textContent = T.titulo + ": " + (T.estados[e] || e) + (lp.msg && e !== "ok" ? " — " + txt(lp.msg) : "");
    estado.className = "selo lp-" + e;
    if (document.activeElement !== ligado) ligado.checked = !!lp.ligado;
    cSegredo.i.placeholder = lp.tem_segredo ? T.segredo_guardado : T.segredo_vazio;
    cofre.hidden = lp.cofre !== "arquivo";
    cVoz.i.placeholder = lp.voz ? T.voz_guardada : "https://widget.livepix.gg/...";
    acaoPadrao = txt(lp.acao_padrao) || "LivePix";
    if (!sujo && !cartaoFocado()) {
      cId.i.value = txt(lp.client_id);
      cEscopo.i.value = txt(lp.scope);
      cIntervalo.i.value = Number.isFinite(Number(lp.intervalo_s)) ? String(lp.intervalo_s) : "";
      while (regrasBox.firstChild) regrasBox.removeChild(regrasBox.firstChild);
      for (const r of Array.isArray(lp.regras) ? lp.regras : []) regrasBox.appendChild(linhaRegra(r));
    }
    while (logs.firstChild) logs.removeChild(logs.firstChild);
    const lista = Array.isArray(lp.logs) ? lp.logs : [];
    if (!lista.length) logs.appendChild(el("li", { class: "dica", text: T.sem_registro }));
    for (const l of lista) {
      const x = obj(l);
      logs.appendChild(el("li", { class: "lp-nivel-" + txt(x.nivel) }, el("span", { class: "dica", text: hora(x.t) + " " }), txt(x.m)));
    }
  });
})();
