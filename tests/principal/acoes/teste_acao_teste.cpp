// The editor's action test: what it tells the streamer for each way a run can go, against the
// scripted fake game mod.
#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_acao.hpp"
#include "principal/acoes/teste_acao.hpp"

namespace {

using namespace teste_acao;

struct Teste {
  Mundo w;
  int corridas = 0;
  json resultado;

  // The dispatch's start of an action, reduced to the runner (the test needs no exclusion).
  principal::RodarAcaoComRelatorio rodar() {
    return [this](std::shared_ptr<const Acao> a, std::string nick, std::string user, std::string gift, long long repeat,
                  long long coins, std::shared_ptr<Relatorio> rel) {
      ++corridas;
      return principal::_run_action_corpo(*w.st, *a, std::move(nick), std::move(user), std::move(gift), repeat, coins,
                                          std::move(rel));
    };
  }
  json testar(std::vector<std::string> linhas, std::string nome = "Rosa") {
    w.tarefa = w.l.iniciar([this, linhas, nome]() -> nucleo::awaitable<void> {
      auto aw = principal::testar_acao_painel(*w.st, linhas, nome, rodar());
      resultado = co_await std::move(aw);
    });
    w.ate_o_fim();
    return resultado;
  }
};

json curto(const char* estado) { return json{{"estado", estado}, {"total", 0}, {"falhas", json::array()}}; }

TEST(TesteAcao, RespostasAntesDeRodar) {
  {
    SCOPED_TRACE("vazia: nada vai ao jogo, nem a sonda");
    Teste t;
    EXPECT_EQ(t.testar({"", "   ", "# só comentário"}), curto("vazia"));
    EXPECT_EQ(t.testar({}), curto("vazia"));
    EXPECT_TRUE(t.w.textos().empty());
    EXPECT_EQ(t.corridas, 0);
  }
  {
    SCOPED_TRACE("jogo fechado: a sonda não é respondida e nada roda");
    Teste t;
    t.w.config([](json& j) { j["minecraft_api"] = "http://127.0.0.1:" + std::to_string(pares::porta_livre()); });
    EXPECT_EQ(t.testar({"say oi"}), curto("sem_minecraft"));
    EXPECT_EQ(t.corridas, 0);
  }
  {
    SCOPED_TRACE("pausado: a sonda responde e o executor recusa");
    Teste t;
    t.w.st->paused = true;
    const json r = t.testar({"say oi"});
    EXPECT_EQ(r["estado"], "pausado");
    EXPECT_EQ(r["total"], 0);
    EXPECT_EQ(t.w.textos(), std::vector<std::string>{"time query daytime"});
  }
}

TEST(TesteAcao, CabecalhoEValoresDoEventoFingido) {
  struct Caso {
    std::string nome;
    std::vector<std::string> linhas;
    std::string enviado;
  } casos[] = {
      {"[|]", {"say {presente} {nickname} {username} {quantidade}"}, "say Teste Teste teste 1"},
      {"Rosa|Leão", {"say {presente}"}, "say RosaLeão"},
      {"moedas 50", {"say {moedas}"}, "say 50"},
      {"Rosa", {"@moedas 7", "say {moedas}"}, "say 7"},
      {"Rosa", {"say {moedas}"}, "say 0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Teste t;
    const json r = t.testar(c.linhas, c.nome);
    EXPECT_EQ(r["estado"], "feito");
    EXPECT_EQ(t.w.textos(), (std::vector<std::string>{"time query daytime", c.enviado}));
  }
}

TEST(TesteAcao, EstadoEDetalhesDoQueAconteceu) {
  struct Caso {
    const char* nome;
    std::function<void(ModJogo&)> roteiro;
    std::vector<std::string> linhas;
    json esperado;
  };
  const auto sem_resposta = [] {
    pares::Resposta r;
    r.fechar_sem_resposta = true;
    return r;
  };
  std::vector<std::string> vinte_e_uma;
  for (int i = 0; i < 21; ++i) vinte_e_uma.push_back("say x" + std::to_string(i));
  const std::vector<Caso> casos = {
      {"mod corrigido: contagens", [](ModJogo& m) {
         m.responder("say nada", ModJogo::ok("0"));
         m.responder("say dois", ModJogo::ok("0,2"));
       },
       {"say dois", "say nada"},
       {{"estado", "feito"}, {"total", 2}, {"detalhado", true}, {"aconteceu", 1}, {"nao_aconteceu", 1},
        {"nao_aconteceu_linhas", {"say nada"}}, {"falhas", json::array()}}},
      {"mod antigo: OK seco", [](ModJogo&) {}, {"say a", "say b"},
       {{"estado", "feito"}, {"total", 2}, {"detalhado", false}, {"aconteceu", 0}, {"nao_aconteceu", 0},
        {"nao_aconteceu_linhas", json::array()}, {"falhas", json::array()}}},
      {"tudo sem resposta", [&](ModJogo& m) { m.responder("say", sem_resposta()); }, {"say a", "say b", "say c"},
       {{"estado", "sem_minecraft"}, {"total", 3}, {"detalhado", false}, {"aconteceu", 0}, {"nao_aconteceu", 0},
        {"nao_aconteceu_linhas", json::array()},
        {"falhas", {{{"linha", "say a"}, {"saida", "o Minecraft não respondeu"}},
                    {{"linha", "say b"}, {"saida", "o Minecraft não respondeu"}},
                    {{"linha", "say c"}, {"saida", "o Minecraft não respondeu"}}}}}},
      // A line the game never answered is no refusal.
      {"uma respondida", [&](ModJogo& m) { m.responder("say a", sem_resposta()); }, {"say a", "say b"},
       {{"estado", "sem_resposta"}, {"total", 2}, {"detalhado", false}, {"aconteceu", 0}, {"nao_aconteceu", 0},
        {"nao_aconteceu_linhas", json::array()},
        {"falhas", {{{"linha", "say a"}, {"saida", "o Minecraft não respondeu"}}}}}},
      // The game had the lines when its time ran out: they may have run, and no refusal is told.
      {"tempo esgotado", [](ModJogo& m) { m.responder("say t", ModJogo::texto("TEMPO")); }, {"say t", "say b"},
       {{"estado", "demorou"}, {"total", 2}, {"detalhado", false}, {"aconteceu", 0}, {"nao_aconteceu", 0},
        {"nao_aconteceu_linhas", json::array()},
        {"falhas", {{{"linha", "say t"}, {"saida", "o jogo demorou demais para responder"}}}}}},
      {"jogo que recusa tudo", [](ModJogo& m) { m.padrao(ModJogo::texto("No player was found")); }, {"say a", "say b"},
       {{"estado", "erro"}, {"total", 2}, {"detalhado", false}, {"aconteceu", 0}, {"nao_aconteceu", 0},
        {"nao_aconteceu_linhas", json::array()},
        {"falhas", {{{"linha", "say a"}, {"saida", "No player was found"}},
                    {{"linha", "say b"}, {"saida", "No player was found"}}}}}},
      // The mod failing on its own: the mod named and the status in words, not the protocol's
      // English stock phrase.
      {"o mod com erro de HTTP", [](ModJogo& m) {
         m.responder("say h1", ModJogo::texto("Internal Server Error", 500));
         m.responder("say h2", ModJogo::texto("Not Found", 404));
       },
       {"say h1", "say h2"},
       {{"estado", "erro"}, {"total", 2}, {"detalhado", false}, {"aconteceu", 0}, {"nao_aconteceu", 0},
        {"nao_aconteceu_linhas", json::array()},
        {"falhas", {{{"linha", "say h1"}, {"saida", "o mod do jogo deu erro (HTTP 500)"}},
                    {{"linha", "say h2"},
                     {"saida", "o mod do jogo não tem esse pedido (HTTP 404): confira o endereço do jogo na aba Conexão"}}}}}},
      {"motivos das falhas", [](ModJogo& m) {
         m.responder("say e1", ModJogo::erro("  sem permissão "));
         m.responder("say e2", ModJogo::texto("SEM_MUNDO"));
         m.responder("say e3", ModJogo::texto("Unknown or incomplete command, see below for error"));
       },
       {"say e1", "say e2", "say e3", "@jaula x", "@programa nada", "say e1 de novo", "say e3 de novo"},
       {{"estado", "erro"}, {"total", 7}, {"detalhado", false}, {"aconteceu", 0}, {"nao_aconteceu", 0},
        {"nao_aconteceu_linhas", json::array()},
        {"falhas", {{{"linha", "say e1"}, {"saida", "sem permissão"}},
                    {{"linha", "say e2"}, {"saida", "nenhum mundo aberto"}},
                    {{"linha", "say e3"}, {"saida", "Unknown or incomplete command, see below for error"}},
                    {{"linha", "@jaula x"}, {"saida", "linha @jaula mal escrita"}},
                    {{"linha", "@programa nada"}, {"saida", "o Minecraft não respondeu"}}}}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Teste t;
    c.roteiro(t.w.mod);
    EXPECT_EQ(t.testar(c.linhas).dump(), c.esperado.dump());
    EXPECT_EQ(t.corridas, 1);
  }
  {
    SCOPED_TRACE("mais de 20 linhas sem resposta");
    Teste t;
    t.w.mod.responder("say", sem_resposta());
    const json r = t.testar(vinte_e_uma);
    EXPECT_EQ(r["estado"], "sem_resposta");  // the report keeps 20 failures while the total counts 21
    EXPECT_EQ(r["total"], 21);
    EXPECT_EQ(r["falhas"].size(), 5u);
  }
}

TEST(TesteAcao, LinhaCompridaECortada) {
  Teste t;
  const std::string longa = "say " + std::string(300, 'x');
  t.w.mod.responder("say", ModJogo::texto("Incorrect argument " + std::string(300, 'y')));
  const json r = t.testar({longa});
  ASSERT_EQ(r["falhas"].size(), 1u);
  EXPECT_EQ(r["falhas"][0]["linha"].get<std::string>().size(), 160u);
  EXPECT_EQ(r["falhas"][0]["saida"].get<std::string>().size(), 200u);
}

}  // namespace
