// The follower predicates of the run state and the readers of live-event fields.
#include <gtest/gtest.h>

#include "nucleo/de_fora.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "programa/dados/config_padrao.hpp"

using AmbienteState = teste_state::Ambiente;
using teste_state::Json;

TEST(State, SoSeguidoresEPrioridadeNuncaJuntos) {
  struct Caso {
    Json exigir;         // null: key missing
    Json prioridade;     // null: key missing
    bool need_follow;
    bool prioridade_ligada;
  };
  const std::vector<Caso> casos = {
      {true, true, true, false},    {true, nullptr, true, false},
      {false, nullptr, false, true}, {false, false, false, false},
      {nullptr, nullptr, true, false}, {0, 1, false, true},
      {"", "sim", false, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.exigir.dump() + " " + c.prioridade.dump());
    AmbienteState a;
    a.mudar([&](Json& cfg) {
      cfg.erase("exigir_seguir");
      cfg.erase("prioridade_seguidor");
      if (!c.exigir.is_null()) cfg["exigir_seguir"] = c.exigir;
      if (!c.prioridade.is_null()) cfg["prioridade_seguidor"] = c.prioridade;
    });
    auto s = a.state();
    EXPECT_EQ(s->need_follow(), c.need_follow);
    EXPECT_EQ(s->prioridade_ligada(), c.prioridade_ligada);
  }
}

TEST(State, SempreLiberadosComparaChaveMinuscula) {
  AmbienteState a;
  a.mudar([](Json& c) { c["sempre_liberados"] = {"@@Fulano", 7, "beltrano"}; });
  auto s = a.state();
  EXPECT_TRUE(s->always("fulano"));
  EXPECT_TRUE(s->always("beltrano"));
  EXPECT_FALSE(s->always("Fulano"));  // the key is compared as given
  EXPECT_FALSE(s->always("@fulano"));
  // A change counts at once.
  a.mudar([](Json& c) { c["sempre_liberados"] = Json::array(); });
  EXPECT_FALSE(s->always("fulano"));
}

TEST(State, PickProcuraNoTopoEDepoisEmUser) {
  const Json d = {{"uniqueId", ""},
                  {"nickname", nullptr},
                  {"zero", 0},
                  {"falso", false},
                  {"user", {{"uniqueId", "ana"}, {"nickname", "Ana"}}}};
  EXPECT_EQ(principal::pick(d, {"uniqueId"}), "ana");
  EXPECT_EQ(principal::pick(d, {"nickname", "uniqueId"}), "Ana");
  EXPECT_EQ(principal::pick(d, {"zero"}), 0);
  EXPECT_EQ(principal::pick(d, {"falso"}), false);
  EXPECT_EQ(principal::pick(d, {"nada"}, "x"), "x");
  EXPECT_TRUE(principal::pick(Json::array(), {"a"}).is_null());
}

TEST(State, BandeiraDeSeguidorDoEvento) {
  struct Caso {
    Json data;
    std::optional<bool> esperado;
  };
  const std::vector<Caso> casos = {
      {{{"followRole", 2}}, true},
      {{{"followRole", "1"}}, true},
      {{{"follow_role", " +1 "}}, true},
      {{{"followRole", 0}}, false},
      {{{"followRole", 1.9}}, true},
      {{{"followRole", 0.5}}, false},
      {{{"isFollower", "False"}}, false},
      {{{"isFollower", "TRUE"}}, true},
      {{{"followRole", "talvez"}, {"isFollower", true}}, true},
      {{{"followRole", "talvez"}, {"isFollower", "x"}, {"isFollowing", 0}}, false},
      {{{"isFollower", "x"}}, std::nullopt},
      {{{"user", {{"followRole", 1}}}}, true},
      {{{"outra", 1}}, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.data.dump());
    EXPECT_EQ(principal::follower_flag(c.data), c.esperado);
  }
}

TEST(State, SemGanchosUsaOVocabularioEAsRegrasDeBlocosDoPrograma) {
  apoio::PastaTemporaria pasta;
  Json base = programa::DEFAULT_CONFIG();
  base["exigir_seguir"] = false;
  auto cfg = std::make_shared<const Json>(base);
  std::vector<std::string> linhas;
  principal::GanchosState g;  // only the lines are recorded; vocabulary and block rules left empty
  g.log = [&](std::string_view t) { linhas.push_back(nucleo::sem_marcas_de_fora(t)); };
  g.log_file = [&](std::string_view t) { linhas.push_back(nucleo::sem_marcas_de_fora(t)); };
  g.diario = [&](std::string_view, std::string_view t, bool) { linhas.push_back(nucleo::sem_marcas_de_fora(t)); };
  principal::State s([cfg] { return cfg; },
                     teste_state::dicionario({{"rocha matriz", "bedrock"}, {"pedra", "stone"}}),
                     principal::CaminhosRegistros::na_pasta(pasta.caminho()), g);
  // A fresh run: gate open, nobody waiting for the engine, no start event, empty queues.
  EXPECT_TRUE(s.queue_gate.definido());
  EXPECT_FALSE(s.engine_lock.travada());
  EXPECT_EQ(s.prio_waiting, 0);
  EXPECT_EQ(s.inicio, nullptr);
  EXPECT_TRUE(s.comemoracoes.vazia());
  EXPECT_TRUE(s.seguidores_q.vazia());
  EXPECT_EQ(s.tasks.tamanho(), 0u);
  // The start works on this State's own flags and start event.
  s.inicio = std::make_shared<nucleo::Evento>();
  principal::AlvoInicio alvo = principal::alvo_inicio(s);
  alvo.iniciado = false;
  EXPECT_FALSE(s.iniciado);
  alvo.definir_inicio();
  EXPECT_TRUE(s.inicio->definido());

  s.on_chat("ana", "Ana", "Rocha Matriz!!", false, true);  // accents, case and marks normalised
  EXPECT_EQ(s.queue.qsize(), 0u);
  ASSERT_FALSE(linhas.empty());
  EXPECT_NE(linhas.back().find("bloco proibido (bedrock)"), std::string::npos) << linhas.back();
  s.on_chat("bia", "Bia", "PÉDRA", false, true);
  ASSERT_EQ(s.queue.qsize(), 1u);
  EXPECT_EQ(s.queue.itens().front().bid, "stone");
}
