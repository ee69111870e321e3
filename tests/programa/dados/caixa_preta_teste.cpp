// The black box with an injected clock: when it writes, what it keeps of each field, rotation,
// reading a previous run back and the timeline text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "programa/auxiliar.hpp"
#include "nucleo/relogio.hpp"
#include "programa/dados/caixa_preta.hpp"

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using teste::escrever;
using teste::ler;
using programa::CaixaPreta;

namespace {

// The program's wall clock, moved by the test.
struct Relogio {
  std::shared_ptr<nucleo::RelogioManual> manual;
  nucleo::TrocaRelogio troca;
  explicit Relogio(double inicio = 1000)
      : manual(std::make_shared<nucleo::RelogioManual>(inicio)), troca(manual) {}
  void ir(double t) { manual->avancar(t - manual->parede()); }
  double agora() const { return manual->parede(); }
};

std::vector<std::string> linhas_de(const fs::path& p) {
  std::istringstream f(apoio::ler_texto(p));
  std::vector<std::string> out;
  for (std::string l; std::getline(f, l);) out.push_back(l);
  return out;
}



}  // namespace

TEST(CaixaPreta, PrimeiraMarcaGravaNaHoraNoFormatoDeLinha) {
  apoio::PastaTemporaria tmp;
  Relogio r(1734375600.1234);
  CaixaPreta cx(tmp.caminho(), 300);
  EXPECT_FALSE(fs::exists(tmp.caminho() / "registros"));
  cx.marcar("conexao", {{"qual", "tikfinity"}, {"estado", "caiu"}, {"n", 3}, {"ok", true},
                        {"nada", nullptr}, {"x", 0.5}, {"nome", "João ☃"}});
  EXPECT_EQ(apoio::ler_texto(tmp.caminho() / "registros" / "caixa-preta.jsonl"),
            "{\"t\": 1734375600.12, \"tipo\": \"conexao\", \"qual\": \"tikfinity\", \"estado\": "
            "\"caiu\", \"n\": 3, \"ok\": true, \"nada\": null, \"x\": 0.5, \"nome\": \"João ☃\"}\n");
}

TEST(CaixaPreta, GravaACadaCinquentaOuDepoisDeTrintaSegundos) {
  apoio::PastaTemporaria tmp;
  Relogio r;
  CaixaPreta cx(tmp.caminho(), 300);
  const fs::path arq = cx.arquivo();
  cx.marcar("evento", {{"tag", "INICIO"}});
  ASSERT_EQ(linhas_de(arq).size(), 1u);

  r.ir(r.agora() + 10);
  for (int i = 0; i < 49; ++i) cx.marcar("evento", {{"i", i}});
  EXPECT_EQ(linhas_de(arq).size(), 1u);
  cx.marcar("evento", {{"i", 49}});
  EXPECT_EQ(linhas_de(arq).size(), 51u);

  // The last write was at 1010: exactly 30 s later nothing is written, a moment after it is.
  r.ir(1040);
  cx.marcar("evento");
  EXPECT_EQ(linhas_de(arq).size(), 51u);
  r.ir(1040.01);
  cx.marcar("evento");
  EXPECT_EQ(linhas_de(arq).size(), 53u);

  r.ir(1041);
  cx.marcar("evento", {{"tag", "FIM"}});
  EXPECT_EQ(linhas_de(arq).size(), 53u);
  cx.salvar();
  const auto ls = linhas_de(arq);
  ASSERT_EQ(ls.size(), 54u);
  EXPECT_EQ(ls.back(), "{\"t\": 1041.0, \"tipo\": \"evento\", \"tag\": \"FIM\"}");
  // The computer's clock set back an hour: the next write still comes 30 s after the last one.
  r.manual->acertar_parede(-3600);
  r.manual->avancar(30.01);
  cx.marcar("evento");
  EXPECT_EQ(linhas_de(arq).size(), 55u);
}

