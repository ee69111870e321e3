// Screenshots of the panel for docs/ (used by scripts/capturas.sh): the main screen during a demo
// live at 1366x768 and 390x844, then every tab at 1366 wide, each with the cards it holds.
// Usage: node capturas.mjs http://127.0.0.1:<porta>/ <pasta de saída>
import path from "node:path";
import { chromium } from "playwright-core";

const [painel, pasta] = process.argv.slice(2);
const navegador = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
});
const pronta = async (p) => {
  await p.goto(painel);
  await p.waitForFunction(() => document.body.dataset.pronto === "1", null, { timeout: 15000 });
  await p.waitForTimeout(500);
};
try {
  const r = await fetch(new URL("/api/demo", painel), { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" }, body: "{}" });
  console.log("demo: " + (await r.text()));
  // The chat tab shows the module's own sample lines.
  await fetch(new URL("/api/modulos/chat/exemplo", painel), { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" }, body: "{}" });
  await new Promise((ok) => setTimeout(ok, 8000));  // let the demo fill the events column
  for (const [w, h] of [[1366, 768], [390, 844]]) {
    const p = await navegador.newPage({ viewport: { width: w, height: h } });
    await pronta(p);
    const arquivo = path.join(pasta, `painel-${w}x${h}.png`);
    await p.screenshot({ path: arquivo });
    console.log(arquivo);
    await p.close();
  }
  const p = await navegador.newPage({ viewport: { width: 1366, height: 768 } });
  await pronta(p);
  const abas = await p.evaluate(() => Array.from(document.querySelectorAll("nav.abas button")).map((b) => b.id.slice(4)));
  for (const aba of abas.filter((a) => a !== "painel")) {
    await p.click("#aba-" + aba);
    await p.waitForTimeout(1200);  // the tab's own lists load when it shows
    const arquivo = path.join(pasta, `aba-${aba}.png`);
    await p.screenshot({ path: arquivo, fullPage: true });
    console.log(arquivo);
  }
  await p.close();
} finally {
  await navegador.close();
}
