// Error reports: the cleaning against Python's `re` with the same patterns, the summary and
// signature of a program error, and the queue on disk (repeats from many threads, its cap, the
// tags that count only during a live, the file's bytes, a call coming back from the context).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/relogio.hpp"
#include "programa/auxiliar.hpp"
#include "programa/relatorios/relatos.hpp"
#include "apoio/wine.hpp"

namespace {

namespace rel = programa::relatos;
namespace fs = std::filesystem;
using Json = rel::Json;

// The cleaning's patterns and steps as Python writes them; the test hands the same texts to both.
const char* const ORACULO_LIMPEZA = R"py(
import json, re, sys
nomes = json.loads(sys.argv[1])
textos = json.load(open(sys.argv[2], encoding='utf-8'))
espectadores = sorted(json.loads(sys.argv[3]), key=len, reverse=True)
PAL = {'acao','acoes','bedrock','card','cfg','chat','chunks','comandos','conta','drops','java','kick','kit',
       'livepix','mensagens','minecraft','mobs','modo','mundo','overlay','overlays','plataformas','presente',
       'presentes','regras','seguir','som','sons','streamerbot','sub','tikfinity','tiktok','twitch','youtube'}
IDENT = re.compile(r'^[\w.\-/:\[\]]{1,60}$')
SINAL = re.compile(r'(?i)[/\\:\[\]]|\.(?:json|txt|py|js|css|html|jar|log|mcpack|png|jpg|jpeg|mp3|wav|ogg|m4a|dat|seguro|exe|zip)$')
def troca(m):
    d = m.group(0)[1:-1]
    return m.group(0) if IDENT.search(d) and (SINAL.search(d) or d.lower() in PAL) else "'\u2026'"
def sem_aspas(t):
    return re.sub(r'"[^"\n]{1,300}"|' + r"'[^'\n]{1,300}'", troca, t)
def limpar_texto(t):
    for n in nomes:
        t = re.sub(re.escape(n), '<jogador>', t, flags=re.I)
    for n in espectadores:
        t = re.sub(re.escape(n), '<espectador>', t, flags=re.I)
    t = re.sub(r'(?m)(Entity Name:[ \t]*)[^\r\n]+', r'\1<espectador>', t)
    t = re.sub(r'(?i)([a-z]:[\\/]+users[\\/]+)[^\\/\s"' + "'" + r'<>]+', r'\1<usuario>', t)
    t = re.sub(r'(?i)(/(?:home|users)/)[^/\s"' + "'" + r'<>]+', r'\1<usuario>', t)
    t = re.sub(r'[\w.+-]+@[\w-]+(?:\.[\w-]+)+', '<email>', t)
    t = re.sub(r'(?i)[\w.+-]+\s*(?:[(\[{]\s*(?:at|arroba)\s*[)\]}]|\sarroba\s)\s*[\w-]+(?:\s*(?:\.|[(\[{]\s*(?:dot|ponto)\s*[)\]}]|\sponto\s)\s*[\w-]+)+', '<email>', t)
    t = re.sub(r'(https?://[^\s"' + "'" + r'<>?#]+)[?#][^\s"' + "'" + r'<>]*', r'\1', t)
    t = re.sub(r'(?i)(?<![^\W_])(?:bearer|token|secret|segredo|senha|password|passwd|api[_-]?key|authorization|sessao|sess[ãa]o)\b\s*[:=]?\s*["' + "'" + r']?[^\s"' + "'" + r',}]{4,}', '<segredo>', t)
    t = re.sub(r'\b[0-9A-Fa-f]{4}(?:-[0-9A-Fa-f]{4}){3}\b', '<pc>', t)
    t = re.sub(r'\b[A-Za-z0-9_\-]{32,}\b', '<chave>', t)
    t = re.sub(r'\b\d{1,3}(?:\.\d{1,3}){3}\b', '<ip>', t)
    t = re.sub(r'(?<![\w.])\d{3}\.?\d{3}\.?\d{3}-?\d{2}(?![\w])', '<número>', t)
    t = re.sub(r'(?<![\d])(?:\d[ \-]?){12,18}\d(?![\d])', '<número>', t)
    t = re.sub(r'(?<![\d.])\d{1,2}\.\d{3}\.\d{3}-[\dXx](?![\w])', '<número>', t)
    t = re.sub(r'(?<!\d)(?<!\d[ .\-/])\d(?:[ .\-/]?\d){9,10}(?![ .\-/]?\d)(?!:)', '<número>', t)
    t = re.sub(r'(?<![\w+])(?:\+\d{1,3}[ .\-]?)?(?:\(\d{2}\)|\d{2})[ .\-]?9?\d{4}[ .\-]?\d{4}(?![\w])', '<número>', t)
    return t
json.dump([[limpar_texto(t), sem_aspas(t)] for t in textos], sys.stdout, ensure_ascii=False)
)py";

