#include "principal/jogo/avisos_jogo.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "nucleo/relogio.hpp"

namespace {

using json = nlohmann::ordered_json;

struct Avisos {
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  principal::RegistroMCV mcv;
  std::vector<std::string> linhas;
  std::vector<json> versoes;
  principal::DependenciasAvisos deps;
  Avisos() {
    deps.jogador = [] { return std::string("Steve"); };
    deps.diario = [this](std::string_view tag, std::string_view t, bool flag) {
      linhas.push_back(std::string(flag ? "!! " : "") + std::string(tag) + " " + std::string(t));
    };
    deps.definir_versao_mc = [this](const json& v) { versoes.push_back(v); };
  }
  void mod(const json& d) { principal::modvt_aviso(d, deps, mcv); }
  void bedrock(const json& d) { principal::bedrock_aviso(d, deps, mcv); }
};

TEST(AvisosJogo, MortesContadasUmaVezPorJanelaDeOitoSegundos) {
  Avisos a;
  a.relogio->avancar(100);
  a.mod({{"tipo", "morreu"}, {"nick", "steve"}, {"causa", "caiu"}});
  a.relogio->avancar(5);
  a.mod({{"tipo", "morreu"}, {"nick", "Steve"}});
  EXPECT_EQ(a.mcv.ler(&principal::DadosMCV::morte_n), 1);
  // 9 s later, with the computer's clock set back an hour meanwhile: a new death all the same.
  a.relogio->avancar(9);
  a.relogio->acertar_parede(-3600);
  a.mod({{"tipo", "morreu"}, {"nick", "Steve"}, {"causa", ""}});
  EXPECT_EQ(a.mcv.ler(&principal::DadosMCV::morte_n), 2);
  EXPECT_DOUBLE_EQ(a.mcv.ler(&principal::DadosMCV::morte_mod_t), a.relogio->monotonico());
  a.mod({{"tipo", "morreu"}, {"nick", "Alex"}});  // another player: ignored
  EXPECT_EQ(a.linhas, (std::vector<std::string>{"MORTE o mod avisou: caiu", "MORTE o mod avisou: morreu",
                                                "MORTE o mod avisou: morreu"}));
}

TEST(AvisosJogo, TabelaDeTipos) {
  struct Caso {
    json aviso;
    std::vector<std::string> linhas;
  };
  const std::vector<Caso> casos = {
      {{{"tipo", "trocou_dimensao"}, {"nick", "STEVE"}, {"de", "overworld"}, {"para", "nether"}},
       {"MC trocou de dimensão: overworld -> nether"}},
      {{{"tipo", "trocou_dimensao"}, {"nick", "Steve"}}, {"MC trocou de dimensão: None -> None"}},
      {{{"tipo", "trocou_dimensao"}, {"nick", "Alex"}, {"de", "a"}, {"para", "b"}}, {}},
      {{{"tipo", "mundo_aberto"}, {"mundo_novo", true}}, {"MC mod: mundo aberto (mundo novo)"}},
      {{{"tipo", "mundo_fechado"}}, {"MC mod: mundo fechado"}},
      {{{"tipo", "tique_lento"}, {"ms", 2999}}, {"MC-LAG o jogo travou 2999 ms num tique (aviso do mod)"}},
      {{{"tipo", "tique_lento"}, {"ms", 3000}}, {"!! MC-LAG o jogo travou 3000 ms num tique (aviso do mod)"}},
      {{{"tipo", "tique_lento"}}, {"MC-LAG o jogo travou None ms num tique (aviso do mod)"}},
      {{{"tipo", "pulso"}}, {}},
      {{{"tipo", "qualquer"}}, {}},
  };
  for (const auto& c : casos) {
    Avisos a;
    a.mod(c.aviso);
    EXPECT_EQ(a.linhas, c.linhas) << c.aviso.dump();
  }
  Avisos a;
  EXPECT_THROW(a.mod({{"tipo", "tique_lento"}, {"ms", "muito"}}), std::invalid_argument);
  a.mod({{"tipo", "ola"}, {"info", {{"minecraft", "26.3"}}}});
  a.mod({{"tipo", "ola"}});
  EXPECT_EQ(a.versoes, (std::vector<json>{"26.3", nullptr}));
}

TEST(AvisosJogo, Bedrock) {
  Avisos a;
  // The Java game had gone, alerted, with a freeze's line held: the Bedrock game's entry ends that
  // outage whole, so the next one gets its own line and alert.
  a.mcv.mudar([](principal::DadosMCV& m) {
    m.fora_desde = 5.0;
    m.alertado = true;
    m.queda_a_confirmar = "um comando esperou 2.0s sem resposta do jogo";
  });
  a.bedrock({{"tipo", "entrou"}});
  EXPECT_EQ(a.mcv.ler(&principal::DadosMCV::entrou_n), 1);
  EXPECT_TRUE(a.mcv.ler(&principal::DadosMCV::ja_respondeu));
  EXPECT_FALSE(a.mcv.ler(&principal::DadosMCV::fora_desde));
  EXPECT_FALSE(a.mcv.ler(&principal::DadosMCV::alertado));
  EXPECT_EQ(a.mcv.ler(&principal::DadosMCV::queda_a_confirmar), "");
  EXPECT_EQ(a.mcv.ler(&principal::DadosMCV::morte_n), 0);
  a.relogio->avancar(50);
  a.bedrock({{"tipo", "morreu"}, {"causa", "lava"}});  // no nick: the streamer
  EXPECT_EQ(a.mcv.ler(&principal::DadosMCV::morte_n), 1);
  EXPECT_EQ(a.linhas, (std::vector<std::string>{"MC Minecraft Bedrock conectado (entrou no mundo)",
                                                "MORTE o mod avisou: lava"}));
}

// A game that enters already answering nothing (frozen during its add-on check) is still down: its
// entry ends no outage, and the alert already given stays given.
TEST(AvisosJogo, BedrockQueEntraCalado) {
  Avisos a;
  principal::ponte_bedrock.ligar([] {
    return std::make_shared<const principal::PonteBedrock>(principal::PonteBedrock{
        [] { return true; }, [] { return std::string(); },
        [](const json&, const std::string&) { return std::string(); },
        [] { return std::shared_ptr<principal::ClienteMod>(); }, [] { return std::optional<double>(990.0); }, {}});
  });
  a.mcv.mudar([](principal::DadosMCV& m) {
    m.fora_desde = 5.0;
    m.alertado = true;
  });
  a.bedrock({{"tipo", "entrou"}});
  principal::ponte_bedrock.desligar();
  EXPECT_EQ(a.mcv.ler(&principal::DadosMCV::entrou_n), 1);
  EXPECT_TRUE(a.mcv.ler(&principal::DadosMCV::ja_respondeu));
  EXPECT_EQ(a.mcv.ler(&principal::DadosMCV::fora_desde), std::optional<double>(5.0));
  EXPECT_TRUE(a.mcv.ler(&principal::DadosMCV::alertado));
}

TEST(AvisosJogo, UmOuvintePorChave) {
  std::atomic<int> leituras{0}, ativos{0};
  std::mutex m;
  std::vector<json> recebidos;
  auto cliente = [&](std::string chave) {
    auto c = std::make_shared<principal::OuvinteMod>();
    c->chave = chave;
    c->ouvir = [&](auto aviso, auto parar, auto conectar) {
      ++ativos;
      ++leituras;
      conectar();
      aviso(json{{"tipo", "pulso"}});
      while (!parar()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --ativos;
    };
    return c;
  };
  auto postar = [&](const json& d) {
    std::lock_guard l(m);
    recebidos.push_back(d);
  };
  auto a = cliente("k1");
  principal::modvt_ouvir(a, postar);
  principal::modvt_ouvir(cliente("k1"), postar);  // same key while it runs: nothing new
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (leituras < 1) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(leituras.load(), 1);
  principal::modvt_ouvir(cliente("k2"), postar);  // another key: the first stops, a second starts
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (leituras < 2) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(leituras.load(), 2);
  principal::modvt_parar();
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (ativos > 0) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(ativos.load(), 0);
  std::lock_guard l(m);
  EXPECT_EQ(recebidos.size(), 2u);
}

}  // namespace
