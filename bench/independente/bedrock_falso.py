"""Jogo Bedrock falso: liga no servidor /connect (como o jogo faz), aceita a cifra que o programa
pede (enableencryption, P-384 + AES-256-CFB8), responde na hora a cada commandRequest com sucesso
e marca a hora de cada um que chega (quadro inteiro lido, antes de decifrar)."""
import asyncio
import base64
import hashlib
import json
import os
import re
import time

from cryptography.hazmat.primitives import hashes, serialization  # noqa: F401
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from comum_pares import esperar_comando, ws_ler as ler_quadro

agora = time.perf_counter_ns


def quadro_cliente(dados: bytes, op=1) -> bytes:
    # o cliente mascara todo quadro (RFC 6455)
    n = len(dados)
    if n < 126:
        h = bytes([0x80 | op, 0x80 | n])
    elif n < 65536:
        h = bytes([0x80 | op, 0x80 | 126]) + n.to_bytes(2, "big")
    else:
        h = bytes([0x80 | op, 0x80 | 127]) + n.to_bytes(8, "big")
    m = os.urandom(4)
    return h + m + bytes(b ^ m[i & 3] for i, b in enumerate(dados))


class LigacaoBedrock:
    """Uma conexão do jogo falso (ao programa ou ao retransmissor)."""

    def __init__(self, dono, origem, cifrar=True):
        self.dono = dono
        self.origem = origem
        self.cifrar = cifrar
        self.enc = self.dec = None
        self.decifrando = False
        self.writer = None
        self.recebidos = 0
        self.assinaturas = []
        self.erros = []
        self.pronta = asyncio.Event()
        self.addon = cifrar
        self.ordens_addon = {}
        self.tags = []

    async def ligar(self, host, porta):
        r, w = await asyncio.open_connection(host, porta)
        self.writer = w
        chave = base64.b64encode(os.urandom(16)).decode()
        w.write((f"GET / HTTP/1.1\r\nHost: {host}:{porta}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 f"Sec-WebSocket-Key: {chave}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        await w.drain()
        cab = await r.readuntil(b"\r\n\r\n")
        if b" 101" not in cab.split(b"\r\n")[0]:
            raise RuntimeError("sem 101: " + cab[:200].decode("latin1"))
        self.pronta.set()
        return asyncio.create_task(self.ler(r))

    def enviar(self, obj):
        dados = json.dumps(obj, separators=(",", ":")).encode()
        if self.enc is not None:
            dados = self.enc.update(dados)
        self.writer.write(quadro_cliente(dados, 1))

    def _cifra(self, pub_b64, sal_b64):
        priv = ec.generate_private_key(ec.SECP384R1())
        outro = serialization.load_der_public_key(base64.b64decode(pub_b64))
        segredo = priv.exchange(ec.ECDH(), outro)
        chave = hashlib.sha256(base64.b64decode(sal_b64) + segredo).digest()
        iv = chave[:16]
        c = Cipher(algorithms.AES(chave), modes.CFB8(iv))
        minha = base64.b64encode(priv.public_key().public_bytes(
            serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)).decode()
        return minha, c.encryptor(), c.decryptor()

    async def ler(self, r):
        try:
            while True:
                op, p = await ler_quadro(r)
                t = agora()
                if op == 9:
                    self.writer.write(quadro_cliente(p, 10))
                    continue
                if op == 8:
                    break
                if op not in (1, 2, 0):
                    continue
                if self.dec is not None and not self.decifrando:
                    try:
                        if p.lstrip().startswith(b"{"):
                            json.loads(p)
                        else:
                            raise ValueError
                    except ValueError:
                        self.decifrando = True
                if self.decifrando:
                    p = self.dec.update(p)
                try:
                    msg = json.loads(p)
                except ValueError:
                    self.erros.append(("json", p[:80].hex()))
                    continue
                self.recebidos += 1
                cab = msg.get("header", {}) or {}
                corpo = msg.get("body", {}) or {}
                prop = cab.get("messagePurpose")
                rid = cab.get("requestId")
                if prop == "subscribe":
                    self.assinaturas.append(corpo.get("eventName"))
                    continue
                if prop != "commandRequest":
                    self.erros.append(("proposito", str(prop)))
                    continue
                linha = str(corpo.get("commandLine", ""))
                self.dono.anotar(t, self.origem, linha)
                resp_corpo = {"statusCode": 0, "statusMessage": ""}
                m = re.match(r'enableencryption "([^"]+)" "([^"]+)"', linha)
                nova = None
                if m and self.cifrar:
                    minha, enc, dec = self._cifra(m.group(1), m.group(2))
                    resp_corpo["publicKey"] = minha
                    nova = (enc, dec)
                elif linha.startswith("tag @s list"):
                    resp_corpo["statusMessage"] = (f"Jogador1 tem {len(self.tags)} tags: " + ", ".join(self.tags)
                                                   if self.tags else "Jogador1 não tem tags")
                elif linha.startswith("tag @s remove "):
                    nome = linha[len("tag @s remove "):].strip().strip('"')
                    if nome in self.tags:
                        self.tags.remove(nome)
                resp = {"header": {"version": 1, "requestId": rid, "messagePurpose": "commandResponse",
                                   "messageType": "commandResponse"}, "body": resp_corpo}
                self.enviar(resp)  # a resposta da cifra vai em claro; o que vem depois, cifrado
                if nova:
                    self.enc, self.dec = nova
                # o pacote Vantiro no mundo: responde cada ordem pelo chat, como o add-on faz
                if self.addon:
                    mo = re.search(r"scriptevent vantiro:([a-z]+) (\{.*\})", linha)
                    if mo:
                        try:
                            ordem = json.loads(mo.group(2))
                        except ValueError:
                            ordem = {}
                        op = mo.group(1)
                        extra = {"ping": "v=0_4_0", "estado": "vida=20,dim=overworld,x=0,y=64,z=0",
                                 "chunk": "blocos=4096,ms=3", "fill": "blocos=4096,ms=3", "fillc": "blocos=4096,ms=3",
                                 "tpal": "x=0,y=64,z=0"}.get(op, "")
                        txt = f"VZO {ordem.get('i', '')} ok" + (f" {extra}" if extra else "")
                        self.ordens_addon[op] = self.ordens_addon.get(op, 0) + 1
                        canais = ordem.get("c") or "t"
                        if "t" in canais:
                            # o canal padrão do add-on: uma tag no jogador, lida pelo "tag @s list"
                            self.tags.append(f"vzo.{ordem.get('i', '')}.ok" + (f".{extra}" if extra else ""))
                        if "s" in canais or "m" in canais:
                          self.enviar({"header": {"version": 1, "requestId": "00000000-0000-0000-0000-000000000000",
                                                "messagePurpose": "event", "eventName": "PlayerMessage"},
                                     "body": {"message": txt, "sender": "Jogador1", "receiver": "", "type": "chat"}})
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            self.writer.close()


class BedrockFalso:
    """Mesma interface do jogo Java falso da bancada: cmds (t_ns, origem, comando), novo, esperar."""

    def __init__(self, piso):
        self.piso = piso
        self.cmds = []
        self.novo = asyncio.Event()
        self.pedido_programa = None
        self.brutos = {}
        self.conexoes = {}
        self.vazias = {}
        self.aberturas = []
        self.gets = 0

    def anotar(self, t, origem, linha):
        self.cmds.append((t, origem, linha))
        self.novo.set()

    async def esperar(self, pred, prazo_s):
        return await esperar_comando(self.novo, pred, prazo_s)