TEST(LimpezaDosRelatos, IgualAoPythonComOsMesmosPadroes) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  const std::vector<std::string> textos = {
      "Zephyrine entrou; zephyrine saiu; ZEPHYRINE!",
      "C:\\Users\\Maria Clara\\AppData\\x.json e c:/users/joao/desktop",
      "/home/ana/.config e /Users/bia/Library",
      "mande para fulano.da-silva+tag@exemplo.com.br já",
      "veja https://site.com/caminho?token=abc#frag e http://a.b/c#x",
      "client_secret=abcdef123 access_token: xyz98765 mytoken=naosome Bearer eyJhbGciOi",
      "senha: \"hunter22\" sessão=abcd1234 api-key=zzzz9999",
      "pc 1A2B-3C4D-5E6F-7A8B chave " + std::string(40, 'k') + " ip 192.168.0.10",
      "abriu 'config.json' e \"Fulano de Tal\" com 'tiktok' e 'Zephyrine' e 'um nome'",
      "Ção Ñandú: ZEPHYRINE_ e xZephyrine",
      "-- Entity being ticked --\nDetails:\n\tEntity Type: minecraft:zombie\n\tEntity Name: Rosa Choque 2\r\n\tEntity ID: 1234",
      "bob_viewer99 mandou rosa; BOB_VIEWER99 de novo; Bob_Viewer9 e Lia",
      "cartão 4929 3812 7765 0042 ou 4929381277650042 ou 4929-3812-7765-004; fone (11) 98765-4321, "
      "+55 11 98765 4321, 11987654321 e 1134567890",
      "fica: 2026-12-27 10:54:06, versão 1.20.1, porta 47233, 12 de 300, pedido 1234567, tempo -12.5s",
      "",
      "cpf 123.456.789-09, 98765432100 ou 111444777-35; ip 10.0.0.1 e versão 1.21.11",
      "cpf12345678909, 123 456 789 09, 123456789/09, fone 11 9 1234 5678, rg 12.345.678-9 e 12.345.678-X, "
      "fulano(at)gmail.com, bia [arroba] exemplo [ponto] com e ana arroba site.com.br; fica: erro at main.cpp",
  };
  rel::esquecer_espectadores();
  for (const char* n : {"Bob_Viewer9", "bob_viewer99", "  Lia ", "xy", "Bob_Viewer9"}) rel::anotar_espectador(n);
  EXPECT_EQ(rel::espectadores_anotados(), (std::vector<std::string>{"bob_viewer99", "Bob_Viewer9", "Lia"}));
  rel::definir_nomes(Json::array({"Zephyrine", "  ab ", "Ana Clara"}));
  EXPECT_EQ(rel::nomes_da_pessoa(), (std::vector<std::string>{"Zephyrine", "Ana Clara"}));
  apoio::PastaTemporaria pasta;
  teste::escrever(pasta.caminho() / "oraculo.py", ORACULO_LIMPEZA);
  teste::escrever(pasta.caminho() / "textos.json", Json(textos).dump());
  const auto r = teste::rodar(teste::python() + " " + teste::aspas((pasta.caminho() / "oraculo.py").string()) + " " +
                              teste::aspas(Json(rel::nomes_da_pessoa()).dump()) + " " +
                              teste::aspas((pasta.caminho() / "textos.json").string()) + " " +
                              teste::aspas(Json(rel::espectadores_anotados()).dump()));
  ASSERT_EQ(r.status, 0) << r.saida;
  const Json esperado = Json::parse(r.saida);
  ASSERT_EQ(esperado.size(), textos.size());
  for (std::size_t i = 0; i < textos.size(); ++i) {
    EXPECT_EQ(rel::limpar_texto(textos[i]), esperado[i][0].get<std::string>()) << textos[i];
    EXPECT_EQ(rel::_sem_aspas(textos[i]), esperado[i][1].get<std::string>()) << textos[i];
  }
  // The keyword's edge: caught after "_" or a blank, not inside a word.
  const std::string s = rel::limpar_texto("client_secret=abcdef123 mytoken=naosome");
  EXPECT_EQ(s, "client_<segredo> mytoken=naosome");
  // What the cleaning must take out and keep, whatever the oracle says.
  const std::string crash = rel::limpar_texto(textos[10]);
  EXPECT_NE(crash.find("Entity Name: <espectador>\r\n"), std::string::npos) << crash;
  const std::string numeros = rel::limpar_texto(textos[12]);
  for (const char* fica_nao : {"4929", "98765", "4321", "1134567890"}) EXPECT_EQ(numeros.find(fica_nao), std::string::npos) << numeros;
  EXPECT_EQ(rel::limpar_texto(textos[13]), textos[13]);
  EXPECT_EQ(rel::limpar_texto(textos[15]), "cpf <número>, <número> ou <número>; ip <ip> e versão 1.21.11");
  // Each spelling of a personal number or an e-mail, cleaned; an English "at" stays.
  EXPECT_EQ(rel::limpar_texto(textos[16]),
            "cpf<número>, <número>, <número>, fone <número>, rg <número> e <número>, <email>, <email> e <email>; fica: "
            "erro at main.cpp");
  rel::definir_nomes(Json());
  EXPECT_TRUE(rel::nomes_da_pessoa().empty());
  // The oldest viewer makes room for a new one past the cap.
  rel::esquecer_espectadores();
  for (int i = 0; i < 301; ++i) rel::anotar_espectador("viewer" + std::to_string(i));
  const auto lista = rel::espectadores_anotados();
  EXPECT_EQ(lista.size(), 300u);
  EXPECT_EQ(std::count(lista.begin(), lista.end(), "viewer0"), 0);
  EXPECT_EQ(std::count(lista.begin(), lista.end(), "viewer300"), 1);
  rel::esquecer_espectadores();
}