TEST(CaixaPreta, CamposComCaraDeSegredoSomemEValoresEncurtam) {
  Relogio r;
  CaixaPreta cx({}, 300);
  const std::string longo(30, 'a');
  std::vector<CaixaPreta::Campo> campos = {
      {"chave_pix", "x"},          {"Authorization", "x"}, {"hotkey", "x"},
      {"qrcode", "x"},             {"SENHA", "x"},         {"qual", "tikfinity"},
      {"texto", std::string(200, 'b')}, {"quebra", "a\nb\tc\x01"}, {"lista", {1, 2}},
      {"obj", {{"a", 1}}},         {std::string(24, 'n') + "_token", 1}, {"t", 5},
      {"decimo_terceiro", 13}};
  cx.marcar("falha", campos);
  cx.marcar("api");
  cx.marcar("acao", {{"botao", std::string(118, 'x') + "çã€"}});
  const auto itens = cx.ultimos();
  ASSERT_EQ(itens.size(), 3u);
  const ordered_json esperado = {{"t", 1000.0},
                                 {"tipo", "aviso"},
                                 {"qual", "tikfinity"},
                                 {"texto", std::string(120, 'b')},
                                 {"quebra", "a b c "},
                                 {"lista", "list"},
                                 {"obj", "dict"},
                                 {std::string(24, 'n'), 1}};
  EXPECT_EQ(itens[0], esperado);
  EXPECT_EQ(itens[1], (ordered_json{{"t", 1000.0}, {"tipo", "api"}}));
  // Cut by characters, not bytes.
  EXPECT_EQ(itens[2]["botao"], std::string(118, 'x') + "çã");
}

TEST(CaixaPreta, AnelTemNoMinimoDezEGuardaOsMaisNovos) {
  Relogio r;
  for (long long tamanho : {-5LL, 0LL, 9LL}) {
    CaixaPreta cx({}, tamanho);
    for (int i = 0; i < 15; ++i) cx.marcar("evento", {{"i", i}});
    auto itens = cx.ultimos();
    ASSERT_EQ(itens.size(), 10u);
    EXPECT_EQ(itens.front()["i"], 5);
  }
  CaixaPreta cx({}, 300);
  for (int i = 0; i < 301; ++i) cx.marcar("evento", {{"i", i}});
  auto itens = cx.ultimos();
  ASSERT_EQ(itens.size(), 300u);
  EXPECT_EQ(itens.front()["i"], 1);
  EXPECT_EQ(itens.back()["i"], 300);
}

TEST(CaixaPreta, UltimosPelaJanelaDoRelogio) {
  Relogio r(0);
  CaixaPreta cx({}, 300);
  for (double t : {100.0, 500.0, 799.0, 999.0, 999.5, 1000.0}) {
    r.ir(t);
    cx.marcar("evento", {{"em", t}});
  }
  r.ir(1000);
  EXPECT_EQ(cx.ultimos(300).size(), 4u);  // from 700 on
  EXPECT_EQ(cx.ultimos(0).size(), 3u);    // at least the last second: 999, 999.5, 1000
  EXPECT_EQ(cx.ultimos(0.9).size(), 3u);
  EXPECT_EQ(cx.ultimos(1000).size(), 6u);
  EXPECT_TRUE(cx.ultimos(NAN).empty());
  // The computer's clock set forward or back an hour: the same items are the last 300 s.
  for (double passo : {3600.0, -7200.0}) {
    r.manual->acertar_parede(passo);
    EXPECT_EQ(cx.ultimos(300).size(), 4u) << passo;
    EXPECT_EQ(cx.ultimos(0).size(), 3u) << passo;
  }
}

TEST(CaixaPreta, RodiziosComLimitePequeno) {
  apoio::PastaTemporaria tmp;
  Relogio r;
  CaixaPreta cx(tmp.caminho(), 300, 100);
  const fs::path arq = cx.arquivo();
  escrever(arq, std::string(100, 'c'));
  escrever(arq.string() + ".1", "um");
  escrever(arq.string() + ".3", "tres");  // no ".2": that step is skipped
  cx.marcar("evento");
  EXPECT_EQ(ler(arq).substr(0, 100), std::string(100, 'c')) << "exactly at the limit: appended";
  EXPECT_EQ(ler(arq.string() + ".1"), "um");

  r.ir(r.agora() + 31);
  cx.marcar("evento", {{"tag", "depois"}});
  EXPECT_EQ(ler(arq.string() + ".1").substr(0, 100), std::string(100, 'c'));
  EXPECT_EQ(ler(arq.string() + ".2"), "um");
  EXPECT_EQ(ler(arq.string() + ".3"), "tres") << "no .2 moved onto it";
  EXPECT_EQ(linhas_de(arq), std::vector<std::string>{
                                "{\"t\": 1031.0, \"tipo\": \"evento\", \"tag\": \"depois\"}"});
  EXPECT_FALSE(fs::exists(arq.string() + ".4"));

  // Three full rounds later the oldest is gone and only three older files remain.
  for (int i = 0; i < 3; ++i) {
    escrever(arq, std::string(101, static_cast<char>('x' + i)));
    r.ir(r.agora() + 31);
    cx.marcar("evento");
  }
  EXPECT_EQ(ler(arq.string() + ".1")[0], 'z');
  EXPECT_EQ(ler(arq.string() + ".3")[0], 'x');
  EXPECT_FALSE(fs::exists(arq.string() + ".4"));
}

