// Screenshots of the panel's main screen during a demo live (used by scripts/capturas.sh).
// Usage: node capturas.mjs http://127.0.0.1:<porta>/ <pasta de saída>
import path from "node:path";
import { chromium } from "playwright-core";

const [painel, pasta] = process.argv.slice(2);
const navegador = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking"],
});
try {
  const r = await fetch(new URL("/api/demo", painel), { method: "POST", headers: { "Content-Type": "application/json", "X-Painel": "1" }, body: "{}" });
  console.log("demo: " + (await r.text()));
  await new Promise((ok) => setTimeout(ok, 8000));  // let the demo fill the events column
  for (const [w, h] of [[1366, 768], [390, 844]]) {
    const p = await navegador.newPage({ viewport: { width: w, height: h } });
    await p.goto(painel);
    await p.waitForFunction(() => document.body.dataset.pronto === "1", null, { timeout: 15000 });
    await p.waitForTimeout(500);
    const arquivo = path.join(pasta, `painel-${w}x${h}.png`);
    await p.screenshot({ path: arquivo });
    console.log(arquivo);
    await p.close();
  }
} finally {
  await navegador.close();
}