TEST(ResumoDoErro, AssinaturaResumoECategoria) {
  EXPECT_EQ(rel::_hash({"abc"}), "ba7816bf8f01cfea");
  const std::string tb1 =
      "Traceback (most recent call last):\n"
      "  File \"C:\\Users\\Ana\\vantiro\\principal.py\", line 120, in rodar\n"
      "    fazer(\"segredo da Ana\")\n"
      "  File \"/opt/x/modulo.py\", line 7, in fazer\n"
      "ValueError: valor 'ruim' em 10.0.0.1\n";
  // The same error at other lines and with another message: one signature.
  std::string tb2 = tb1;
  tb2.replace(tb2.find("line 120"), 8, "line 999");
  tb2.replace(tb2.find("valor 'ruim'"), 12, "outro valor");
  const rel::Resumido a = rel::resumir("EXCECAO", tb1), b = rel::resumir("EXCECAO", tb2);
  EXPECT_EQ(a.assinatura, b.assinatura);
  EXPECT_NE(a.assinatura, rel::resumir("PAINEL-API", tb1).assinatura);
  EXPECT_EQ(a.resumo, "ValueError em fazer (modulo.py)");
  EXPECT_EQ(a.cat, "app");
  EXPECT_EQ(a.detalhe.find("Ana"), std::string::npos) << a.detalhe;
  EXPECT_EQ(a.detalhe.find("10.0.0.1"), std::string::npos) << a.detalhe;
  EXPECT_NE(a.detalhe.find("principal.py:120  rodar"), std::string::npos) << a.detalhe;
  // Chained: the last traceback counts.
  const rel::Resumido c = rel::resumir("EXCECAO", "Traceback (most recent call last):\n  File \"a.py\", line 1, in um\n"
                                                   "KeyError: 'x'\n\nDuring handling...\n" + tb1);
  EXPECT_EQ(c.assinatura, a.assinatura);
  // Frames as the program's diary writes them; a kind that points at the computer.
  const rel::Resumido d = rel::resumir("EXCECAO", "erro de programa em tarefa:\nTraceback (most recent call last):\n"
                                                   "  File \"vantiro\", line 0, in principal::rodar\n"
                                                   "MemoryError: std::bad_alloc: std::bad_alloc\n");
  EXPECT_EQ(d.resumo, "MemoryError em principal::rodar (vantiro)");
  EXPECT_EQ(d.cat, "pc");
  // Plain text: its numbers do not split the signature; the tag's category holds.
  const rel::Resumido e = rel::resumir("TRAVOU", "o laço travou por 12 s\nmais texto"),
                      f = rel::resumir("TRAVOU", "o laço travou por 31 s");
  EXPECT_EQ(e.assinatura, f.assinatura);
  EXPECT_EQ(e.cat, "travou");
  EXPECT_EQ(e.resumo, "o laço travou por 12 s");
  EXPECT_EQ(rel::resumir("EXCECAO", "\n\n").resumo, "Erro sem texto");
}

