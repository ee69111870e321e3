// The panel page left open in headless Chromium, as a streamer leaves it during a live: its own
// scripts poll the program as they do in a browser. Prints "aberto" once the page drew its first
// snapshot, then stays until its standard input closes (or it gets SIGTERM).
// Usage: node painel_aberto.mjs http://127.0.0.1:<porta>/
import { chromium } from "playwright-core";

const painel = process.argv[2];
const navegador = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
});
let fim;
const fechar = new Promise((ok) => { fim = ok; });
process.on("SIGTERM", () => fim());
process.stdin.on("end", () => fim());
process.stdin.on("close", () => fim());
process.stdin.resume();
try {
  const pagina = await navegador.newPage();
  await pagina.goto(painel);
  await pagina.waitForFunction(() => document.body.dataset.pronto === "1", null, { timeout: 30000 });
  console.log("aberto");
  await fechar;
} finally {
  await navegador.close();
}
process.exit(0);
