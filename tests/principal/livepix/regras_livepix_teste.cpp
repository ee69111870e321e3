#include "principal/livepix/regras_livepix.hpp"

#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_livepix.hpp"

namespace {

using Json = nlohmann::ordered_json;
namespace lpx = principal::livepix;

class LivePixRegras : public teste_lp::AmbienteLivePix {
 protected:
  Json doacao(double valor, const std::string& nome = "Ana", const std::string& msg = "") {
    return Json{{"id", "m:1"}, {"fonte", "m"}, {"valor", valor}, {"nome", nome},     {"msg", msg},
                {"criado", ""}, {"moeda", "BRL"}, {"sinalizada", false}};
  }
  void doar(Json d, bool simulado = false) {
    no_laco(lpx::livepix_doacao(*state, std::move(d), simulado));
    girar(5);
  }
};

TEST_F(LivePixRegras, PrimeiraRegraQueCasaNaOrdem) {
  const Json lp_cfg{{"regras", Json::parse(R"([
    {"nome":"inativa","valor":10,"modo":"igual","ativa":false},
    {"nome":"texto","valor":"dez","modo":"igual"},
    {"nome":"min5","valor":5,"modo":"minimo"},
    {"nome":"igual10","valor":10,"modo":"igual"}
  ])")}};
  const Json igual5{{"regras", Json::parse(R"([{"nome":"igual5","valor":5},7])")}};
  const Json zeros{{"regras", Json::parse(R"([{"nome":"z-igual"},{"nome":"z-min","modo":"minimo"}])")}};
  struct Caso {
    const Json* regras;
    double valor;
    const char* nome;  // null: none
  };
  const Caso casos[] = {{&lp_cfg, 10, "min5"},     {&lp_cfg, 4.99, nullptr}, {&lp_cfg, 4.996, "min5"},
                        {&lp_cfg, 50, "min5"},     {&igual5, 5.0, "igual5"}, {&igual5, 4.996, "igual5"},
                        {&igual5, 4.99, nullptr},  {&igual5, 5.01, nullptr}, {&zeros, 0.0, "z-igual"},
                        {&zeros, 3.0, "z-min"}};
  for (const auto& c : casos) {
    auto r = lpx::_lp_regra(*c.regras, c.valor);
    if (!c.nome)
      EXPECT_FALSE(r) << c.valor;
    else
      EXPECT_EQ(r ? (*r)["nome"].get<std::string>() : "", c.nome) << c.valor;
  }
}

TEST_F(LivePixRegras, DoacaoAnunciadaERodaAAcao) {
  doar(doacao(2.0, "Ana", "Oi pessoal"));
  ASSERT_EQ(comandos.size(), 2u);
  EXPECT_EQ(comandos[0], R"(tellraw @a [{"text":"","color":"green"},{"text":"Ana doou R$ 2,00 no LivePix!","bold":true}])");
  EXPECT_EQ(comandos[1], R"(title Streamer_1 title {"text":"Ana doou R$ 2,00 no LivePix!","color":"green","bold":true})");
  EXPECT_EQ(acoes_rodadas, std::vector<std::string>{"LivePix|Ana|ana|LivePix"});
  ASSERT_EQ(painel.size(), 1u);
  EXPECT_EQ(painel[0], Json::parse(R"({"id":1,"tipo":"livepix","nick":"Ana","valor":2.0,"msg":"Oi pessoal",
    "regra":"LivePix R$ 2,00","simulado":false,"ok":"ok","widget":false,"acao":"LivePix"})"));
  const auto log = dados().logs.back();
  EXPECT_EQ(log["m"], "Ana doou R$ 2,00: \"Oi pessoal\" → regra 'LivePix R$ 2,00'");
  EXPECT_EQ(log["nivel"], "doacao");
  EXPECT_EQ(log["valor"], 2.0);
  EXPECT_EQ(diario.back(), "LIVEPIX doação de R$ 2,00 de Ana; regra: LivePix R$ 2,00");
}

TEST_F(LivePixRegras, DesfechosDeCadaRegra) {
  struct Caso {
    const char* regras;
    Json doacao_extra;
    const char* ok;
    std::size_t comandos, acoes;
    bool simulado = false;
  };
  const std::vector<Caso> casos = {
      {R"([{"valor":9}])", Json::object(), "sem", 0, 0},
      {R"([{"valor":2,"aviso":false,"acao":"LivePix"}])", Json::object(), "ok", 0, 1},
      {R"([{"valor":2,"acao":""}])", Json::object(), "ok", 2, 0},
      {R"([{"valor":2,"acao":"Sumiu"}])", Json::object(), "sem acao", 2, 0},
      // Another currency is recorded but is not reais: no rule.
      {R"([{"valor":2,"acao":"LivePix"}])", Json{{"moeda", "USD"}}, "sem", 0, 0},
      {R"([{"valor":2,"acao":"LivePix"}])", Json::object(), "ok", 2, 1, true},
  };
  for (const auto& c : casos) {
    ajustes({{"regras", Json::parse(c.regras)}});
    painel.clear();
    comandos.clear();
    acoes_rodadas.clear();
    Json d = doacao(2.0);
    for (auto it = c.doacao_extra.begin(); it != c.doacao_extra.end(); ++it) d[it.key()] = it.value();
    doar(d, c.simulado);
    ASSERT_EQ(painel.size(), 1u) << c.regras;
    EXPECT_EQ(painel[0]["ok"], c.ok) << c.regras;
    EXPECT_EQ(painel[0].contains("acao"), c.acoes > 0) << c.regras;
    EXPECT_EQ(painel[0]["simulado"], c.simulado);
    EXPECT_EQ(comandos.size(), c.comandos) << c.regras;
    EXPECT_EQ(acoes_rodadas.size(), c.acoes) << c.regras;
  }
  EXPECT_EQ(dados().logs.back()["m"], "[simulada] Ana doou R$ 2,00 → regra 'R$ 2,00'");
  // The missing action is told in the LivePix log; no rule is said in the log and the diary.
  bool aviso = false;
  for (const auto& l : dados().logs)
    aviso = aviso || (l["nivel"] == "aviso" && l["m"] == "A ação 'Sumiu' da regra não existe no acoes_presentes.txt.");
  EXPECT_TRUE(aviso);
  EXPECT_NE(std::find(diario.begin(), diario.end(), "LIVEPIX doação de R$ 2,00 de Ana; regra: nenhuma"), diario.end());
}

TEST_F(LivePixRegras, NomeHostilNaoQuebraOComando) {
  // The record's texts as a hostile donor would send them (the feed cleans them too).
  doar(doacao(2.0, "\"}],\"x\":[{\"text\":\"§k\\\\`@a", "\\n\"quebra\""));
  ASSERT_EQ(comandos.size(), 2u);
  const Json chat = Json::parse(comandos[0].substr(std::string("tellraw @a ").size()));
  // The colour code goes with its letter, as on every road.
  EXPECT_EQ(chat[1]["text"], "}],x:[{text:@a doou R$ 2,00 no LivePix!");
  const std::string prefixo = "title Streamer_1 title ";
  ASSERT_EQ(comandos[1].rfind(prefixo, 0), 0u);
  EXPECT_EQ(Json::parse(comandos[1].substr(prefixo.size()))["text"], chat[1]["text"]);
  EXPECT_EQ(painel[0]["msg"], "nquebra");
  // A flagged donation shows neither name nor message.
  painel.clear();
  Json d = doacao(2.0, "Bia", "segredo");
  d["sinalizada"] = true;
  doar(d);
  EXPECT_EQ(painel[0]["nick"], "Alguém");
  EXPECT_EQ(painel[0]["msg"], "");
  EXPECT_EQ(dados().logs.back()["m"], "Alguém doou R$ 2,00 → regra 'LivePix R$ 2,00'");
}

TEST_F(LivePixRegras, FalhaAoAnunciarViraErro) {
  lpx::FONTES_LP().run_cmd = [](std::shared_ptr<const Json>, std::string, int) -> nucleo::awaitable<std::optional<std::string>> {
    throw std::runtime_error("jogo caiu");
    co_return std::nullopt;
  };
  doar(doacao(2.0));
  EXPECT_EQ(painel[0]["ok"], "erro");
  EXPECT_TRUE(acoes_rodadas.empty());
  EXPECT_EQ(dados().logs.back()["m"], "Erro ao rodar a regra: jogo caiu");
  EXPECT_EQ(excecoes, std::vector<std::string>{"livepix"});
}

}  // namespace
