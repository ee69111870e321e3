// Tab Ajustes: "Meu card", the streamer's card to share: nick, handles, style, banner, photo and
// banner pictures, with the totals of past lives; and its public link (published from a picture
// of the card this page draws, or switched off).
(function () {
  "use strict";
  const P = window.Painel;
  if (!P || P.celular) return;  // the link is the PC's, and the card is edited there
  const { el, limpar } = P;
  const card = P.bloco("ajustes", "cartao-meu-card", "Meu card");
  card.raiz.classList.add("largo");
  const PLATS = [["tiktok", "TikTok"], ["twitch", "Twitch"], ["youtube", "YouTube"], ["kick", "Kick"]];
  const ESTILOS = [["aurora", "Aurora"], ["oceano", "Oceano"], ["brasa", "Brasa"], ["grafite", "Grafite"]];
  const BANNERS = [["padrao", "Padrão"], ["pixel", "Pixel"], ["ceu", "Céu"], ["grade", "Grade"], ["galaxia", "Galáxia"],
                   ["ondas", "Ondas"], ["blocos", "Blocos"], ["nether", "Nether"], ["proprio", "Minha imagem"]];
  const CORES = { aurora: ["#6a3df0", "#2ecc71"], oceano: ["#0b5394", "#4fa3ff"], brasa: ["#b0301c", "#f5a524"], grafite: ["#2b2f3a", "#9aa3b5"] };
  const MAX_FOTO = 4000000;

  const texto = (id, rotulo, max) => {
    const caixa = el("input", { type: "text", id: id, maxlength: max, autocomplete: "off", spellcheck: "false" });
    return { rotulo: el("label", { class: "campo", for: id }, el("span", { text: rotulo }), caixa), caixa };
  };
  const nick = texto("card-nick", "Nick no card", 24);
  const ats = {};
  const campos = el("div", { class: "campos" }, nick.rotulo);
  for (const [p, nome] of PLATS) {
    ats[p] = texto("card-at-" + p, "@ na " + nome, 30);
    campos.appendChild(ats[p].rotulo);
  }
  const estilo = P.escolha("card-estilo", "Estilo", ESTILOS);
  const banner = P.escolha("card-banner", "Banner", BANNERS);
  campos.append(estilo.rotulo, banner.rotulo);

  const imagem = (tipo, rotulo) => {
    const arquivo = el("input", { type: "file", id: "card-" + tipo + "-arquivo", accept: "image/jpeg", "aria-label": rotulo });
    const previa = el("img", { id: "card-" + tipo, alt: rotulo, width: tipo === "foto" ? 72 : 216, height: 72, hidden: true });
    const tirar = el("button", { type: "button", class: "mini discreto", id: "card-" + tipo + "-tirar", text: "Tirar" });
    return { tipo, arquivo, previa, tirar, bloco: el("div", { class: "linha" }, el("span", { text: rotulo }), previa, arquivo, tirar) };
  };
  const foto = imagem("foto", "Foto (JPEG)");
  const fundo = imagem("banner", "Banner (JPEG)");
  const totais = el("p", { id: "card-totais", class: "dica" });
  const link = el("p", { id: "card-link", class: "dica" });
  const tela = el("canvas", { id: "card-previa", width: 600, height: 320, class: "previa-card" });
  card.corpo.append(campos, foto.bloco, fundo.bloco, totais, tela, link);

  let dados = null;
  // A copy without the maker's service cannot publish: the card says so and offers no link.
  let semServico = false;
  const SEM_SERVICO = "Sem link público: esta cópia do programa não tem o serviço do fabricante que publica o link, " +
    "então o card fica só neste PC.";
  function desenharImagem(img, versao, tipo) {
    img.hidden = !versao;
    if (versao) img.src = "/api/card/imagem?tipo=" + tipo + "&v=" + versao;
  }
  function numero(n) { return typeof n === "number" && isFinite(n) ? n.toLocaleString("pt-BR") : "0"; }
  function desenhar(d) {
    if (!d || d.ok === false) return;
    dados = d;
    const c = d.card || {};
    P.preencher(nick.caixa, c.nick);
    for (const [p] of PLATS) P.preencher(ats[p].caixa, (c.ats || {})[p]);
    P.preencher(estilo.caixa, c.estilo || "aurora");
    P.preencher(banner.caixa, c.banner || "padrao");
    const im = d.imagens || {};
    desenharImagem(foto.previa, im.foto, "foto");
    desenharImagem(fundo.previa, im.banner, "banner");
    foto.tirar.hidden = !im.foto;
    fundo.tirar.hidden = !im.banner;
    const t = d.totais || {};
    totais.textContent = t.lives ? numero(t.lives) + " live(s) · " + numero(t.seguidores) + " seguidor(es) · " + numero(t.presentes) +
      " presente(s) · " + numero(t.moedas) + " moedas" : "Os totais das lives aparecem aqui depois da primeira live.";
    limpar(link);
    if (d.link) link.append("Link público: ", el("a", { href: d.link, target: "_blank", rel: "noopener", text: String(d.link) }));
    else link.textContent = semServico ? SEM_SERVICO : "Sem link público.";
    bDesligar.hidden = !d.link;
    bPublicar.disabled = semServico;
    pintar();
  }
  // The card as it is shared: the same picture goes to the public link.
  function pintar() {
    const g = tela.getContext && tela.getContext("2d");
    if (!g) return;
    const [a, b] = CORES[estilo.caixa.value] || CORES.aurora;
    const grad = g.createLinearGradient(0, 0, tela.width, tela.height);
    grad.addColorStop(0, a);
    grad.addColorStop(1, b);
    g.fillStyle = grad;
    g.fillRect(0, 0, tela.width, tela.height);
    if (!fundo.previa.hidden && fundo.previa.complete && fundo.previa.naturalWidth) g.drawImage(fundo.previa, 0, 0, tela.width, 110);
    if (!foto.previa.hidden && foto.previa.complete && foto.previa.naturalWidth) g.drawImage(foto.previa, 24, 70, 96, 96);
    g.fillStyle = "#fff";
    g.font = "bold 30px system-ui, sans-serif";
    g.fillText(nick.caixa.value || "Meu card", 140, 150);
    g.font = "18px system-ui, sans-serif";
    let y = 200;
    for (const [p, nome] of PLATS) {
      const v = ats[p].caixa.value.trim();
      if (!v) continue;
      g.fillText(nome + ": @" + v.replace(/^@+/, ""), 24, y);
      y += 26;
    }
    const t = (dados && dados.totais) || {};
    if (t.lives) g.fillText(numero(t.lives) + " lives · " + numero(t.seguidores) + " seguidores", 330, 200);
  }
  for (const c of [nick.caixa, estilo.caixa, ...PLATS.map(([p]) => ats[p].caixa)]) c.addEventListener("input", pintar);
  estilo.caixa.addEventListener("change", pintar);
  foto.previa.addEventListener("load", pintar);
  fundo.previa.addEventListener("load", pintar);

  async function ler() { desenhar(await P.obter("/api/card")); }

  const bSalvar = el("button", { type: "button", id: "card-salvar", class: "verde", text: "Salvar o card", onclick: async () => {
    const corpo = { nick: nick.caixa.value, ats: {}, estilo: estilo.caixa.value, banner: banner.caixa.value, configurado: true };
    for (const [p] of PLATS) corpo.ats[p] = ats[p].caixa.value;
    const r = await P.post("/api/card", corpo, bSalvar);
    if (r.ok) { desenhar(r); card.msg.textContent = "Card salvo."; }
  } });
  const bPublicar = el("button", { type: "button", id: "card-publicar", text: "Criar ou atualizar o link", onclick: async () => {
    pintar();
    const jpeg = tela.toDataURL("image/jpeg", 0.9);
    const r = await P.post("/api/card/link", { card: jpeg.slice(jpeg.indexOf(",") + 1), nick: nick.caixa.value }, bPublicar);
    if (r.ok) { card.msg.textContent = r.link ? "Link pronto: " + r.link : "O serviço não devolveu um link."; ler(); }
  } });
  const bDesligar = el("button", { type: "button", id: "card-desligar", class: "discreto", text: "Desligar o link", hidden: true, onclick: async () => {
    const r = await P.post("/api/card/link", { desligar: true }, bDesligar);
    if (r.ok) { card.msg.textContent = "Link desligado."; ler(); }
  } });
  card.botoes.append(bSalvar, bPublicar, bDesligar);

  function lerArquivo(f) {
    return new Promise((ok, falha) => {
      const leitor = new FileReader();
      leitor.onload = () => ok(String(leitor.result || ""));
      leitor.onerror = () => falha(leitor.error);
      leitor.readAsDataURL(f);
    });
  }
  const IMAGEM_RUIM = { imagem: "Essa imagem não serve: use um JPEG de até 4 MB.", tipo: "Tipo de imagem desconhecido." };
  for (const im of [foto, fundo]) {
    im.arquivo.addEventListener("change", async () => {
      const f = im.arquivo.files && im.arquivo.files[0];
      if (!f) return;
      if (f.size > MAX_FOTO || !/jpe?g$/i.test(f.type.split("/")[1] || "")) {
        card.msg.textContent = IMAGEM_RUIM.imagem;
        card.msg.classList.add("ruim");
        im.arquivo.value = "";
        return;
      }
      const r = await P.post("/api/card/imagem", { tipo: im.tipo, dados: await lerArquivo(f) }, im.arquivo);
      im.arquivo.value = "";
      if (r.ok) { card.msg.textContent = "Imagem salva."; ler(); }
      else if (IMAGEM_RUIM[r.erro]) card.msg.textContent = IMAGEM_RUIM[r.erro];
    });
    im.tirar.addEventListener("click", async () => {
      const r = await P.post("/api/card/imagem", { tipo: im.tipo, dados: "" }, im.tirar);
      if (r.ok) { card.msg.textContent = "Imagem tirada."; ler(); }
    });
  }
  P.aoMostrar("ajustes", ler);
  P.aoEstado((f) => {
    const sem = !!(f.uso && f.uso.central === false);
    if (sem === semServico) return;
    semServico = sem;
    bPublicar.disabled = sem;
    if (dados) desenhar(dados);
  });
})();