class Fila : public ::testing::Test {
 protected:
  apoio::PastaTemporaria pasta;
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  Json ctx = Json{{"ao_vivo", false}};
};

TEST_F(Fila, RepeticoesDeVariasThreadsContamExato) {
  rel::Relatos f(pasta.caminho(), {}, [this] { return ctx; });
  std::vector<std::thread> ts;
  for (int k = 0; k < 8; ++k)
    ts.emplace_back([&f] {
      for (int i = 0; i < 50; ++i) f.registrar("EXCECAO", "falhou a leitura " + std::to_string(i));
    });
  for (auto& t : ts) t.join();
  ASSERT_EQ(f.quantos(), 1u);
  EXPECT_EQ(f.pendentes()[0].n, 400);
  // Repeats within 5 s stay in memory; the next write after that carries them.
  relogio->avancar(6);
  EXPECT_TRUE(f.registrar("EXCECAO", "falhou a leitura 9"));
  rel::Relatos de_novo(pasta.caminho());
  ASSERT_EQ(de_novo.quantos(), 1u);
  EXPECT_EQ(de_novo.pendentes()[0].n, 401);
  // The computer's clock set back an hour: the repeats still reach the file 5 s after the last write.
  relogio->acertar_parede(-3600);
  relogio->avancar(6);
  EXPECT_TRUE(f.registrar("EXCECAO", "falhou a leitura 9"));
  EXPECT_EQ(rel::Relatos(pasta.caminho()).pendentes()[0].n, 402);
}

TEST_F(Fila, LimiteTagsEArquivo) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  rel::Relatos f(pasta.caminho(), {}, [this] { return ctx; });
  EXPECT_FALSE(f.registrar("INFO", "não é de relatar"));
  EXPECT_FALSE(f.registrar("CONEXAO", "TikFinity caiu"));  // only during a live
  ctx["ao_vivo"] = true;
  EXPECT_TRUE(f.registrar("CONEXAO", "TikFinity caiu"));
  EXPECT_EQ(f.pendentes()[0].g, 1);
  EXPECT_TRUE(f.urgente());
  for (int i = 0; f.quantos() < rel::MAX_PENDENTES; ++i)
    ASSERT_TRUE(f.registrar("EXCECAO", "erro diferente " + std::string(1, static_cast<char>('a' + i % 26)) +
                                           std::string(1 + i / 26, 'z')));
  EXPECT_FALSE(f.registrar("EXCECAO", "mais um, o 51º"));
  EXPECT_TRUE(f.registrar("CONEXAO", "TikFinity caiu"));  // a known one still counts
  // The file: one line as Python's json.dumps writes it, loaded back whole.
  const fs::path arq = pasta.caminho() / rel::ARQUIVO_PENDENTES;
  teste::escrever(pasta.caminho() / "cmp.py",
                  "import json,sys\ns=open(sys.argv[1],encoding='utf-8').read()\nprint(json.dumps(json.loads(s))==s)\n");
  EXPECT_EQ(teste::rodar(teste::python() + " " + teste::aspas((pasta.caminho() / "cmp.py").string()) + " " +
                         teste::aspas(arq.string()))
                .saida,
            "True\n");
  rel::Relatos lida(pasta.caminho());
  EXPECT_EQ(lida.quantos(), rel::MAX_PENDENTES);
  // Switched off: nothing enters, and the sender empties the queue.
  rel::Relatos desligada(pasta.caminho(), [] { return false; });
  EXPECT_FALSE(desligada.registrar("EXCECAO", "novo"));
  EXPECT_EQ(desligada.enviar("1.0", [](const Json&, const std::string&, const std::string&) { return Json{{"ok", true}}; }), 0u);
  EXPECT_EQ(desligada.quantos(), 0u);
}

