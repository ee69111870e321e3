// This PC in the panel: a card in the Painel tab with the processor and memory use of the computer
// and of the program itself, and a card in the Ajustes tab with the companion programs found on the
// PC (Streamer.bot, TikFinity) and the button that searches again (PC only). Everything comes from
// the snapshot's "sistema" and "programas_pc"; the button posts /api/programas/procurar.
(function () {
  "use strict";
  const P = window.Painel;
  if (!P) return;
  const { el, limpar } = P;

  const T = {
    medidor: "Uso deste PC",
    pc: "PC",
    programa: "Vantiro",
    cpu: "CPU",
    ram: "RAM",
    sem_leitura: "Lendo o uso do PC…",
    titulo: "Programas no PC",
    nomes: { sb: "Streamer.bot", tf: "TikFinity" },
    achado: "encontrado",
    nao_achado: "não encontrado",
    versao: "versão",
    como: { aberto: "aberto agora", instalado: "instalado", pasta: "achado numa pasta" },
    procurando: "Procurando no PC…",
    nao_iniciou: "Ainda não procurei neste PC.",
    indisponivel: "A procura de programas não está disponível neste PC.",
    falhou: "A última procura falhou: ",
    pronto: "Última procura: ",
    segundos: " s",
    procurar: "Procurar de novo",
    comecou: "Procurando o Streamer.bot e o TikFinity no PC…",
    espere: "Uma procura acabou de rodar ou ainda roda; tente de novo em alguns segundos.",
  };

  const obj = (x) => (x && typeof x === "object" && !Array.isArray(x) ? x : {});
  const txt = (x) => (x === null || x === undefined ? "" : String(x));
  const num = (x) => (typeof x === "number" && Number.isFinite(x) ? x : null);
  const pct = (x) => (num(x) === null ? "–" : num(x) + "%");
  const mb = (x) => (num(x) === null ? "–" : num(x).toLocaleString("pt-BR") + " MB");

  // ---- the meter: the computer, then the program
  const medidorPc = el("p", { id: "medidor-pc", role: "status" });
  const medidorApp = el("p", { id: "medidor-programa", class: "dica" });
  P.cartao("painel", "cartao-uso-pc", T.medidor, medidorPc, medidorApp);
  function desenharMedidor(s) {
    if (!Object.keys(s).length) {
      medidorPc.textContent = T.sem_leitura;
      medidorApp.textContent = "";
      return;
    }
    const ram = num(s.ram_usada_mb) === null && num(s.ram_total_mb) === null
      ? pct(s.ram_pct)
      : mb(s.ram_usada_mb) + " / " + mb(s.ram_total_mb) + " (" + pct(s.ram_pct) + ")";
    medidorPc.textContent = T.pc + ": " + T.cpu + " " + pct(s.cpu) + " · " + T.ram + " " + ram;
    medidorApp.textContent = T.programa + ": " + T.cpu + " " + pct(s.cpu_app) + " · " + T.ram + " " + mb(s.ram_app_mb);
  }

  // ---- the companion programs
  const card = P.bloco("ajustes", "cartao-programas", T.titulo);
  const situacao = el("p", { id: "programas-situacao", class: "dica", role: "status" });
  const lista = el("ul", { id: "programas-lista", class: "lista" });
  card.corpo.append(situacao, lista);
  const botao = el("button", { type: "button", id: "programas-procurar", text: T.procurar });
  let buscando = false;
  botao.addEventListener("click", async () => {
    botao.disabled = true;
    const r = await P.post("/api/programas/procurar", {}, botao);
    botao.disabled = buscando;
    if (r && r.ok) card.msg.textContent = r.comecou ? T.comecou : T.espere;
  });
  if (!P.celular) card.botoes.appendChild(botao);

  function linhaPrograma(id, f) {
    const partes = [T.nomes[id] + ": " + (f.achado ? T.achado : T.nao_achado)];
    if (f.achado && txt(f.versao)) partes.push(T.versao + " " + txt(f.versao));
    if (f.achado && T.como[f.como]) partes.push(T.como[f.como]);
    return el("li", { id: "programa-" + id, class: f.achado ? "ok" : "nao", text: partes.join(" · ") });
  }
  function desenharProgramas(pc) {
    buscando = !!pc.buscando;
    if (buscando) situacao.textContent = T.procurando;
    else if (pc.erro === "nao_iniciou") situacao.textContent = T.nao_iniciou;
    else if (pc.erro === "indisponivel") situacao.textContent = T.indisponivel;
    else if (txt(pc.erro)) situacao.textContent = T.falhou + txt(pc.erro);
    else if (pc.pronto) {
      const quando = num(pc.ts) ? new Date(pc.ts * 1000).toLocaleString("pt-BR") : "";
      situacao.textContent = T.pronto + quando + (num(pc.dur) !== null ? " (" + pc.dur + T.segundos + ")" : "");
    } else situacao.textContent = "";
    // The press's "Procurando…" gives way to what the search found, in the same card.
    if (!buscando && card.msg.textContent === T.comecou) {
      card.msg.textContent = (txt(pc.erro) ? situacao.textContent : "Procura terminada: " +
        ["sb", "tf"].map((id) => (id === "sb" ? "Streamer.bot " : "TikFinity ") + (obj(pc[id]).achado ? T.achado : T.nao_achado)).join(", ") + ".");
      card.msg.classList.toggle("ruim", !!txt(pc.erro));
    }
    botao.disabled = buscando || pc.erro === "indisponivel";
    limpar(lista);
    if (pc.erro === "indisponivel") return;
    for (const id of ["sb", "tf"]) lista.appendChild(linhaPrograma(id, obj(pc[id])));
  }

  P.aoEstado((f) => {
    desenharMedidor(obj(f.sistema));
    desenharProgramas(obj(f.programas_pc));
  });
})();
