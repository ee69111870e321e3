// A QR code (byte mode, error correction M, versions 1 to 10) drawn as one SVG path, for the phone
// link of the "Celular" card: the phone's camera opens the link without typing it.
(function () {
  "use strict";
  const ECC_POR_BLOCO = [0, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26];
  const BLOCOS = [0, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5];

  function mul(x, y) {
    let z = 0;
    for (let i = 7; i >= 0; i--) {
      z = (z << 1) ^ ((z >>> 7) * 0x11d);
      z ^= ((y >>> i) & 1) * x;
    }
    return z & 0xff;
  }
  function divisor(grau) {
    const r = new Array(grau).fill(0);
    r[grau - 1] = 1;
    let raiz = 1;
    for (let i = 0; i < grau; i++) {
      for (let j = 0; j < grau; j++) {
        r[j] = mul(r[j], raiz);
        if (j + 1 < grau) r[j] ^= r[j + 1];
      }
      raiz = mul(raiz, 2);
    }
    return r;
  }
  function resto(dados, div) {
    const r = new Array(div.length).fill(0);
    for (const b of dados) {
      const f = b ^ r.shift();
      r.push(0);
      for (let i = 0; i < div.length; i++) r[i] ^= mul(div[i], f);
    }
    return r;
  }
  function modulosBrutos(v) {
    let r = (16 * v + 128) * v + 64;
    if (v >= 2) {
      const n = Math.floor(v / 7) + 2;
      r -= (25 * n - 10) * n - 55;
      if (v >= 7) r -= 36;
    }
    return r;
  }
  const palavrasDeDados = (v) => Math.floor(modulosBrutos(v) / 8) - ECC_POR_BLOCO[v] * BLOCOS[v];
  function alinhamentos(v) {
    if (v === 1) return [];
    const n = Math.floor(v / 7) + 2, tam = v * 4 + 17;
    const passo = Math.ceil((v * 4 + 4) / (n * 2 - 2)) * 2;
    const r = [6];
    for (let p = tam - 7; r.length < n; p -= passo) r.splice(1, 0, p);
    return r;
  }

  function codificar(texto) {
    const bytes = Array.from(new TextEncoder().encode(texto));
    let v = 1;
    while (v <= 10 && 4 + (v < 10 ? 8 : 16) + bytes.length * 8 > palavrasDeDados(v) * 8) v++;
    if (v > 10) return null;
    const bits = [];
    const por = (valor, n) => { for (let i = n - 1; i >= 0; i--) bits.push((valor >>> i) & 1); };
    por(4, 4);
    por(bytes.length, v < 10 ? 8 : 16);
    for (const b of bytes) por(b, 8);
    const cap = palavrasDeDados(v) * 8;
    por(0, Math.min(4, cap - bits.length));
    por(0, (8 - bits.length % 8) % 8);
    for (let p = 0xec; bits.length < cap; p ^= 0xec ^ 0x11) por(p, 8);
    const dados = [];
    for (let i = 0; i < bits.length; i += 8) dados.push(parseInt(bits.slice(i, i + 8).join(""), 2));
    // Blocks with their error correction, interleaved.
    const nb = BLOCOS[v], ecc = ECC_POR_BLOCO[v], brutas = Math.floor(modulosBrutos(v) / 8);
    const curtos = nb - brutas % nb, curto = Math.floor(brutas / nb);
    const div = divisor(ecc), blocos = [];
    for (let i = 0, k = 0; i < nb; i++) {
      const d = dados.slice(k, k + curto - ecc + (i < curtos ? 0 : 1));
      k += d.length;
      const b = d.concat(resto(d, div));
      if (i < curtos) b.splice(curto - ecc, 0, 0);
      blocos.push(b);
    }
    const finais = [];
    for (let i = 0; i < blocos[0].length; i++)
      blocos.forEach((b, j) => { if (i !== curto - ecc || j >= curtos) finais.push(b[i]); });
    return { v, finais };
  }

  function matriz(v, finais, mascara) {
    const tam = v * 4 + 17;
    const m = Array.from({ length: tam }, () => new Array(tam).fill(false));
    const fixo = Array.from({ length: tam }, () => new Array(tam).fill(false));
    const pos = (x, y, escuro) => { m[y][x] = escuro; fixo[y][x] = true; };
    for (let i = 0; i < tam; i++) { pos(6, i, i % 2 === 0); pos(i, 6, i % 2 === 0); }
    for (const [cx, cy] of [[3, 3], [tam - 4, 3], [3, tam - 4]])
      for (let dy = -4; dy <= 4; dy++) for (let dx = -4; dx <= 4; dx++) {
        const x = cx + dx, y = cy + dy, d = Math.max(Math.abs(dx), Math.abs(dy));
        if (x >= 0 && x < tam && y >= 0 && y < tam) pos(x, y, d !== 2 && d !== 4);
      }
    const al = alinhamentos(v), u = al.length - 1;
    al.forEach((a, i) => al.forEach((b, j) => {
      if ((i === 0 && j === 0) || (i === 0 && j === u) || (i === u && j === 0)) return;
      for (let dy = -2; dy <= 2; dy++) for (let dx = -2; dx <= 2; dx++) pos(a + dx, b + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
    }));
    // Format bits (level M = 0) with the mask.
    let r = mascara;
    for (let i = 0; i < 10; i++) r = (r << 1) ^ ((r >>> 9) * 0x537);
    const f = ((mascara << 10) | r) ^ 0x5412, bit = (i) => ((f >>> i) & 1) === 1;
    for (let i = 0; i <= 5; i++) pos(8, i, bit(i));
    pos(8, 7, bit(6)); pos(8, 8, bit(7)); pos(7, 8, bit(8));
    for (let i = 9; i < 15; i++) pos(14 - i, 8, bit(i));
    for (let i = 0; i < 8; i++) pos(tam - 1 - i, 8, bit(i));
    for (let i = 8; i < 15; i++) pos(8, tam - 15 + i, bit(i));
    pos(8, tam - 8, true);
    if (v >= 7) {
      let rv = v;
      for (let i = 0; i < 12; i++) rv = (rv << 1) ^ ((rv >>> 11) * 0x1f25);
      const b = (v << 12) | rv;
      for (let i = 0; i < 18; i++) {
        const e = ((b >>> i) & 1) === 1, a = tam - 11 + i % 3, c = Math.floor(i / 3);
        pos(a, c, e); pos(c, a, e);
      }
    }
    const regra = [(x, y) => (x + y) % 2 === 0, (x, y) => y % 2 === 0, (x) => x % 3 === 0, (x, y) => (x + y) % 3 === 0,
                   (x, y) => (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0, (x, y) => (x * y) % 2 + (x * y) % 3 === 0,
                   (x, y) => ((x * y) % 2 + (x * y) % 3) % 2 === 0, (x, y) => ((x + y) % 2 + (x * y) % 3) % 2 === 0][mascara];
    let i = 0;
    for (let dir = tam - 1; dir >= 1; dir -= 2) {
      if (dir === 6) dir = 5;
      for (let k = 0; k < tam; k++) for (let j = 0; j < 2; j++) {
        const x = dir - j, subindo = ((dir + 1) & 2) === 0, y = subindo ? tam - 1 - k : k;
        if (fixo[y][x]) continue;
        let e = false;
        if (i < finais.length * 8) { e = ((finais[i >>> 3] >>> (7 - (i & 7))) & 1) === 1; i++; }
        m[y][x] = e !== regra(x, y);
      }
    }
    return m;
  }

  // Runs of five or more, 2x2 blocks and the dark share (the finder-look-alike rule left out).
  function penalidade(m) {
    const tam = m.length;
    let p = 0, escuros = 0;
    for (let a = 0; a < tam; a++) for (const linha of [true, false]) {
      let n = 0, ant = null;
      for (let b = 0; b < tam; b++) {
        const c = linha ? m[a][b] : m[b][a];
        if (c === ant) n++; else { if (n >= 5) p += n - 2; n = 1; ant = c; }
      }
      if (n >= 5) p += n - 2;
    }
    for (let y = 0; y < tam; y++) for (let x = 0; x < tam; x++) {
      if (m[y][x]) escuros++;
      if (x + 1 < tam && y + 1 < tam && m[y][x] === m[y][x + 1] && m[y][x] === m[y + 1][x] && m[y][x] === m[y + 1][x + 1]) p += 3;
    }
    return p + (Math.ceil(Math.abs(escuros * 20 - tam * tam * 10) / (tam * tam)) - 1) * 10;
  }

  function svg(texto) {
    const c = codificar(String(texto));
    if (!c) return null;
    let melhor = null, pm = Infinity;
    for (let k = 0; k < 8; k++) {
      const m = matriz(c.v, c.finais, k), p = penalidade(m);
      if (p < pm) { pm = p; melhor = m; }
    }
    const tam = melhor.length, borda = 4, ns = "http://www.w3.org/2000/svg";
    let d = "";
    for (let y = 0; y < tam; y++) for (let x = 0; x < tam; x++) if (melhor[y][x]) d += "M" + (x + borda) + " " + (y + borda) + "h1v1h-1z";
    const s = document.createElementNS(ns, "svg");
    s.setAttribute("viewBox", "0 0 " + (tam + 2 * borda) + " " + (tam + 2 * borda));
    s.setAttribute("width", "220");
    s.setAttribute("height", "220");
    s.setAttribute("role", "img");
    const fundo = document.createElementNS(ns, "rect");
    fundo.setAttribute("width", "100%"); fundo.setAttribute("height", "100%"); fundo.setAttribute("fill", "#fff");
    const caminho = document.createElementNS(ns, "path");
    caminho.setAttribute("d", d); caminho.setAttribute("fill", "#000");
    s.append(fundo, caminho);
    s.dataset.versao = String(c.v);
    return s;
  }
  window.VantiroQR = Object.freeze({ svg: svg, matriz: (texto, mascara) => { const c = codificar(String(texto)); return c ? matriz(c.v, c.finais, mascara) : null; } });
})();
