// The context: its event bus, its services table, and the freeze at the end of start-up.
#include <gtest/gtest.h>

#include <thread>

#include "modulos/apoio_contexto.hpp"
#include "nucleo/apoio_laco.hpp"

namespace {

using teste::ContextoTeste;
using json = nlohmann::ordered_json;

TEST(Barramento, OrdemDuplicadosEFalhaNoMeioNaoParamOsOutros) {
  ContextoTeste t;
  std::vector<std::string> chamados;
  auto a = [&](const json& d) { chamados.push_back("a" + std::to_string(d.at("v").get<int>())); };
  t.ctx->escutar("x", a);
  t.ctx->escutar("x", [&](const json&) { throw std::runtime_error("quebrou"); });
  t.ctx->escutar("x", a);  // the same listener twice runs twice, in both places
  t.ctx->escutar("x", [&](const json&) { chamados.push_back("c"); });

  t.ctx->emitir("ninguem", {{"v", 1}});
  EXPECT_TRUE(t.linhas().empty());

  t.ctx->emitir("x", {{"v", 7}});
  EXPECT_EQ(chamados, (std::vector<std::string>{"a7", "a7", "c"}));
  // The problem line gives the reason; the type stays in the diary-only entry after it.
  auto linhas = t.linhas("MODULO");
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].msg, "erro num módulo ao tratar o evento 'x': quebrou");
  EXPECT_TRUE(linhas[0].problema);
  EXPECT_EQ(linhas[1].msg, "erro num módulo ao tratar o evento 'x': runtime_error: quebrou");
  EXPECT_FALSE(linhas[1].problema);
}

TEST(Barramento, OuvinteInscritoDuranteAEmissaoSoOuveADaVez) {
  ContextoTeste t;
  int novo = 0;
  bool inscreveu = false;
  t.ctx->escutar("x", [&](const json&) {
    if (inscreveu) return;
    inscreveu = true;
    t.ctx->escutar("x", [&](const json&) { ++novo; });
  });
  t.ctx->emitir("x", json::object());
  EXPECT_EQ(novo, 0);
  t.ctx->emitir("x", json::object());
  EXPECT_EQ(novo, 1);
}

TEST(Barramento, TarefaDeOuvinteRodaNoLacoENaoEmOutraThread) {
  teste::LacoManual l;
  ContextoTeste t;
  bool terminou = false, depois = false;
  t.ctx->escutar("x", [&](const json&) -> modulos::CorpoTarefa {
    co_await nucleo::dormir(1.0);
    terminou = true;
  });
  t.ctx->escutar("x", [&](const json&) { depois = true; });

  l.no_laco([&] { t.ctx->emitir("x", json::object()); });
  EXPECT_TRUE(depois);
  EXPECT_FALSE(terminou);  // emitir does not wait for the task
  l.avancar(1.5);
  EXPECT_TRUE(terminou);
  EXPECT_TRUE(t.linhas().empty());

  // From a thread without a loop the task cannot start: reported like a failing listener.
  depois = false;
  std::thread([&] { t.ctx->emitir("x", json::object()); }).join();
  EXPECT_TRUE(depois);
  auto linhas = t.problemas("MODULO");
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].msg.rfind("erro num módulo ao tratar o evento 'x': ", 0), 0u) << linhas[0].msg;
}

TEST(Servicos, AchadosPeloNomeEAssinaturaNaHoraDoUso) {
  ContextoTeste t;
  t.ctx->servicos.por<int()>("numero", [] { return 4; });
  t.ctx->servicos.por<int()>("numero", [] { return 5; });  // put again: the newer one answers
  const auto* f = t.ctx->servicos.achar<int()>("numero");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ((*f)(), 5);
  EXPECT_EQ(t.ctx->servicos.achar<int()>("outro"), nullptr);
  EXPECT_TRUE(t.linhas().empty());

  // Looked up with another signature: nothing, and one diary line however often it is asked.
  EXPECT_EQ(t.ctx->servicos.achar<bool()>("numero"), nullptr);
  EXPECT_EQ(t.ctx->servicos.achar<bool()>("numero"), nullptr);
  EXPECT_EQ(t.textos("MODULO"),
            std::vector<std::string>{"o serviço 'numero' existe com outra assinatura; ficou de fora"});
  EXPECT_EQ(t.ctx->servicos.nomes(), std::vector<std::string>{"numero"});
}

TEST(Contexto, DepoisDaPartidaServicosEOuvintesSoSaoLidos) {
  ContextoTeste t;
  int ouviu = 0;
  t.ctx->escutar("x", [&](const json&) { ++ouviu; });
  t.ctx->servicos.por<int()>("antes", [] { return 1; });
  t.ctx->congelar();

  t.ctx->escutar("x", [&](const json&) { ouviu += 100; });
  t.ctx->servicos.por<int()>("depois", [] { return 2; });
  t.ctx->emitir("x", json::object());
  EXPECT_EQ(ouviu, 1);
  EXPECT_NE(t.ctx->servicos.achar<int()>("antes"), nullptr);
  EXPECT_EQ(t.ctx->servicos.achar<int()>("depois"), nullptr);
  EXPECT_EQ(t.textos("MODULO"),
            (std::vector<std::string>{"ouvinte do evento 'x' recusado: os ouvintes só entram durante a partida",
                                      "serviço 'depois' recusado: os serviços só entram durante a partida"}));
}

TEST(Contexto, LeituraDaConfigVeSempreAFotoAtualEGravacaoPassaPeloStore) {
  ContextoTeste t(json{{"a", 1}});
  EXPECT_EQ(t.ctx->dados, t.ctx->base);  // no data folder given
  auto antes = t.ctx->cfg();
  t.ctx->gravar_config([](json& c) { c["a"] = 2; });
  EXPECT_EQ((*antes)["a"], 1);  // a snapshot never changes
  EXPECT_EQ((*t.ctx->cfg())["a"], 2);
  EXPECT_EQ(t.salvos(), 1);

  t.falhar_ao_salvar = true;
  EXPECT_THROW(t.ctx->gravar_config([](json& c) { c["a"] = 3; }), std::runtime_error);
  EXPECT_EQ((*t.ctx->cfg())["a"], 3);  // kept in memory
}

}  // namespace
