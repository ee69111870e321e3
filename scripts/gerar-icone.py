#!/usr/bin/env python3
"""Makes dados/icone.ico (the program's icon: tray, windows, Explorer) from web/icone_painel.png.

    python3 scripts/gerar-icone.py

Sizes 16 to 64 as 32-bit bitmaps (what every part of Windows reads), the full 192 and the 256
that Explorer's large views and the taskbar of a high-DPI screen ask for as PNG.
Only the standard library: the picture is an 8-bit RGBA PNG, scaled down by whole factors
(each pixel of the result the average of a square of the original, weighted by alpha) and up to
256 by bilinear interpolation of the alpha-weighted colours.
"""
import pathlib
import struct
import sys
import zlib

RAIZ = pathlib.Path(__file__).resolve().parent.parent
ORIGEM = RAIZ / "web" / "icone_painel.png"
DESTINO = RAIZ / "dados" / "icone.ico"
TAMANHOS = (16, 24, 32, 48, 64)
GRANDE = 256


def ler_png(dados):
    if dados[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("não é um PNG")
    pos, idat, largura = 8, b"", 0
    while pos < len(dados):
        n, tipo = struct.unpack(">I4s", dados[pos:pos + 8])
        corpo = dados[pos + 8:pos + 8 + n]
        pos += 12 + n
        if tipo == b"IHDR":
            largura, altura, bits, cor, _, _, entrelacado = struct.unpack(">IIBBBBB", corpo)
            if bits != 8 or cor != 6 or entrelacado:
                sys.exit("o PNG precisa ser RGBA de 8 bits, sem entrelaçamento")
        elif tipo == b"IDAT":
            idat += corpo
    cru = zlib.decompress(idat)
    linha = largura * 4
    px, anterior = [], bytearray(linha)
    for y in range(altura):
        f = cru[y * (linha + 1)]
        atual = bytearray(cru[y * (linha + 1) + 1:(y + 1) * (linha + 1)])
        for i in range(linha):
            a = atual[i - 4] if i >= 4 else 0
            b = anterior[i]
            c = anterior[i - 4] if i >= 4 else 0
            if f == 1:
                atual[i] = (atual[i] + a) & 255
            elif f == 2:
                atual[i] = (atual[i] + b) & 255
            elif f == 3:
                atual[i] = (atual[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                atual[i] = (atual[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        px.append(atual)
        anterior = atual
    return largura, altura, px


def reduzir(largura, px, n):
    k = largura // n
    saida = []
    for y in range(n):
        linha = []
        for x in range(n):
            soma = [0, 0, 0, 0]
            for yy in range(y * k, (y + 1) * k):
                for xx in range(x * k, (x + 1) * k):
                    r, g, b, a = px[yy][xx * 4:xx * 4 + 4]
                    soma[0] += r * a
                    soma[1] += g * a
                    soma[2] += b * a
                    soma[3] += a
            a = soma[3]
            linha.append((soma[0] // a, soma[1] // a, soma[2] // a, a // (k * k)) if a else (0, 0, 0, 0))
        saida.append(linha)
    return saida


def ampliar(largura, px, n):
    """The picture at n × n (n larger than it), each pixel read between the four nearest."""
    def ponto(x, y):
        r, g, b, a = px[y][x * 4:x * 4 + 4]
        return (r * a, g * a, b * a, a)
    saida = []
    escala = largura / n
    for y in range(n):
        fy = min(max((y + 0.5) * escala - 0.5, 0), largura - 1)
        y0 = int(fy)
        y1, ty = min(y0 + 1, largura - 1), fy - y0
        linha = []
        for x in range(n):
            fx = min(max((x + 0.5) * escala - 0.5, 0), largura - 1)
            x0 = int(fx)
            x1, tx = min(x0 + 1, largura - 1), fx - x0
            cantos = (ponto(x0, y0), ponto(x1, y0), ponto(x0, y1), ponto(x1, y1))
            pesos = ((1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty)
            soma = [sum(c[i] * w for c, w in zip(cantos, pesos)) for i in range(4)]
            a = soma[3]
            linha.append(tuple(min(255, round(soma[i] / a)) for i in range(3)) + (min(255, round(a)),)
                         if a > 0 else (0, 0, 0, 0))
        saida.append(linha)
    return saida


def png_de(px, n):
    def pedaco(tipo, corpo):
        return struct.pack(">I", len(corpo)) + tipo + corpo + struct.pack(">I", zlib.crc32(tipo + corpo))
    cru = b"".join(b"\0" + bytes(v for p in linha for v in p) for linha in px)
    return (b"\x89PNG\r\n\x1a\n" + pedaco(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            pedaco(b"IDAT", zlib.compress(cru, 9)) + pedaco(b"IEND", b""))


def bitmap(px, n):
    cab = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, n * n * 4, 0, 0, 0, 0)
    cores = b"".join(bytes((b, g, r, a)) for linha in reversed(px) for (r, g, b, a) in linha)
    mascara = b"\0" * (((n + 31) // 32) * 4 * n)  # the alpha channel says what shows
    return cab + cores + mascara


def main():
    png = ORIGEM.read_bytes()
    largura, altura, px = ler_png(png)
    if largura != altura or any(largura % n for n in TAMANHOS):
        sys.exit("o PNG precisa ser quadrado e múltiplo de todos os tamanhos")
    imagens = [(n, bitmap(reduzir(largura, px, n), n)) for n in TAMANHOS] + [(largura, png)]
    if largura < GRANDE:
        imagens.append((GRANDE, png_de(ampliar(largura, px, GRANDE), GRANDE)))
    indice = struct.pack("<HHH", 0, 1, len(imagens))
    pos = 6 + 16 * len(imagens)
    corpo = b""
    for n, dados in imagens:
        indice += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(dados), pos)
        pos += len(dados)
        corpo += dados
    DESTINO.write_bytes(indice + corpo)
    print(DESTINO)


if __name__ == "__main__":
    main()