TEST_F(Fila, EnvioEmLotesSoSaiQuandoACentralAceita) {
  rel::Relatos f(pasta.caminho(), {}, [this] { return ctx; });
  for (int i = 0; i < 10; ++i) f.registrar("EXCECAO", "falha " + std::string(1, static_cast<char>('a' + i)));
  Json resposta = Json{{"ok", false}, {"erro", "central_fora"}};
  std::vector<std::size_t> lotes;
  auto anonimo = [&](const Json& lista, const std::string& so, const std::string& versao) {
    lotes.push_back(lista.size());
    EXPECT_FALSE(so.empty());
    EXPECT_EQ(versao, "2.0");
    for (const auto& r : lista) EXPECT_EQ(r.size(), 7u) << r.dump();
    return resposta;
  };
  EXPECT_EQ(f.enviar("2.0", anonimo), 0u);
  EXPECT_EQ(f.quantos(), 10u);
  resposta = Json{{"ok", true}, {"n", 8}};
  EXPECT_EQ(f.enviar("2.0", anonimo), 8u);
  EXPECT_EQ(f.enviar("2.0", anonimo), 2u);
  EXPECT_EQ(f.quantos(), 0u);
  EXPECT_EQ(lotes, (std::vector<std::size_t>{8, 8, 2}));
}

// A document number in an error's text never reaches the queue on disk, in any of its forms.
TEST_F(Fila, NumerosDaPessoaNaoChegamAFila) {
  rel::Relatos f(pasta.caminho(), {}, [this] { return ctx; });
  ASSERT_TRUE(f.registrar("EXCECAO", "ValueError: pagamento de 123.456.789-09 (ou 98765432100) recusado"));
  const std::string arquivo = nucleo::ler_bytes(pasta.caminho() / rel::ARQUIVO_PENDENTES);
  for (const char* nao : {"123.456", "789-09", "98765432100"}) EXPECT_EQ(arquivo.find(nao), std::string::npos) << arquivo;
  EXPECT_NE(arquivo.find("pagamento de <n\\u00famero> (ou <n\\u00famero>) recusado"), std::string::npos) << arquivo;
}

// The context runs under the queue's lock: a report it files (its own diary line) is refused at
// once instead of waiting on itself.
TEST_F(Fila, ChamadaDeDentroDoContextoRespondeFalso) {
  rel::Relatos* eu = nullptr;
  std::atomic<int> recusas{0};
  rel::Relatos f(pasta.caminho(), {}, [&] {
    if (!eu->registrar("EXCECAO", "dentro do contexto")) ++recusas;
    if (eu->registrar_relato_pessoa("dentro").empty()) ++recusas;
    return Json{{"ao_vivo", false}};
  });
  eu = &f;
  EXPECT_TRUE(f.registrar("EXCECAO", "por fora"));
  EXPECT_EQ(recusas.load(), 2);
  EXPECT_EQ(f.quantos(), 1u);
  const std::string codigo = f.registrar_relato_pessoa("O jogo travou quando mandaram um leão");
  EXPECT_EQ(codigo.rfind("VZT-", 0), 0u);
  EXPECT_EQ(codigo.size(), 10u);
  EXPECT_EQ(f.quantos(), 2u);
}

}  // namespace