TEST(CaixaPreta, LimitePadraoNoByteExato) {
  apoio::PastaTemporaria tmp;
  Relogio r;
  CaixaPreta cx(tmp.caminho(), 300);
  const fs::path arq = cx.arquivo();
  fs::create_directories(arq.parent_path());
  std::ofstream(arq).close();
  fs::resize_file(arq, CaixaPreta::MAX_ARQUIVO);
  cx.marcar("evento");
  EXPECT_FALSE(fs::exists(arq.string() + ".1"));
  fs::resize_file(arq, CaixaPreta::MAX_ARQUIVO + 1);
  r.ir(r.agora() + 31);
  cx.marcar("evento");
  EXPECT_EQ(fs::file_size(arq.string() + ".1"), CaixaPreta::MAX_ARQUIVO + 1);
  EXPECT_EQ(linhas_de(arq).size(), 1u);
}

TEST(CaixaPreta, SoMemoriaNuncaTocaODisco) {
  apoio::PastaTemporaria tmp;
  // Inside the empty folder, so a stray relative write would show; the old folder comes back after.
  struct Voltar {
    fs::path antes = fs::current_path();
    ~Voltar() { fs::current_path(antes); }
  } voltar;
  fs::current_path(tmp.caminho());
  CaixaPreta cx;
  cx.marcar("evento");
  cx.salvar();
  EXPECT_TRUE(fs::is_empty(tmp.caminho()));
  EXPECT_TRUE(cx.do_arquivo().empty());
  EXPECT_EQ(cx.ultimos().size(), 1u);
}

TEST(CaixaPreta, LerDoArquivoOUltimoTrecho) {
  apoio::PastaTemporaria tmp;
  Relogio r;
  CaixaPreta cx(tmp.caminho(), 300);
  const fs::path arq = cx.arquivo();

  // Small file: every line, the first included; bad lines are skipped one by one.
  std::string texto = "{\"t\": 100, \"tipo\": \"evento\", \"i\": 0}\n"
                      "isto não é json\n"
                      "[1, 2]\n"
                      "{\"t\": 101, \"tipo\": \"aviso\", \"v\": NaN, \"w\": -Infinity}\r\n"
                      "{\"t\": 102, \"tipo\": \"evento\", \"s\": \"corta\xC2\x85" "aqui\"}\n"
                      "{\"t\": 103, \"tipo\": \"evento\", \"s\": \"bytes \xff ruins\"}\n"
                      "{\"t\": 104, \"tipo\": \"evento\", \"i\": 4";  // cut by a crash
  escrever(arq, texto);
  auto itens = cx.do_arquivo(600);
  ASSERT_EQ(itens.size(), 3u);
  EXPECT_EQ(itens[0]["i"], 0);
  EXPECT_TRUE(std::isnan(itens[1]["v"].get<double>()));
  EXPECT_EQ(itens[1]["w"].get<double>(), -HUGE_VAL);
  EXPECT_EQ(itens[2]["s"], "bytes \xEF\xBF\xBD ruins");
  EXPECT_EQ(cx.do_arquivo(2).size(), 2u) << "window measured from the newest item, 103";
  EXPECT_EQ(cx.do_arquivo(1.5).size(), 1u);

  // Over 200,000 bytes: only the tail is read and its first, possibly cut, line is dropped.
  texto.clear();
  int n = 0;
  while (texto.size() <= 250000) {
    texto += "{\"t\": " + std::to_string(n) + ", \"tipo\": \"evento\", \"pad\": \"" +
             std::string(40, 'p') + "\"}\n";
    ++n;
  }
  escrever(arq, texto);
  itens = cx.do_arquivo(1e9);
  ASSERT_EQ(itens.size(), 300u);
  EXPECT_EQ(itens.back()["t"], n - 1);
  EXPECT_EQ(itens.front()["t"], n - 300);

  // The first line of the tail is skipped even when it is whole: the reader cannot know.
  const std::string linha = "{\"t\": 7, \"tipo\": \"evento\"}\n";
  const std::string ultima = "{\"t\": 8, \"tipo\": \"evento\"}\n";
  // One byte before the last 200,000, which begin exactly at the start of `linha`.
  texto = "x" + linha + std::string(200000 - linha.size() - ultima.size() - 1, ' ') + "\n" + ultima;
  ASSERT_EQ(texto.size(), 200001u);
  escrever(arq, texto);
  itens = cx.do_arquivo();
  ASSERT_EQ(itens.size(), 1u);
  EXPECT_EQ(itens[0]["t"], 8);
}

