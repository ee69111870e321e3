// The "Overlays" tab: what OBS shows and plays during the live. The death counter (number, +1/−1,
// reset, look), the on-screen alerts and the viewer counter (every setting, tests, addresses to
// paste into OBS) and the sounds (files, one sound per kind, rules). Names of files and texts the
// streamer typed go in only as text. PC only: the phone cannot save these.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;
  const el = P.el;
  const sec = P.aba("overlays", "Overlays");

  const NOME_EVENTO = { seguir: "Novo seguidor", sub: "Novo sub / membro", renovou: "Renovação de sub",
                        presente: "Subs presenteados", tiktok_presente: "Presente do TikTok", morte: "Morte no Minecraft" };
  const NOME_GATILHO = { tiktok_presente: "Presente do TikTok", tiktok_seguir: "Seguidor do TikTok", livepix: "Doação LivePix",
                         minecraft_morte: "Morte no Minecraft", minecraft_bloco: "Bloco pedido no Minecraft", acao: "Ação rodada",
                         chat: "Mensagem no chat", plat_seguir: "Seguidor da Twitch/YouTube/Kick", plat_sub: "Sub da Twitch/YouTube/Kick" };
  const DICA_FILTRO = { tiktok_presente: "moedas mínimas (ex.: 100) ou parte do nome do presente", livepix: "valor mínimo (ex.: 10,50)",
                        acao: "parte do nome da ação", chat: "palavra que a mensagem tem", plat_seguir: "twitch, youtube ou kick",
                        plat_sub: "twitch, youtube ou kick" };
  const NOME_MODO = { juntos: "Tudo somado", separados: "Um número por plataforma", uma: "Só uma plataforma" };
  const obj = (x) => (x && typeof x === "object" && !Array.isArray(x) ? x : {});
  const lista = (x) => (Array.isArray(x) ? x : []);

  function campo(rotulo, controle) { return el("label", { class: "ov-campo" }, el("span", { text: rotulo }), controle); }
  function opcoes(select, pares, valor) {
    select.textContent = "";
    for (const [v, t] of pares) select.appendChild(el("option", { value: v, text: t }));
    select.value = valor;
    return select;
  }
  function marca(valor) { const c = el("input", { type: "checkbox" }); c.checked = !!valor; return c; }
  function numero(valor, min, max) { const n = el("input", { type: "number", min: min, max: max, step: 1 }); n.value = String(valor); return n; }
  function inteiro(input, padrao) { const n = parseInt(input.value, 10); return Number.isFinite(n) ? n : padrao; }
  function endereco(url) {
    const caixa = el("input", { type: "text", readonly: true, class: "ov-url" });
    caixa.value = url || "";
    const copiar = el("button", { type: "button", class: "mini", text: "Copiar", disabled: !url,
                                  onclick: () => { caixa.select(); navigator.clipboard && navigator.clipboard.writeText(caixa.value).catch(() => {}); } });
    return el("div", { class: "linha" }, caixa, copiar);
  }
  function mensagem(caixa, r, feito) {
    const ruim = !!(r && r.ok === false);
    caixa.textContent = ruim ? String(r.erro || "Não deu certo.") : feito;
    caixa.classList.toggle("ruim", ruim);
  }
  const visivel = () => !sec.hidden && !document.hidden;

  // ---- death counter ------------------------------------------------------------------------
  const mN = el("span", { id: "mortes-n", class: "ov-grande", text: "0" });
  const mLive = el("span", { class: "dica" });
  const mUrl = el("div");
  const mEstilo = opcoes(el("select", { id: "mortes-estilo" }), [["transparente", "Transparente"], ["cartao", "Cartão"]], "transparente");
  const mMsg = el("p", { class: "msg dica", role: "status" });
  function desenharMortes(e) {
    if (!e || e.ok === false) return;
    mN.textContent = String(e.n);
    mLive.textContent = e.ao_vivo ? "contando nesta live" : "fora da live (zera sozinho quando a live acaba)";
    if (document.activeElement !== mEstilo) mEstilo.value = e.estilo;
    mUrl.replaceChildren(endereco(e.url));
  }
  async function lerMortes() { desenharMortes(await P.obter("/api/modulos/mortes/estado")); }
  async function postMortes(rota, corpo) {
    const r = await P.post("/api/modulos/mortes/" + rota, corpo);
    mensagem(mMsg, r, "Feito.");
    lerMortes();
  }
  mEstilo.addEventListener("change", () => postMortes("estilo", { estilo: mEstilo.value }));
  P.cartao("overlays", "cartao-mortes", "Contador de mortes",
    el("div", { class: "linha" }, el("span", { class: "ov-caveira", text: "💀" }), mN, mLive),
    el("div", { class: "linha" },
      el("button", { type: "button", id: "mortes-menos", text: "−1", onclick: () => postMortes("ajustar", { delta: -1 }) }),
      el("button", { type: "button", id: "mortes-mais", text: "+1", onclick: () => postMortes("ajustar", { delta: 1 }) }),
      el("button", { type: "button", id: "mortes-zerar", text: "Zerar", onclick: () => postMortes("zerar", {}) }),
      campo("Visual", mEstilo)),
    el("p", { class: "dica", text: "Cole este endereço no OBS como fonte de navegador:" }), mUrl, mMsg);

  // ---- alerts and viewer counter ------------------------------------------------------------
  const aUrls = el("div");
  const aTipos = el("div", { class: "ov-tipos" });
  const aMsg = el("p", { class: "msg dica", role: "status" });
  const aEstilo = opcoes(el("select", { id: "alertas-estilo" }), [["cartao", "Cartão com ícone"], ["texto", "Só o texto"]], "cartao");
  const cCaixa = el("div");
  const cAgora = el("p", { class: "dica", id: "espectadores-agora" });
  let ajustes = null, formTipos = {}, formContador = null, nomesPlat = [];

  function formTipo(tipo, nome, a) {
    const f = { ativo: marca(a.ativo), texto: el("input", { type: "text", maxlength: 120 }), duracao: numero(a.duracao, 2, 20),
                cor: el("input", { type: "color" }), plats: {} };
    f.texto.value = a.texto;
    f.cor.value = a.cor;
    const linha2 = el("div", { class: "linha" }, campo("Segundos", f.duracao), campo("Cor", f.cor));
    if (Array.isArray(a.plataformas)) {
      for (const [p, pn] of nomesPlat) {
        if (p === "tiktok" && tipo !== "seguir") continue;
        f.plats[p] = marca(a.plataformas.includes(p));
        linha2.appendChild(el("label", { class: "ov-marca" }, f.plats[p], el("span", { text: pn })));
      }
    }
    if (tipo === "tiktok_presente") { f.min_moedas = numero(a.min_moedas, 0, 1000000); linha2.appendChild(campo("Moedas mínimas", f.min_moedas)); }
    if (tipo === "livepix") {
      f.min_valor = numero(a.min_valor, 0, 1000000);
      f.mostrar_msg = marca(a.mostrar_msg);
      linha2.appendChild(campo("Valor mínimo (R$)", f.min_valor));
      linha2.appendChild(el("label", { class: "ov-marca" }, f.mostrar_msg, el("span", { text: "Mostrar a mensagem" })));
    }
    const testar = el("button", { type: "button", class: "mini", id: "testar-" + tipo, text: "Testar",
      onclick: async () => mensagem(aMsg, await P.post("/api/modulos/overlays/testar", { tipo: tipo }), "Teste enviado: veja no OBS.") });
    formTipos[tipo] = f;
    return el("fieldset", { class: "ov-tipo", dataset: { tipo: tipo } },
      el("legend", {}, el("label", { class: "ov-marca" }, f.ativo, el("span", { text: nome }))),
      campo("Texto ({nome}, {acao}, {meses}, {qtd}, {presente}, {valor})", f.texto), linha2, testar);
  }
  function formDoContador(c) {
    const f = { rotulo: el("input", { type: "text", maxlength: 30, id: "contador-rotulo" }), detalhe: marca(c.detalhe),
                cor: el("input", { type: "color" }), plats: {},
                modo: opcoes(el("select", { id: "contador-modo" }), Object.entries(NOME_MODO), c.modo),
                plataforma: opcoes(el("select"), nomesPlat, c.plataforma),
                estilo: opcoes(el("select"), [["transparente", "Transparente"], ["cartao", "Cartão"]], c.estilo) };
    f.rotulo.value = c.rotulo;
    f.cor.value = c.cor;
    const plats = el("div", { class: "linha" });
    for (const [p, pn] of nomesPlat) {
      f.plats[p] = marca(lista(c.plataformas).includes(p));
      plats.appendChild(el("label", { class: "ov-marca" }, f.plats[p], el("span", { text: pn })));
    }
    formContador = f;
    cCaixa.replaceChildren(
      el("div", { class: "linha" }, campo("Rótulo", f.rotulo), campo("Cor", f.cor), campo("Visual", f.estilo)),
      el("div", { class: "linha" }, campo("Mostrar", f.modo), campo("Plataforma (só uma)", f.plataforma),
        el("label", { class: "ov-marca" }, f.detalhe, el("span", { text: "Detalhe por plataforma" }))),
      el("h3", { text: "Plataformas somadas" }), plats);
  }
  function desenharAlertas(e) {
    if (!e || e.ok === false) return;
    ajustes = e.cfg;
    nomesPlat = lista(e.plataformas);
    const urls = obj(e.urls);
    aUrls.replaceChildren(el("h3", { text: "Alertas" }), endereco(urls.alertas), el("h3", { text: "Contador de espectadores" }),
                          endereco(urls.espectadores));
    aEstilo.value = obj(ajustes.geral).estilo || "cartao";
    formTipos = {};
    aTipos.replaceChildren(...lista(e.tipos).map(([t, n]) => formTipo(t, n, obj(obj(ajustes.alertas)[t]))));
    formDoContador(obj(ajustes.contador));
    desenharEspectadores(e.espectadores);
  }
  function desenharEspectadores(esp) {
    const por = obj(obj(esp).por);
    const partes = nomesPlat.filter(([p]) => por[p] !== undefined).map(([p, n]) => n + " " + por[p]);
    cAgora.textContent = "Agora: " + (obj(esp).total || 0) + (partes.length ? " (" + partes.join(", ") + ")" : "");
  }
  function juntarAjustes() {
    const alertas = {};
    for (const [t, f] of Object.entries(formTipos)) {
      const a = { ativo: f.ativo.checked, texto: f.texto.value, duracao: inteiro(f.duracao, 6), cor: f.cor.value };
      if (Object.keys(f.plats).length) a.plataformas = Object.keys(f.plats).filter((p) => f.plats[p].checked);
      if (f.min_moedas) a.min_moedas = inteiro(f.min_moedas, 1);
      if (f.min_valor) { a.min_valor = inteiro(f.min_valor, 0); a.mostrar_msg = f.mostrar_msg.checked; }
      alertas[t] = a;
    }
    const c = formContador;
    const contador = c ? { rotulo: c.rotulo.value, plataformas: Object.keys(c.plats).filter((p) => c.plats[p].checked),
                           detalhe: c.detalhe.checked, cor: c.cor.value, modo: c.modo.value, plataforma: c.plataforma.value,
                           estilo: c.estilo.value } : obj(obj(ajustes).contador);
    return { versao: 1, alertas: alertas, geral: { estilo: aEstilo.value }, contador: contador };
  }
  async function lerAlertas() { desenharAlertas(await P.obter("/api/modulos/overlays/estado")); }
  // Both cards save the same settings; each says the outcome in its own answer line.
  async function salvarAlertas(caixa) {
    const r = await P.post("/api/modulos/overlays/salvar", { cfg: juntarAjustes() });
    mensagem(caixa, r, "Salvo. O OBS já mostra assim.");
    lerAlertas();
  }
  P.cartao("overlays", "cartao-alertas", "Alertas na tela",
    el("p", { class: "dica", text: "Cole estes endereços no OBS como fontes de navegador." }), aUrls,
    el("div", { class: "linha" }, campo("Visual dos alertas", aEstilo)), aTipos,
    el("div", { class: "linha" },
      el("button", { type: "button", class: "verde", id: "alertas-salvar", text: "Salvar", onclick: () => salvarAlertas(aMsg) }),
      el("button", { type: "button", id: "alertas-padrao", text: "Voltar ao padrão", onclick: async () => {
        if (!window.confirm("Voltar os alertas e o contador ao padrão?")) return;
        mensagem(aMsg, await P.post("/api/modulos/overlays/padrao", {}), "Padrão de volta.");
        lerAlertas();
      } })),
    aMsg);
  const cMsg = el("p", { class: "msg dica", role: "status" });
  P.cartao("overlays", "cartao-espectadores", "Contador de espectadores", cAgora, cCaixa,
    el("button", { type: "button", class: "verde", id: "contador-salvar", text: "Salvar", onclick: () => salvarAlertas(cMsg) }), cMsg);

  // ---- sounds -------------------------------------------------------------------------------
  const sUrl = el("div");
  const sArquivos = el("ul", { id: "sons-lista", class: "ov-sons" });
  const sEventos = el("div", { class: "ov-tipos" });
  const sRegras = el("div", { class: "ov-regras" });
  const sMsg = el("p", { class: "msg dica", role: "status" });
  const sEnviar = el("input", { type: "file", id: "sons-arquivo", accept: ".mp3,.wav,.ogg,.m4a,audio/*" });
  // The upload's outcome stands beside the file it was about, not at the card's end.
  const sEnvioMsg = el("p", { id: "sons-envio-msg", class: "dica", role: "status" });
  let sons = { nomes: [], gatilhos: [], max_regras: 60, max_mb: 5 }, formEventos = {}, formRegras = [];

  function seletorSom(valor) {
    const s = el("select");
    opcoes(s, [["", "(nenhum)"]].concat(sons.nomes.map((n) => [n, n])), "");
    if (valor && !sons.nomes.includes(valor)) s.appendChild(el("option", { value: valor, text: valor + " (sumiu)" }));
    s.value = valor || "";
    return s;
  }
  function linhaRegra(r) {
    const f = { id: r.id, gatilho: opcoes(el("select"), sons.gatilhos.map((g) => [g, NOME_GATILHO[g] || g]), r.gatilho),
                filtro: el("input", { type: "text", maxlength: 60 }), som: seletorSom(r.som), volume: numero(r.volume, 0, 100) };
    f.filtro.value = r.filtro || "";
    const dica = () => { f.filtro.placeholder = DICA_FILTRO[f.gatilho.value] || "(não usa filtro)"; };
    f.gatilho.addEventListener("change", dica);
    dica();
    const linha = el("div", { class: "linha ov-regra" }, f.gatilho, f.filtro, f.som, campo("Volume", f.volume),
      el("button", { type: "button", class: "mini", text: "Remover", onclick: () => {
        formRegras = formRegras.filter((x) => x !== f);
        linha.remove();
      } }));
    formRegras.push(f);
    return linha;
  }
  function novoId() {
    const usados = new Set(formRegras.map((f) => f.id));
    for (;;) {
      const id = Math.random().toString(36).slice(2, 10).replace(/[^a-z0-9]/g, "") || "r1";
      if (!usados.has(id)) return id;
    }
  }
  function desenharSons(e) {
    if (!e || e.ok === false) return;
    sons = { nomes: lista(e.sons).map((s) => s.nome), gatilhos: lista(e.gatilhos), max_regras: e.max_regras, max_mb: e.max_mb };
    sUrl.replaceChildren(endereco(e.url));
    sArquivos.replaceChildren(...lista(e.sons).map((s) => el("li", {},
      el("span", { class: "ov-nome", text: s.nome }), el("span", { class: "dica", text: s.kb + " KB" }),
      el("button", { type: "button", class: "mini", text: "Tocar", onclick: async () =>
        mensagem(sMsg, await P.post("/api/modulos/sons/testar", { som: s.nome, volume: 80 }), "Tocando no OBS.") }),
      el("button", { type: "button", class: "mini", text: "Apagar", onclick: async () => {
        if (!window.confirm("Apagar " + s.nome + "?")) return;
        mensagem(sMsg, await P.post("/api/modulos/sons/apagar", { nome: s.nome }), "Apagado.");
        lerSons();
      } }))));
    // Files of the folder that are never played, each with why (the OBS page would not get them).
    for (const f of lista(e.fora)) sArquivos.appendChild(el("li", { class: "dica", text: f.nome + ": fica de fora (" + f.motivo + ")" }));
    if (!sArquivos.children.length) sArquivos.appendChild(el("li", { class: "dica", text: "Nenhum som ainda: adicione um arquivo." }));
    const cfg = obj(e.cfg);
    formEventos = {};
    sEventos.replaceChildren(...lista(e.eventos).map((k) => {
      const c = obj(obj(cfg.eventos)[k]);
      formEventos[k] = { som: seletorSom(c.som), volume: numero(c.volume === undefined ? 80 : c.volume, 0, 100) };
      return el("div", { class: "linha" }, el("span", { class: "ov-rotulo", text: NOME_EVENTO[k] || k }), formEventos[k].som,
                campo("Volume", formEventos[k].volume));
    }));
    formRegras = [];
    sRegras.replaceChildren(...lista(cfg.regras).map(linhaRegra));
  }
  async function lerSons() { desenharSons(await P.obter("/api/modulos/sons/lista")); }
  async function salvarSons() {
    const eventos = {};
    for (const [k, f] of Object.entries(formEventos)) eventos[k] = { som: f.som.value, volume: inteiro(f.volume, 80) };
    const regras = formRegras.map((f) => ({ id: f.id, gatilho: f.gatilho.value, filtro: f.filtro.value, som: f.som.value,
                                            volume: inteiro(f.volume, 80) }));
    mensagem(sMsg, await P.post("/api/modulos/sons/salvar", { eventos: eventos, regras: regras }), "Sons salvos.");
    lerSons();
  }
  sEnviar.addEventListener("change", () => {
    const arq = sEnviar.files && sEnviar.files[0];
    if (!arq) return;
    if (arq.size > sons.max_mb * 1048576) {
      mensagem(sEnvioMsg, { ok: false, erro: "O arquivo precisa ter até " + sons.max_mb + " MB." });
      sEnviar.value = "";
      return;
    }
    mensagem(sEnvioMsg, null, "Enviando " + arq.name + "…");
    const leitor = new FileReader();
    leitor.onload = async () => {
      const url = String(leitor.result || "");
      const r = await P.post("/api/modulos/sons/enviar", { nome: arq.name, dados: url.slice(url.indexOf(",") + 1) });
      mensagem(sEnvioMsg, r, "Guardado como " + (r && r.nome) + ".");
      sEnviar.value = "";
      lerSons();
    };
    leitor.onerror = () => mensagem(sEnvioMsg, { ok: false, erro: "Não consegui ler o arquivo." });
    leitor.readAsDataURL(arq);
  });
  P.cartao("overlays", "cartao-sons", "Sons da live",
    el("p", { class: "dica", text: "Cole este endereço no OBS como fonte de navegador (ela não aparece: só toca)." }), sUrl,
    el("h3", { text: "Seus sons" }), sArquivos, campo("Adicionar um som (.mp3, .wav, .ogg ou .m4a, até 5 MB)", sEnviar), sEnvioMsg,
    el("h3", { text: "Som de cada aviso" }), sEventos,
    el("h3", { text: "Regras (tocam no lugar do som do aviso)" }), sRegras,
    el("div", { class: "linha" },
      el("button", { type: "button", id: "sons-regra", text: "Adicionar regra", onclick: () => {
        if (formRegras.length >= sons.max_regras) { sMsg.textContent = "No máximo " + sons.max_regras + " regras."; return; }
        sRegras.appendChild(linhaRegra({ id: novoId(), gatilho: "chat", filtro: "", som: "", volume: 80 }));
      } }),
      el("button", { type: "button", class: "verde", id: "sons-salvar", text: "Salvar sons", onclick: salvarSons })),
    sMsg);

  // The forms are read each time the tab opens; the numbers that change during the live every
  // second while it shows.
  let aberta = false;
  function vigiar() {
    const agora = visivel();
    if (agora && !aberta) { lerAlertas(); lerSons(); }
    aberta = agora;
    if (!agora) return;
    lerMortes();
    P.obter("/api/modulos/overlays/dados").then((d) => { if (d && d.espectadores) desenharEspectadores(d.espectadores); });
  }
  new MutationObserver(vigiar).observe(sec, { attributes: true, attributeFilter: ["hidden"] });
  setInterval(vigiar, 1000);
})();
