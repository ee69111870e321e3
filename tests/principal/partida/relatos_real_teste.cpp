// A person's problem report in the real program, against the fake central service over TLS (its
// address and test authority through QZV_CENTRAL and QZV_CENTRAL_CA): the panel answers the code,
// the report waits in relatos-pendentes.json with the streamer's name taken out, goes to the
// central within seconds, stays while the central refuses it and leaves the file once a batch is
// accepted. Without QZV_CENTRAL nothing leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "pares/central_falsa.hpp"
#include "principal/comum/trechos.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/wine.hpp"

#ifdef VANTIRO_REDE_TESTE

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

const std::string STREAMER_DO_RELATO = "Zephyrine";

// The program on a clock the test moves forward: the sender's look every 5 s comes at a jump.
struct RelatosNoPrograma {
  apoio::PastaTemporaria pasta;
  pares::CentralFalsa central{pasta.caminho()};
  apoio::SaltosDoRelogio saltos{pasta.caminho()};
  int porta = pares::porta_livre();
  teste::ProgramaReal v;

  // `com_central`: the program is told the fake's address; the authority is given either way.
  explicit RelatosNoPrograma(bool com_central)
      : v({.extra = Json{{"jogador", STREAMER_DO_RELATO}, {"painel_modo", "janela"}, {"painel_porta", porta}},
           .ambiente = ambiente(com_central),
           .saltos = &saltos}) {}

  std::map<std::string, std::string> ambiente(bool com_central) const {
    std::map<std::string, std::string> a{{"QZV_CENTRAL_CA", central.ca()}};
    if (com_central) a["QZV_CENTRAL"] = central.base();
    return a;
  }

  bool painel_pronto() {
    return teste::esperar_que([&] { return teste::bruto(porta, teste::pedido("GET", "/api/estado")).status == 200; }, 60s);
  }
  // POST /api/log {"tipo": "relato", "texto": texto}: the panel's answer.
  Json relatar(const std::string& texto) {
    const std::string corpo = Json{{"tipo", "relato"}, {"texto", texto}}.dump();
    const teste::Resposta r = teste::bruto(
        porta, teste::pedido("POST", "/api/log", "X-Painel: 1\r\nContent-Type: application/json\r\n", corpo));
    return Json::parse(r.corpo, nullptr, false);
  }
  std::string pendentes() const { return apoio::ler_arquivo(v.dados.caminho() / "relatos-pendentes.json"); }
  Json config() const { return Json::parse(apoio::ler_arquivo(v.dados.caminho() / "config.json"), nullptr, false); }
};

// The code a person is shown: "VZT-" and six upper-case hexadecimal digits.
void conferir_codigo_do_relato(const Json& resposta) {
  ASSERT_TRUE(resposta.is_object()) << resposta.dump();
  EXPECT_EQ(resposta["ok"], true) << resposta.dump();
  EXPECT_EQ(resposta["desligado"], false) << resposta.dump();
  ASSERT_TRUE(resposta["codigo"].is_string()) << resposta.dump();
  EXPECT_TRUE(std::regex_match(resposta["codigo"].get<std::string>(), std::regex("VZT-[0-9A-F]{6}"))) << resposta.dump();
}