TEST(CaixaPreta, IdaEVoltaPeloArquivo) {
  apoio::PastaTemporaria tmp;
  Relogio r;
  CaixaPreta cx(tmp.caminho(), 300);
  cx.marcar("evento", {{"tag", "INICIO"}, {"x", NAN}, {"y", INFINITY}});
  cx.marcar("evento", {{"s", "a\xE2\x80\xA8" "b"}});
  cx.marcar("live", {{"estado", "comecou"}});
  cx.salvar();
  auto itens = CaixaPreta(tmp.caminho()).do_arquivo();
  ASSERT_EQ(itens.size(), 2u) << "the item that holds U+2028 splits when read back and is lost";
  EXPECT_TRUE(std::isnan(itens[0]["x"].get<double>()));
  EXPECT_EQ(itens[0]["y"].get<double>(), HUGE_VAL);
  EXPECT_EQ(itens[1], (ordered_json{{"t", 1000.0}, {"tipo", "live"}, {"estado", "comecou"}}));
  EXPECT_NE(ler(cx.arquivo()).find("\"x\": NaN, \"y\": Infinity"), std::string::npos);
}

// The fall of the previous run is told from its own items: the lines this run wrote at its start
// (its first item is written at once) are not part of it, nor do they move the window's end.
TEST(CaixaPreta, DaVezAnteriorSemOQueEstaVezJaEscreveu) {
  apoio::PastaTemporaria tmp;
  Relogio r(1000);
  {
    CaixaPreta antes(tmp.caminho(), 300);
    antes.marcar("evento", {{"tag", "INICIO"}});
    r.manual->avancar(500);
    antes.marcar("acao", {{"botao", "iniciar"}});
    r.manual->avancar(200);
    antes.marcar("aviso", {{"tag", "EXCECAO"}});
    antes.salvar();  // the run falls here, at 1700
  }
  r.manual->avancar(3600);
  CaixaPreta agora(tmp.caminho(), 300);
  agora.marcar("evento", {{"tag", "INICIO"}});
  agora.marcar("evento", {{"tag", "ANTERIOR"}});
  agora.salvar();
  const auto itens = agora.da_vez_anterior(600);
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0]["t"], 1500.0);
  EXPECT_EQ(itens[1]["t"], 1700.0);
  EXPECT_EQ(itens[1]["tag"], "EXCECAO");
  EXPECT_EQ(agora.do_arquivo(600).size(), 2u) << "the whole file's window ends at this run's own items";
}

TEST(CaixaPreta, LinhaDoTempo) {
  using programa::em_texto;
  EXPECT_EQ(em_texto({}), "");
  const std::vector<ordered_json> itens = {
      {{"t", 57.9}, {"tipo", "conexao"}, {"qual", "tikfinity"}, {"estado", "caiu"}},
      {{"t", 99.0}, {"tipo", "evento"}, {"ok", true}, {"nada", nullptr}, {"r", 3.0}, {"n", 2}},
      {{"t", 100.0}, {"tipo", "api"}},
  };
  EXPECT_EQ(em_texto(itens),
            "   -42.1s  conexao  qual=tikfinity estado=caiu\n"
            "    -1.0s  evento   ok=True nada=None r=3.0 n=2\n"
            "     0.0s  api      ");
  EXPECT_EQ(em_texto({itens[2]}, 110.0), "   -10.0s  api      ");
  EXPECT_EQ(em_texto({ordered_json{{"t", 5}}}), "     0.0s  ?        ");

  const ordered_json longo = {{"t", 1}, {"tipo", "acao"}, {"botao", std::string(300, 'z')}};
  const std::string linha = em_texto({longo});
  EXPECT_EQ(linha.size(), 240u);
  EXPECT_EQ(linha.back(), 'z');

  EXPECT_THROW(em_texto({ordered_json{{"tipo", "acao"}}}), std::invalid_argument);
  EXPECT_THROW(em_texto({ordered_json{{"t", "x"}, {"tipo", "acao"}}}, 5.0), std::invalid_argument);
}
