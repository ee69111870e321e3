// The game mod's command API and TikFinity as a Node.js script would play them (node:http as it
// ships, a WebSocket server written on its upgrade event, one event loop for both), speaking the
// same orders as bench_pares_fora (pronto, c, e, n, x; bench/piso/pares_fora.cpp), so that a
// benchmark can swap the peers and see what the peers' own costs add to a figure. Times are
// process.hrtime.bigint() (the same monotonic clock as the C++ peers'), read where a Node peer
// reads them: the command's time once its body ended (the "request" event's time, before the body,
// is given too in the e answer's second number). The game keeps its connections with Node's own
// keep-alive (closing one idle for keepAliveTimeout, 5 s by default).
//
//   node pares_node.mjs
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { createInterface } from "node:readline";

const agora = () => process.hrtime.bigint();
const v = { comandos: 0, fills: 0, fins: 0, conexoes: 0, t0: 0n, tCmd: 0n, tFill: 0n, tFim: 0n, desde: 0,
            eco: "", tEco: 0n, tEcoCabeca: 0n, espera: null };

const jogo = createServer((req, res) => {
  const cabeca = agora();
  let corpo = "";
  req.setEncoding("utf8");
  req.on("data", (d) => { corpo += d; });
  req.on("end", () => {
    if (req.method === "GET") {
      res.end(JSON.stringify({ name: "FakeMod", version: "1.20.1" }));
      return;
    }
    const t = agora();
    const cmd = new URLSearchParams(corpo).get("command") || "";
    const fill = cmd.includes(" run fill "), fim = cmd.startsWith("kill @e[type=minecraft:marker");
    v.comandos++;
    if (fill) v.fills++;
    if (fim) v.fins++;
    let avisar = false;
    if (v.t0 !== 0n) {
      v.desde++;
      if (v.tCmd === 0n) v.tCmd = t;
      if (fill && v.tFill === 0n) v.tFill = t;
      if (fim && v.tFim === 0n) { v.tFim = t; avisar = true; }
    }
    if (v.eco && v.tEco === 0n && cmd.includes(v.eco)) { v.tEco = t; v.tEcoCabeca = cabeca; avisar = true; }
    res.setHeader("Content-Type", "text/plain; charset=utf-8");
    res.end(fill ? "OK 1" : "OK");
    if (avisar && v.espera) { const f = v.espera; v.espera = null; setImmediate(f); }
  });
});
jogo.on("connection", () => { v.conexoes++; });

// TikFinity: every frame to each open client.
const clientes = new Set();
const tf = createServer((req, res) => { res.statusCode = 426; res.end(); });
tf.on("upgrade", (req, sock) => {
  const chave = req.headers["sec-websocket-key"];
  const aceite = createHash("sha1").update(chave + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest("base64");
  sock.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
             `Sec-WebSocket-Accept: ${aceite}\r\n\r\n`);
  sock.setNoDelay(true);
  const c = { sock, id: req.url };
  clientes.add(c);
  tf.conexoes = (tf.conexoes || 0) + 1;
  let buf = Buffer.alloc(0);
  sock.on("data", (d) => {
    buf = Buffer.concat([buf, d]);
    for (;;) {
      if (buf.length < 2) return;
      const op = buf[0] & 0x0f;
      let n = buf[1] & 0x7f, i = 2;
      if (n === 126) { if (buf.length < 4) return; n = buf.readUInt16BE(2); i = 4; }
      else if (n === 127) { if (buf.length < 10) return; n = Number(buf.readBigUInt64BE(2)); i = 10; }
      const mascara = buf[1] & 0x80 ? 4 : 0;
      if (buf.length < i + mascara + n) return;
      const m = buf.subarray(i, i + mascara), dados = Buffer.from(buf.subarray(i + mascara, i + mascara + n));
      for (let k = 0; k < n && mascara; k++) dados[k] ^= m[k % 4];
      buf = buf.subarray(i + mascara + n);
      if (op === 9) sock.write(quadro(dados, 0x8a));
      if (op === 8) { sock.end(); clientes.delete(c); return; }
    }
  });
  sock.on("close", () => clientes.delete(c));
  sock.on("error", () => clientes.delete(c));
});
function quadro(dados, b0 = 0x81) {
  const n = dados.length;
  const cab = n < 126 ? Buffer.from([b0, n]) : n < 65536 ? Buffer.from([b0, 126, n >> 8, n & 255]) : null;
  return Buffer.concat([cab, dados]);
}
// The relay's frames go to the client that asked for /repasse, the comments to the others.
function enviar(dados, repasse) {
  const q = quadro(Buffer.from(JSON.stringify({ event: "chat", data: dados })));
  let n = 0;
  for (const c of clientes) if ((c.id === "/repasse") === repasse) { c.sock.write(q); n++; }
  return n > 0;
}
const comentario = (u, seguidor) => Object.assign({ uniqueId: u, nickname: "Viewer " + u, comment: "pedra" },
                                                   seguidor ? { followRole: 1 } : {});

jogo.listen(0, "127.0.0.1", () => tf.listen(0, "127.0.0.1", () => {
  process.stdout.write(`pronto ${jogo.address().port} ${tf.address().port} ${tf.address().port} 0\n`);
}));
const fila = [];
let ocupado = false;
createInterface({ input: process.stdin }).on("line", (l) => { fila.push(l); proxima(); });
function proxima() {
  if (ocupado || !fila.length) return;
  ocupado = true;
  const [ordem, seq, a, b] = fila.shift().split(" ");
  const fim = (texto) => { process.stdout.write(texto + "\n"); ocupado = false; proxima(); };
  if (ordem === "c") {
    v.tCmd = v.tFill = v.tFim = 0n; v.desde = 0;
    const t0 = v.t0 = agora();
    const ok = enviar(comentario(a, b === "1"), false);
    const rel = (t, veio) => (veio && t !== 0n ? String(t - t0) : "-1");
    const feito = (veio) => { fim(`c ${seq} ${rel(v.tCmd, veio)} ${rel(v.tFill, veio)} ${rel(v.tFim, veio)} ${v.desde}`); v.t0 = 0n; };
    if (!ok) return feito(false);
    const limite = setTimeout(() => { v.espera = null; feito(false); }, 30000);
    v.espera = function f() { if (v.tFim !== 0n) { clearTimeout(limite); feito(true); } else v.espera = f; };
  } else if (ordem === "e") {
    v.tEco = 0n; v.eco = a;
    const t0 = agora();
    enviar(comentario(a, true), true);
    const limite = setTimeout(() => { v.espera = null; fim(`e ${seq} -1 -1`); v.eco = ""; }, 30000);
    v.espera = function f() {
      if (v.tEco !== 0n) { clearTimeout(limite); fim(`e ${seq} ${v.tEco - t0} ${v.tEcoCabeca - t0}`); v.eco = ""; }
      else v.espera = f;
    };
  } else if (ordem === "n") {
    const repasse = [...clientes].filter((c) => c.id === "/repasse").length;
    fim(`n ${seq} ${v.comandos} ${v.fills} ${v.fins} ${v.conexoes} ${clientes.size - repasse} ${repasse} 0`);
  } else if (ordem === "p") {
    fim(`p ${seq} 0 0`);
  } else if (ordem === "x") {
    process.exit(0);
  } else {
    fim(`${ordem} ${seq}`);
  }
}
