// The update card of the PC panel in headless Chromium against a running program and its real
// routes: the version button and its release notes, a manual check, the install from a chosen
// file (and the size the panel can carry), the undo, and the countdown band drawn from a snapshot
// the script changes on its way to the page.
// Usage: node atualizacao_navegador.mjs http://127.0.0.1:<porta>/   (exit 0 when every check passed)
import { chromium } from "playwright-core";

const painel = process.argv[2];
const falhas = [];
const conferir = (ok, o_que) => { if (!ok) falhas.push(o_que); console.log((ok ? "ok   " : "FALHA") + " " + o_que); };
const ESPERA = { timeout: 60000 };  // only bounds a check gone wrong: a loaded machine is slow
// What the program's engine answers for a file that is no package, and an undo with nothing installed.
// This program has no maker's key: a chosen file is refused before anything of it is unpacked.
const RECUSA = "este programa não tem a chave para conferir a assinatura; atualização recusada";
const SEM_ANTERIOR = "não há atualização anterior para desfazer";
// Waits for a page condition; false when it never came.
const chegou = (p, f, arg) => p.waitForFunction(f, arg, ESPERA).then(() => true, () => false);

async function estado() {
  return (await fetch(new URL("/api/estado", painel))).json();
}
async function consoleTem(trecho) {
  for (const fim = Date.now() + ESPERA.timeout; Date.now() < fim;) {
    const f = await estado();
    if ((f.console || []).some((l) => String(l.m).includes(trecho))) return true;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  return false;
}

const navegador = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
});
try {
  const pagina = await navegador.newPage();
  const erros = [];
  pagina.on("pageerror", (e) => erros.push(e.message));
  pagina.on("console", (m) => { if (m.type() === "error") erros.push(m.text()); });
  const postsArquivo = [];
  pagina.on("request", (r) => { if (r.url().endsWith("/api/modulos/atualizacao/arquivo")) postsArquivo.push(r.postData()); });
  // The countdown band: the real snapshot, with the update module's part changed when asked.
  let mudarFoto = null;
  await pagina.route("**/api/estado", async (rota) => {
    const r = await rota.fetch();
    const f = await r.json();
    if (mudarFoto && f.modulos && f.modulos.dados && f.modulos.dados.atualizacao) mudarFoto(f.modulos.dados.atualizacao);
    await rota.fulfill({ response: r, json: f });
  });
  pagina.on("dialog", (d) => d.accept());

  await pagina.goto(painel);
  await pagina.waitForFunction(() => document.body.dataset.pronto === "1", null, ESPERA);
  await pagina.waitForSelector("#cartao-atualizacao:not([hidden])", ESPERA);
  const f0 = await estado();
  const versao = f0.modulos.dados.atualizacao.versao;
  conferir(await consoleTem("Versão do programa: " + versao + " (atualizações: servidor ainda não configurado)"),
           "a linha da versão na abertura");
  conferir((await pagina.textContent("#atualizacao-versao")) === "Versão " + versao, "botão da versão mostra " + versao);
  conferir(await pagina.evaluate(() => {
    const c = document.getElementById("cartao-atualizacao");
    return c.parentNode.firstElementChild === c && c.closest("section") !== null;
  }), "o cartão abre a aba Painel");

  await pagina.click("#atualizacao-versao");
  await pagina.waitForSelector("#atualizacao-notas:not([hidden])", ESPERA);
  // The program folder ships its release notes: this version's entry comes first.
  conferir((await pagina.textContent("#atualizacao-notas")).includes("Versão " + versao + " (") &&
           !(await pagina.textContent("#atualizacao-notas")).includes("Ainda não há novidades registradas."),
           "as novidades vêm da rota do módulo (as do novidades.json desta versão)");

  await pagina.click("#atualizacao-procurar");
  conferir(await chegou(pagina, () => document.getElementById("atualizacao-situacao").textContent ===
                        "Esta cópia do programa não tem serviço de atualização: as versões novas não chegam por aqui."), "procurar: o cartão diz que não há servidor");
  conferir(await consoleTem("Esta cópia do programa não tem serviço de atualização: as versões novas não chegam por aqui."),
           "procurar: o console diz que não há servidor");

  // A file too large for the panel is refused before anything is sent.
  await pagina.click("#atualizacao-arquivo-caixa summary");
  await pagina.setInputFiles("#atualizacao-arquivo", { name: "grande.zip", mimeType: "application/zip",
                                                      buffer: Buffer.alloc(35000001, 1) });
  await pagina.click("#atualizacao-instalar-arquivo");
  conferir((await pagina.textContent("#atualizacao-arquivo-msg")) === "Esse arquivo passa de 35 MB: o painel não consegue enviar." &&
           postsArquivo.length === 0, "arquivo grande demais: recusado sem enviar");
  // A package goes to the module as base64; its end shows in the state.
  await pagina.setInputFiles("#atualizacao-arquivo", { name: "pacote.zip", mimeType: "application/zip",
                                                      buffer: Buffer.from("PK\x03\x04 pacote de teste") });
  await pagina.click("#atualizacao-instalar-arquivo");
  conferir(await chegou(pagina, (t) => document.getElementById("atualizacao-arquivo-msg").textContent ===
                        "O arquivo não foi instalado: " + t, RECUSA), "o fim da instalação aparece no cartão");
  conferir(postsArquivo.length === 1 && Buffer.from(JSON.parse(postsArquivo[0]).dados, "base64").toString("latin1") ===
           "PK\x03\x04 pacote de teste", "o arquivo foi enviado inteiro em base64");
  conferir((await pagina.textContent("#atualizacao-erro")) === RECUSA, "o motivo da recusa fica à vista");
  conferir(await consoleTem("ATUALIZAÇÃO NÃO FEITA (nada foi mudado): " + RECUSA), "o console diz que nada mudou");

  // Nothing was installed: the program offers no undo. A snapshot that offers it (as after an
  // update) shows the button, and the program, asked, still checks and refuses.
  conferir(await chegou(pagina, () => document.getElementById("atualizacao-desfazer").hidden === true),
           "sem atualização instalada, o Desfazer não é oferecido");
  mudarFoto = (m) => Object.assign(m, { pode_desfazer: true });
  conferir(await chegou(pagina, () => document.getElementById("atualizacao-desfazer").hidden === false),
           "depois de uma atualização, o Desfazer aparece");
  await pagina.click("#atualizacao-desfazer");
  conferir(await consoleTem("Não foi possível desfazer: " + SEM_ANTERIOR), "desfazer pergunta e pede ao programa");
  mudarFoto = null;

  // The band of a countdown: its text, both buttons, and the real postpone route's refusal (this
  // program knows no version to postpone).
  mudarFoto = (m) => Object.assign(m, { estado: "disponivel", nova: "9.0.0", contagem: 40, pode_adiar: true,
                                        novidades: ["<b>nova</b>"] });
  await pagina.waitForSelector("#atualizacao-faixa:not([hidden])", ESPERA);
  conferir((await pagina.textContent("#atualizacao-faixa-texto")) ===
           "O programa vai atualizar para a versão 9.0.0 e reiniciar em 40 s.", "faixa da contagem");
  conferir(await pagina.isEnabled("#atualizacao-agora") && await pagina.isEnabled("#atualizacao-depois"),
           "Atualizar agora e Depois à mão");
  conferir((await pagina.textContent("#atualizacao-novidades-nova")) === "<b>nova</b>" &&
           await pagina.evaluate(() => !document.querySelector("#atualizacao-novidades-nova b")),
           "as novidades da versão entram como texto");
  await pagina.click("#atualizacao-depois");
  conferir(await chegou(pagina, () => document.getElementById("aviso").textContent.startsWith("Você já adiou")),
           "Depois: a recusa da rota aparece no aviso");
  mudarFoto = (m) => Object.assign(m, { estado: "disponivel", nova: "9.0.0", contagem: 0, adiado: 1500, pode_adiar: false });
  conferir(await chegou(pagina, () => document.getElementById("atualizacao-faixa-texto").textContent ===
                        "Atualização adiada: volta em 25 min.") && !(await pagina.isVisible("#atualizacao-depois")),
           "adiada: o tempo que falta, sem Depois");
  mudarFoto = (m) => Object.assign(m, { recem: { de: "1.49", para: versao } });
  await pagina.waitForSelector("#atualizacao-recem:not([hidden])", ESPERA);
  conferir((await pagina.textContent("#atualizacao-recem-texto")) ===
           "O programa foi atualizado da versão 1.49 para a " + versao + ".", "o aviso depois de uma atualização");
  const vistas = pagina.waitForResponse((r) => r.url().endsWith("/api/modulos/atualizacao/vistas"), ESPERA);
  await pagina.click("#atualizacao-vistas");
  conferir((await (await vistas).json()).ok === true, "Já vi: a rota do módulo aceita");
  mudarFoto = null;
  conferir(await chegou(pagina, () => document.getElementById("atualizacao-recem").hidden), "o aviso some");
  conferir(erros.length === 0, "sem erro de script" + (erros.length ? ": " + erros.join(" | ") : ""));
} finally {
  await navegador.close();
}
if (falhas.length) {
  console.log("FALHA: " + falhas.length + " verificação(ões)");
  process.exit(1);
}
