"""O que os pares falsos da bancada dividem: a leitura de um quadro WebSocket e a espera dos jogos."""
import asyncio
import time


async def esperar_comando(novo: asyncio.Event, pred, prazo_s):
    fim = time.monotonic() + prazo_s
    while True:
        r = pred()
        if r is not None:
            return r
        resto = fim - time.monotonic()
        if resto <= 0:
            return None
        novo.clear()
        try:
            await asyncio.wait_for(novo.wait(), resto)
        except asyncio.TimeoutError:
            pass


async def ws_ler(reader):
    """Um quadro inteiro, desmascarado: (op, dados)."""
    h = await reader.readexactly(2)
    op, n = h[0] & 0x0F, h[1] & 0x7F
    mascarado = h[1] & 0x80
    if n == 126:
        n = int.from_bytes(await reader.readexactly(2), "big")
    elif n == 127:
        n = int.from_bytes(await reader.readexactly(8), "big")
    m = await reader.readexactly(4) if mascarado else b"\0\0\0\0"
    p = bytearray(await reader.readexactly(n))
    for i in range(n):
        p[i] ^= m[i & 3]
    return op, bytes(p)
