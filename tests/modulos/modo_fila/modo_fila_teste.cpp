// The queue modes' shared core: the clamped number reading, the queue's order and cap, the
// world's key and name, and the quiet command's idea of "delivered".
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_modos.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "nucleo/de_fora.hpp"

namespace {

namespace mf = modulos::modo_fila;
using json = nlohmann::ordered_json;

TEST(ModoFila, LimitarReadsNumbersTextsAndFallsBack) {
  struct Caso {
    json v;
    double mn, mx, padrao, esperado;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& c : std::vector<Caso>{{"abc", 1, 500, 30, 30},
                                         {" 12 ", 1, 500, 30, 12},
                                         {0, 1, 500, 30, 1},
                                         {9999, 10, 3600, 180, 3600},
                                         {nullptr, 1, 500, 30, 30},
                                         {json::array(), 1, 500, 30, 30},
                                         {"nan", 1, 120, 15, 15},
                                         {"-inf", 1, 120, 15, 1},
                                         {inf, 1, 120, 15, 120},
                                         {true, 1, 120, 15, 1},
                                         {"7.5", 2, 120, 10, 7.5},
                                         {"1e1", 2, 120, 10, 10}})
    EXPECT_EQ(mf::limitar(c.v, c.mn, c.mx, c.padrao), c.esperado) << c.v.dump();
  // A missing key reads as its default; a queue limit of 30.9 allows 30.
  EXPECT_EQ(mf::limitar_cfg(json::object(), "x", 1, 120, 15), 15);
  EXPECT_EQ(static_cast<long long>(mf::limitar_cfg(json{{"x", 30.9}}, "x", 1, 500, 30)), 30);
}

TEST(ModoFila, QueueOrderPositionsAndRemovals) {
  mf::FilaModo f;
  auto pedido = [](std::string u, bool prio, double t = 0) { return mf::Pedido{u, u, "pig", 1, "Porco", t, prio, {}}; };
  EXPECT_EQ(f.enfileirar(pedido("A", false), 10).second, 1);
  EXPECT_EQ(f.enfileirar(pedido("P1", true), 10).second, 1);
  EXPECT_EQ(f.enfileirar(pedido("P2", true), 10).second, 2);
  EXPECT_EQ(f.enfileirar(pedido("B", false), 10).second, 4);
  f.trocar_atual(std::make_shared<mf::Atual>());
  EXPECT_EQ(f.enfileirar(pedido("P3", true), 10).second, 4);
  EXPECT_EQ(f.enfileirar(pedido("X", true), 5).second, "fila cheia");
  f.na_frente(pedido("T", false));
  std::vector<std::string> ordem;
  for (const auto& p : f.tirar_tudo()) ordem.push_back(p.user);
  EXPECT_EQ(ordem, (std::vector<std::string>{"T", "P1", "P2", "P3", "A", "B"}));
  EXPECT_TRUE(f.atual());

  f.enfileirar(pedido("velho", false, 0), 10);
  f.enfileirar(pedido("novo", false, 50), 10);
  f.enfileirar(pedido("limite", false, 40), 10);
  auto v = f.tirar_vencidos(100, 60);  // waited exactly 60: still valid
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].user, "velho");
  EXPECT_EQ(f.tamanho(), 2u);
  // Ending by identity: a record that was replaced meanwhile stays.
  auto visto = f.atual();
  f.trocar_atual(std::make_shared<mf::Atual>());
  EXPECT_FALSE(f.encerrar_se(visto));
  EXPECT_TRUE(f.atual());
  EXPECT_TRUE(f.encerrar_se(f.atual()));
}

TEST(ModoFila, WorldNameAndModeSettings) {
  EXPECT_EQ(mf::nome_do_mundo("C:\\saves\\Meu Mundo\\"), "Meu Mundo");
  EXPECT_EQ(mf::nome_do_mundo("/x/saves/Mundo1/"), "Mundo1");
  EXPECT_EQ(mf::modo_chat(json{{"modo_chat", "ALEATORIO"}}), "aleatorio");
  EXPECT_EQ(mf::modo_chat(json::object()), "chunks");
  std::vector<std::string> avisos;
  auto aviso = [&](std::string a) { avisos.push_back(std::move(a)); };
  EXPECT_FALSE(mf::sorteio_do_modo(json{{"drops_sorteados", nullptr}}, "drops", aviso));
  EXPECT_FALSE(mf::sorteio_do_modo(json{{"drops_sorteados", json::object()}}, "drops", aviso));
  EXPECT_TRUE(avisos.empty());
  EXPECT_FALSE(mf::sorteio_do_modo(json{{"drops_sorteados", "sim"}}, "drops", aviso));
  EXPECT_EQ(avisos.size(), 1u);
  EXPECT_TRUE(mf::sorteio_do_modo(json{{"drops_sorteados", {{"drops", 1}}}}, "drops"));
  EXPECT_FALSE(mf::sorteio_do_modo(json{{"drops_sorteados", {{"drops", 1}}}}, "aleatorio"));
  EXPECT_FALSE(mf::resposta_util(std::string("SEM_MUNDO: nenhum")));
  EXPECT_TRUE(mf::resposta_util(std::string("")));
}