TEST(RelatosReal, RelatoDaPessoaVaiLimpoParaACentralESaiDaFila) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  RelatosNoPrograma t(true);
  // The first batch is refused: the report must stay queued.
  t.central.responder("/relato/anonimo", 503, Json{{"ok", false}, {"erro", "manutencao"}});
  ASSERT_TRUE(t.painel_pronto()) << t.v.contexto();

  const Json r1 = t.relatar("O baú da " + STREAMER_DO_RELATO + " sumiu quando ela abriu o mundo\nDepois o jogo travou");
  ASSERT_NO_FATAL_FAILURE(conferir_codigo_do_relato(r1)) << t.v.contexto();
  const std::string cod1 = r1["codigo"].get<std::string>();
  // Queued at once, the streamer's name already out of it.
  const std::string fila = t.pendentes();
  EXPECT_TRUE(principal::contem_trecho(fila, cod1)) << fila;
  EXPECT_TRUE(principal::contem_trecho(fila, "<jogador>")) << fila;
  EXPECT_FALSE(principal::contem_trecho(fila, STREAMER_DO_RELATO)) << fila;

  // The sender's next look posts it; the refusal leaves it in the file.
  ASSERT_TRUE(t.saltos.saltar_ate([&] { return !t.central.pedidos_de("/relato/anonimo").empty(); }, 5.0))
      << t.v.contexto();
  {
    const auto pedidos = t.central.pedidos_de("/relato/anonimo");
    const Json corpo = Json::parse(pedidos[0].corpo, nullptr, false);
    ASSERT_TRUE(corpo.is_object()) << pedidos[0].corpo;
    EXPECT_TRUE(std::regex_match(corpo.value("id", ""), std::regex("[0-9a-f]{32}"))) << corpo.dump();
    EXPECT_FALSE(corpo.value("so", "").empty()) << corpo.dump();
    EXPECT_FALSE(corpo.value("versao", "").empty()) << corpo.dump();
    ASSERT_EQ(corpo["relatos"].size(), 1u) << corpo.dump();
    const Json& rel = corpo["relatos"][0];
    EXPECT_EQ(rel["tag"], "RELATO-PESSOA");
    EXPECT_EQ(rel["cat"], "app");
    EXPECT_TRUE(principal::contem_trecho(rel["resumo"].get<std::string>(), "<jogador>")) << rel.dump();
    EXPECT_TRUE(principal::contem_trecho(rel["detalhe"].get<std::string>(), "Código: " + cod1)) << rel.dump();
    // Nothing of the whole body names her: not the text, not the context of the moment.
    EXPECT_FALSE(principal::contem_trecho(pedidos[0].corpo, STREAMER_DO_RELATO)) << pedidos[0].corpo;
    // The installation id the upload carried is the one kept in the settings.
    EXPECT_EQ(t.config().value("uso_id", ""), corpo.value("id", "")) << t.v.contexto();
  }
  EXPECT_TRUE(principal::contem_trecho(t.pendentes(), cod1)) << t.pendentes();

  // The central takes batches again; a new report asks for a send at the next look, long before
  // the 10 minutes between batches, and the batch carries both. Once it was accepted neither is in
  // the file.
  t.central.responder("/relato/anonimo", 200, Json{{"ok", true}, {"n", 2}});
  const Json r2 = t.relatar("Outro problema: " + STREAMER_DO_RELATO + " não conseguiu entrar");
  ASSERT_NO_FATAL_FAILURE(conferir_codigo_do_relato(r2)) << t.v.contexto();
  const std::string cod2 = r2["codigo"].get<std::string>();
  EXPECT_NE(cod1, cod2);
  ASSERT_TRUE(t.saltos.saltar_ate([&] { return t.central.pedidos_de("/relato/anonimo").size() >= 2; }, 5.0))
      << t.v.contexto();
  const auto pedidos = t.central.pedidos_de("/relato/anonimo");
  EXPECT_TRUE(principal::contem_trecho(pedidos[1].corpo, cod1) && principal::contem_trecho(pedidos[1].corpo, cod2)) << pedidos[1].corpo;
  EXPECT_FALSE(principal::contem_trecho(pedidos[1].corpo, STREAMER_DO_RELATO)) << pedidos[1].corpo;
  EXPECT_TRUE(teste::esperar_que([&] { return !principal::contem_trecho(t.pendentes(), cod1) && !principal::contem_trecho(t.pendentes(), cod2); }, 30s))
      << t.pendentes();
  const Json fila_final = Json::parse(t.pendentes(), nullptr, false);
  EXPECT_EQ(fila_final, (Json{{"pendentes", Json::array()}})) << t.pendentes();
}

TEST(RelatosReal, SemEnderecoDaCentralNadaSai) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  RelatosNoPrograma t(false);
  ASSERT_TRUE(t.painel_pronto()) << t.v.contexto();
  const Json r = t.relatar("A " + STREAMER_DO_RELATO + " ficou sem os presentes");
  ASSERT_NO_FATAL_FAILURE(conferir_codigo_do_relato(r)) << t.v.contexto();
  const std::string cod = r["codigo"].get<std::string>();
  const fs::path config = t.v.dados.caminho() / "config.json";
  const std::string antes = apoio::ler_arquivo(config);
  const auto quando = fs::last_write_time(config);

  // A few of the sender's looks, a second of real time each: an upload would have reached the
  // fake by then. With no one to send to nothing is tried: no id made, config.json untouched.
  auto algum_pedido = [&] {
    for (const char* rota : {"/relato/anonimo", "/uso", "/card/publicar", "/conta/aviso"})
      if (!t.central.pedidos_de(rota).empty()) return true;
    return false;
  };
  EXPECT_FALSE(t.saltos.saltar_ate(algum_pedido, 5.0, 4)) << t.v.contexto();
  EXPECT_TRUE(principal::contem_trecho(t.pendentes(), cod)) << t.pendentes();
  EXPECT_EQ(t.config().value("uso_id", ""), "");
  EXPECT_EQ(apoio::ler_arquivo(config), antes);
  EXPECT_EQ(fs::last_write_time(config), quando);
}

