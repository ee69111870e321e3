#!/usr/bin/env python3
"""The comparer of two runs' files (scripts/comparar_arquivos.py) on small trees made here: what its
rules allow passes, and each kind of fault it is there to catch makes it fail."""
import gzip
import io
import json
import os
import struct
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import comparar_arquivos as ca  # noqa: E402

LINUX = {"dados": "/tmp/vantiro-teste-aaaa/Configurações do João", "jogo": "/tmp/vantiro-teste-bbbb",
         "temporaria": "/tmp/vantiro-teste-aaaa", "portas": [30489], "enderecos": ["http://127.0.0.1:30490"],
         "sistema": "linux", "wine": False}
WINDOWS = {"dados": "C:/users/u/Temp/vantiro-teste-cccc/Configurações do João", "jogo": "C:/users/u/Temp/vantiro-teste-dddd",
           "temporaria": "C:/users/u/Temp/vantiro-teste-cccc", "portas": [41000], "enderecos": ["http://127.0.0.1:41001"],
           "sistema": "windows", "wine": True}


def nbt(semente, ultima, nome):
    """A level.dat body: a compound with a seed, a time and the world's name."""
    def s(t):
        b = t.encode()
        return struct.pack(">H", len(b)) + b
    corpo = (b"\x04" + s("RandomSeed") + struct.pack(">q", semente) + b"\x04" + s("LastPlayed") +
             struct.pack(">q", ultima) + b"\x08" + s("LevelName") + s(nome) + b"\x00")
    raiz = b"\x0a" + s("") + b"\x0a" + s("Data") + corpo + b"\x00"
    return gzip.compress(raiz, mtime=ultima // 1000)


def zip_de(membros, hora):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for nome, dados in membros:
            z.writestr(zipfile.ZipInfo(nome, date_time=hora), dados)
    return buf.getvalue()


def arvore(raizes, dados, porta, hora, sep="/"):
    """The files of one run; `dados` the data folder as that system writes it."""
    zhora = (2026, 12, 30) + hora
    hms = "%02d:%02d:%02d" % hora
    return {
        "raizes.json": json.dumps(raizes).encode(),
        "dados/config.json": ('{\n  "segundos_entre_pedidos": 1.5,\n  "som": "sons/a b.mp3",\n  "pasta_saves": %s,\n  "painel_porta": %d\n}\n'
                              % (json.dumps(raizes["jogo"].replace("/", sep) + sep + "saves"), porta)).encode(),
        "dados/registro.txt": ("== SESSÃO INICIADA 2026-12-30 %s == (programa: Vantiro 1.50.2%s)\n"
                               "%s.123    INFO        Registro: %s%sregistro.txt\n%s.200    INFO        Pronto em 0.52s\n"
                               "%s.300    INFO        fim\n%s"
                               "%s.400    FIM         == FIM DA SESSÃO == %s\n"
                               % (hms, "" if sep == "/" else " (.exe)", hms, dados, sep, hms, hms,
                                  "" if sep == "/" else hms + ".350    MC-ABRIU    o latest.log recomeçou\n",
                                  hms, "Ctrl+C" if sep == "/" else "outro programa pediu o fim (taskkill)")).encode(),
        "dados/registros/registro-2026-12-30_%02d-%02d-%02d.txt" % hora:
            ("%s.100    INFO        da vez anterior\n%s.200    INFO        fim de antes\n" % (hms, hms)).encode(),
        "dados/backups_acoes/acoes_presentes-20261230-%02d%02d%02d-436.txt" % hora: "[Rosa]\nsay rosa\n".encode(),
        "saves/Mundo/datapacks/qzv_protecao/pack.mcmeta": b'{\n  "pack": {"pack_format": 15}\n}\n',
        "dados/painel_porta.txt": str(porta).encode(),
        "dados/acoes_plataformas.json": b'{\r\n "versao": 1,\r\n "acoes": []\r\n}',
        # A drawn id may hold a run of digits that looks like a moment since 1970 (Windows' here).
        "dados/relatos-pendentes.json": ('{"pendentes": [{"ass": "%s%02d", "detalhe": "Código: VZT-%06X\\n'
                                         'windows: %s\\nnucleos: 15"}]}'
                                         % ("74a62492c78509" if sep == "/" else "c8ad3d17986424", hora[2], hora[2] * 4099,
                                            "Linux-7" if sep == "/" else "Windows 10")).encode(),
        "saves/Brovanel #1/level.dat": nbt(-12345 - hora[2], 1798642450000 + hora[2], "Brovanel #1"),
        "copia.zip": zip_de([("config.json", b'{"a": 1.5}\n'), ("sons/a b.mp3", b"\x00\x01")], zhora),
    }


def escrever(raiz, arquivos):
    for nome, dados in arquivos.items():
        p = os.path.join(raiz, *nome.split("/"))
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(dados)


def linux():
    return arvore(LINUX, LINUX["dados"], 30489, (14, 53, 33))


def windows():
    """As the Windows program writes it: the system's CR LF in its text files (not in the pack's or
    the port's), the program named as an .exe, and the session ended by taskkill."""
    arv = arvore(WINDOWS, WINDOWS["dados"].replace("/", "\\"), 41000, (15, 2, 7), sep="\\")
    for nome in ("dados/config.json", "dados/registro.txt", "dados/registros/registro-2026-12-30_15-02-07.txt"):
        arv[nome] = arv[nome].replace(b"\n", b"\r\n")
    return arv


class Comparador(unittest.TestCase):
    def comparar(self, a, b):
        with tempfile.TemporaryDirectory() as d:
            escrever(os.path.join(d, "a"), a)
            escrever(os.path.join(d, "b"), b)
            return ca.comparar_pastas(os.path.join(d, "a"), os.path.join(d, "b"))

    def test_o_que_as_regras_permitem_passa(self):
        # Other folders, ports, times, codes, seeds, machine lines and ZIP times; the diary's lines
        # in another order.
        w = windows()
        linhas = w["dados/registro.txt"].split(b"\n")
        w["dados/registro.txt"] = b"\n".join([linhas[2], linhas[1], linhas[0]] + linhas[3:])
        self.assertEqual(self.comparar(linux(), w), [])

    def test_cada_falta_faz_falhar(self):
        def trocar(nome, de, para):
            def f(arv):
                self.assertIn(de, arv[nome], nome)
                arv[nome] = arv[nome].replace(de, para)
            return f

        def zip_com(membros):
            def f(arv):
                arv["copia.zip"] = zip_de(membros, (2026, 12, 30, 15, 2, 7))
            return f

        def sem(nome):
            def f(arv):
                del arv[nome]
            return f

        casos = [
            ("CRLF escrito no Windows no pacote do jogo", "pack.mcmeta",
             trocar("saves/Mundo/datapacks/qzv_protecao/pack.mcmeta", b"\n", b"\r\n")),
            ("ações das plataformas sem CR LF no Windows", "acoes_plataformas.json",
             trocar("dados/acoes_plataformas.json", b"\r\n", b"\n")),
            ("fim de linha depois da porta", "painel_porta.txt", lambda a: a.update({"dados/painel_porta.txt": b"41000\r\n"})),
            ("LF sozinho entre CR LF", "dados/config.json", trocar("dados/config.json", b"1.5,\r\n", b"1.5,\n")),
            ("vírgula decimal", "dados/config.json", trocar("dados/config.json", b"1.5", b"1,5")),
            ("BOM no começo", "dados/config.json", lambda a: a.update({"dados/config.json": b"\xef\xbb\xbf" + a["dados/config.json"]})),
            ("expoente", "dados/config.json", trocar("dados/config.json", b"1.5", b"1.5e+00")),
            ("escape de texto", "dados/registro.txt", trocar("dados/registro.txt", "João".encode(), b"Jo\\u00e3o")),
            ("separador de um caminho relativo", "dados/config.json",
             trocar("dados/config.json", b"sons/a b.mp3", b"sons\\\\a b.mp3")),
            ("configuração sem CR no Windows", "dados/config.json", trocar("dados/config.json", b"\r\n", b"\n")),
            ("linha do diário sem CR", "dados/registro.txt", trocar("dados/registro.txt", b"fim\r\n", b"fim\n")),
            ("diário inteiro sem CR no Windows", "dados/registro.txt", trocar("dados/registro.txt", b"\r\n", b"\n")),
            ("diário arquivado sem CR no Windows", "dados/registros/registro-",
             trocar("dados/registros/registro-2026-12-30_15-02-07.txt", b"\r\n", b"\n")),
            ("linha do diário só de um lado", "dados/registro.txt",
             trocar("dados/registro.txt", b"INFO        fim", b"INFO        fim\r\nxx:xx  INFO        outra")),
            ("arquivo só de um lado", "dados/backups_acoes", sem("dados/backups_acoes/acoes_presentes-20261230-150207-436.txt")),
            ("nome de membro do ZIP com barra invertida", "copia.zip",
             zip_com([("config.json", b'{"a": 1.5}\n'), ("sons\\a b.mp3", b"\x00\x01")])),
            ("membro do ZIP com vírgula decimal", "copia.zip!config.json",
             zip_com([("config.json", b'{"a": 1,5}\n'), ("sons/a b.mp3", b"\x00\x01")])),
            ("membros do ZIP em outra ordem", "copia.zip",
             zip_com([("sons/a b.mp3", b"\x00\x01"), ("config.json", b'{"a": 1.5}\n')])),
            ("texto do NBT", "level.dat", lambda a: a.update({"saves/Brovanel #1/level.dat": nbt(-1, 1, "Brovanel 1")})),
        ]
        for nome, onde, mudar in casos:
            with self.subTest(nome):
                w = windows()
                mudar(w)
                faltas = self.comparar(linux(), w)
                self.assertEqual(len(faltas), 1, faltas)
                self.assertIn(onde, faltas[0])

    def test_linha_de_comando_diz_e_sai_com_1(self):
        w = windows()
        w["dados/config.json"] = w["dados/config.json"].replace(b"1.5", b"1,5")
        with tempfile.TemporaryDirectory() as d:
            escrever(os.path.join(d, "a"), linux())
            escrever(os.path.join(d, "b"), w)
            saida = io.StringIO()
            antigo, sys.stdout = sys.stdout, saida
            try:
                rc = ca.main(["comparar_arquivos.py", os.path.join(d, "a"), os.path.join(d, "b")])
                rc_iguais = ca.main(["comparar_arquivos.py", os.path.join(d, "a"), os.path.join(d, "a")])
            finally:
                sys.stdout = antigo
        self.assertEqual((rc, rc_iguais), (1, 0))
        self.assertIn("DIFERENTE dados/config.json", saida.getvalue())


if __name__ == "__main__":
    unittest.main()