TEST(ModoFila, WorldKeyFollowsTheNewestWorldAndItsOpening) {
  teste::ContextoTeste t;
  teste::JogoFalso jogo;
  mf::JogoModo j(*t.ctx);
  EXPECT_FALSE(j.chave_mundo());  // no service
  jogo.ligar(*t.ctx);
  const auto lock = jogo.mundo / "session.lock";
  const auto base = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000)));
  apoio::mudar_hora(lock, base + std::chrono::milliseconds(260));
  auto k = j.chave_mundo();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->pasta, jogo.mundo.string());
  const double segundos = std::chrono::duration<double>(base.time_since_epoch()).count();
  EXPECT_DOUBLE_EQ(k->aberto, std::round((segundos + 0.26) * 10) / 10);
  apoio::mudar_hora(lock, base + std::chrono::milliseconds(40));
  auto k2 = j.chave_mundo();
  EXPECT_DOUBLE_EQ(k2->aberto, std::round(segundos * 10) / 10);
  EXPECT_FALSE(*k == *k2);
  std::filesystem::remove(lock);
  EXPECT_EQ(j.chave_mundo()->aberto, 0.0);
  EXPECT_EQ(j.log_do_jogo(), jogo.log.string());
}

TEST(ModoFila, QuietCommandCountsDeliveryNotTheReply) {
  teste::LacoManual l;
  teste::ContextoTeste t;
  teste::JogoFalso jogo;
  jogo.ligar(*t.ctx);
  mf::JogoModo j(*t.ctx);
  bool ok = false;
  auto quieto = [&] {
    return teste::rodar(l, [&]() -> nucleo::awaitable<void> {
      auto aw = j.mc_quieto("say x");
      ok = co_await std::move(aw);
    });
  };
  jogo.resposta = "ERRO: comando desconhecido";
  ASSERT_TRUE(quieto());
  EXPECT_TRUE(ok);
  jogo.exec_entrega = false;
  ASSERT_TRUE(quieto());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(t.linhas().empty());  // nothing written
}

// A console test's line shows the game's words as they came, and files by the program's own: a
// reply saying "fila cheia" or "expirou" is no refusal or expiry of the program's.
TEST(ModoFila, TesteFalhouSoOProgramaDecide) {
  struct Caso {
    std::optional<std::string> resposta;
    std::string mostrado;  // after "o teste não rodou: "
    bool do_jogo;          // whether words of the reply stand in it
  };
  for (const auto& c : std::vector<Caso>{{"ERRO fila cheia give x expirou", "o jogo recusou: fila cheia give x expirou", true},
                                         {"No player was found: fila cheia", "o jogo recusou: No player was found: fila cheia", true},
                                         {"HTTP 500 erro: fila cheia", "o mod do jogo deu erro (HTTP 500): fila cheia", true},
                                         {"SEM_JOGADOR", "o jogador não está no mundo", false},
                                         {std::nullopt, "o Minecraft não respondeu", false}}) {
    SCOPED_TRACE(c.resposta.value_or("<nada>"));
    const auto f = mf::falha_do_comando(c.resposta, "give x");
    ASSERT_TRUE(f);
    const std::string linha = mf::teste_falhou("COMANDOS: ", *f);
    EXPECT_EQ(nucleo::sem_marcas_de_fora(linha), "COMANDOS: o teste não rodou: " + c.mostrado + ".");
    EXPECT_EQ(f->motivo, c.mostrado);  // the card's words carry no mark
    const std::string palavras = nucleo::palavras_do_programa(linha);
    EXPECT_EQ(palavras.find("fila cheia"), std::string::npos) << palavras;
    EXPECT_EQ(palavras.find("expirou"), std::string::npos) << palavras;
    EXPECT_EQ(nucleo::tem_de_fora(linha), c.do_jogo) << palavras;
  }
}

}  // namespace