// An urgent report (it disturbed a live) and a central service that refuses every batch: the
// tries thin out, twice as far apart after each refusal, instead of one at every look (5 s), and
// config.json is written once, when the installation's id is made, not at every try.
TEST(RelatosReal, CentralQueRecusaEsperaMaisACadaVezSemReescreverAConfig) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  apoio::PastaTemporaria pasta;
  pares::CentralFalsa central{pasta.caminho()};
  apoio::SaltosDoRelogio saltos{pasta.caminho()};
  central.responder("/relato/anonimo", 503, Json{{"ok", false}, {"erro", "manutencao"}});
  const Json urgente{{"ass", "00112233aabbccdd"}, {"cat", "travou"}, {"tag", "TRAVOU"},
                     {"resumo", "O programa travou durante a live"}, {"detalhe", "laço parado"}, {"n", 1}, {"g", 1}};
  teste::ProgramaReal v({.antes_de_abrir = [&](const fs::path& dados) {
                           std::ofstream(dados / "relatos-pendentes.json") << Json{{"pendentes", {urgente}}}.dump();
                         },
                         .ambiente = {{"QZV_CENTRAL", central.base()}, {"QZV_CENTRAL_CA", central.ca()}},
                         .saltos = &saltos});
  ASSERT_TRUE(v.p->esperar_saida("Pronto. Digite 'ajuda'", 60s)) << v.contexto();
  auto pedidos = [&] { return central.pedidos_de("/relato/anonimo").size(); };
  ASSERT_TRUE(saltos.saltar_ate([&] { return pedidos() >= 1; }, 5.0)) << v.contexto();
  const fs::path config = v.dados.caminho() / "config.json";
  ASSERT_TRUE(teste::esperar_que([&] { return principal::contem_trecho(apoio::ler_arquivo(config), "uso_id"); }, 30s));
  const std::string cfg_antes = apoio::ler_arquivo(config);
  const auto quando = fs::last_write_time(config);

  // Refused once: tried again after 30 s of the program's clock.
  ASSERT_TRUE(saltos.saltar_ate([&] { return pedidos() >= 2; }, 10.0)) << v.contexto();
  // Refused twice: the next try waits 60 s; 50 s of looks (10 of them at 5 s) bring none.
  EXPECT_FALSE(saltos.saltar_ate([&] { return pedidos() >= 3; }, 10.0, 5)) << v.contexto();
  ASSERT_TRUE(saltos.saltar_ate([&] { return pedidos() >= 3; }, 10.0)) << v.contexto();
  EXPECT_EQ(pedidos(), 3u);
  // The report is still waiting, and the settings were not written again.
  EXPECT_TRUE(principal::contem_trecho(apoio::ler_arquivo(v.dados.caminho() / "relatos-pendentes.json"), "00112233aabbccdd"));
  EXPECT_EQ(apoio::ler_arquivo(config), cfg_antes);
  EXPECT_EQ(fs::last_write_time(config), quando);
}

// The previous run killed (no closing lines): the next start files one report of its fall, with
// the end of the previous run's black box; a second fall counts on the same report.
TEST(RelatosReal, QuedaDaVezAnteriorViraUmRelatoQueConta) {
  teste::ProgramaReal v;
  ASSERT_TRUE(v.p->esperar_saida("Pronto. Digite 'ajuda'", 60s)) << v.contexto();
  const fs::path fila = v.dados.caminho() / "relatos-pendentes.json";
  auto quedas = [&] {
    Json r = Json::array();
    const Json f = Json::parse(apoio::ler_arquivo(fila), nullptr, false);
    if (f.is_object() && f.contains("pendentes") && f["pendentes"].is_array())
      for (const auto& e : f["pendentes"])
        if (e.is_object() && e.value("cat", "") == "queda") r.push_back(e);
    return r;
  };
  EXPECT_TRUE(quedas().empty()) << apoio::ler_arquivo(fila);
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    // The fallen run's last moment in its black box (a recorder writes at most every 30 s, so the
    // test puts it there itself while the program is down).
    v.derrubar_e_abrir_de_novo([&] {
      const double antes = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 5;
      fs::create_directories(v.dados.caminho() / "registros");
      std::ofstream(v.dados.caminho() / "registros" / "caixa-preta.jsonl", std::ios::app)
          << Json{{"t", antes}, {"tipo", "acao"}, {"pagina", "teste"}, {"botao", "antes da queda"}}.dump() << "\n";
    });
    ASSERT_TRUE(v.p->esperar_saida("Pronto. Digite 'ajuda'", 60s)) << v.contexto();
    ASSERT_TRUE(v.no_diario("A EXECUÇÃO ANTERIOR NÃO TERMINOU NORMALMENTE")) << v.contexto();
    ASSERT_TRUE(teste::esperar_que([&] { return quedas().size() == 1 && quedas()[0].value("n", 0) == vez; }, 30s))
        << apoio::ler_arquivo(fila) << v.contexto();
    const Json q = quedas()[0];
    EXPECT_EQ(q.value("tag", ""), "FECHOU");
    EXPECT_TRUE(principal::contem_trecho(q.value("detalhe", ""), "A execução anterior não terminou normalmente")) << q.dump();
    EXPECT_TRUE(principal::contem_trecho(q.value("detalhe", ""), "== Caixa-preta da vez anterior")) << q.dump();
    // The fallen run's own records, and none of this run's: its start already wrote to the same
    // file before the report was filed.
    if (vez == 1) {
      const std::string detalhe = q.value("detalhe", "");
      const auto de = detalhe.find("== Caixa-preta da vez anterior");
      const std::string caixa = de == std::string::npos ? "" : detalhe.substr(de, detalhe.find("\n== ", de + 1) - de);
      EXPECT_NE(caixa.find("botao=antes da queda"), std::string::npos) << detalhe;
      EXPECT_EQ(caixa.find("tag=ANTERIOR"), std::string::npos) << detalhe;
    }
  }
}

}  // namespace

#endif
