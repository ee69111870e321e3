// The hotkeys' hand-over: a press becomes one console command through the panel's command box,
// and the panel's save cleans, stores and hands the list on, the last save ending up registered.
// The desk tools' own pieces are stood in for by small fakes.
#include "principal/atalhos/atalhos.hpp"

#include <gtest/gtest.h>

namespace {

using namespace principal;
using json = nlohmann::ordered_json;

struct AtalhosDoPrograma : ::testing::Test {
  std::optional<bool> pausa;  // none: no run state yet
  std::vector<std::string> rodados, diario;
  std::vector<json> guardados, trocados;
  std::vector<std::optional<std::vector<std::string>>> nomes_pedidos;
  std::vector<std::function<void()>> fundo;
  std::shared_ptr<const json> acoes = std::make_shared<const json>(json::array());
  DependenciasAtalhos d;

  void SetUp() override {
    atalho_comando.ligar([](const json& a, bool pausado) -> std::optional<std::string> {
      const std::string acao = a.value("acao", "");
      if (acao == "pausar") return pausado ? "retomar" : "pausar";
      if (acao == "limpar") return "limpar";
      if (acao == "acao") return "acao " + a.value("nome", "");
      return std::nullopt;
    });
    atalhos_limpar_lista.ligar([this](const json& lista, const std::optional<std::vector<std::string>>& nomes) {
      nomes_pedidos.push_back(nomes);
      json r = json::array();
      for (const auto& e : lista)
        if (e.value("acao", "") != "ruim") r.push_back(e);
      return r;
    });
    atalhos_trocar.ligar([this](const json& l) { trocados.push_back(l); });
    d.pausado = [this] { return pausa; };
    d.executar = [this](std::string c) {
      rodados.push_back(c);
      return std::pair(true, std::string());
    };
    d.diario = [this](std::string_view tag, std::string_view t) { diario.push_back(std::string(tag) + " " + std::string(t)); };
    d.acoes = [this] { return acoes; };
    d.guardar = [this](const json& l) { guardados.push_back(l); };
    d.em_segundo_plano = [this](std::function<void()> f) { fundo.push_back(std::move(f)); };
  }
  void TearDown() override {
    atalho_comando.desligar();
    atalhos_limpar_lista.desligar();
    atalhos_trocar.desligar();
  }
};

TEST_F(AtalhosDoPrograma, ApertoViraComandoDoConsole) {
  const json pausar{{"tecla", "Ctrl+Shift+P"}, {"acao", "pausar"}};
  _atalho_apertado(pausar, d);  // before the run state exists: as a run that is not paused
  pausa = false;
  _atalho_apertado(pausar, d);
  pausa = true;
  _atalho_apertado(pausar, d);
  _atalho_apertado(json{{"tecla", "F9"}, {"acao", "acao"}, {"nome", "Chuva"}}, d);
  _atalho_apertado(json{{"tecla", "F10"}, {"acao", "outra"}}, d);  // nothing runs, nothing written
  EXPECT_EQ(rodados, (std::vector<std::string>{"pausar", "pausar", "retomar", "acao Chuva"}));
  EXPECT_EQ(diario, (std::vector<std::string>{"ATALHO Ctrl+Shift+P -> pausar", "ATALHO Ctrl+Shift+P -> pausar",
                                              "ATALHO Ctrl+Shift+P -> retomar", "ATALHO F9 -> acao Chuva"}));
}

TEST_F(AtalhosDoPrograma, SalvarLimpaGuardaEAUltimaListaFica) {
  const json lista = json::array({json{{"tecla", "F1"}, {"acao", "limpar"}}, json{{"tecla", "F2"}, {"acao", "ruim"}}});
  // No action in the actions file: the names are not compared.
  const json r = atalhos_salvar(lista, d);
  EXPECT_EQ(r, json::array({json{{"tecla", "F1"}, {"acao", "limpar"}}}));
  ASSERT_EQ(nomes_pedidos.size(), 1u);
  EXPECT_FALSE(nomes_pedidos[0]);
  EXPECT_EQ(guardados, std::vector<json>{r});
  EXPECT_TRUE(trocados.empty());  // the registrar is asked apart, after the answer
  // The actions' names are given; a second save before the first one's turn: only it is registered.
  acoes = std::make_shared<const json>(json::array({json{{"nome", "Chuva"}}, json{{"nome", "Raio"}}, 7}));
  const json segunda = atalhos_salvar(json::array({json{{"tecla", "F3"}, {"acao", "pausar"}}}), d);
  ASSERT_EQ(nomes_pedidos.size(), 2u);
  EXPECT_EQ(nomes_pedidos[1], (std::vector<std::string>{"Chuva", "Raio"}));
  ASSERT_EQ(fundo.size(), 2u);
  fundo[1]();
  fundo[0]();
  EXPECT_EQ(trocados, std::vector<json>{segunda});
  // In their order: the overtaken one is skipped, the last one is registered.
  trocados.clear();
  fundo.clear();
  atalhos_salvar(json::array(), d);
  const json ultima = atalhos_salvar(lista, d);
  fundo[0]();
  fundo[1]();
  EXPECT_EQ(trocados, std::vector<json>{ultima});
}

TEST_F(AtalhosDoPrograma, FalhaAoGuardarNaoTrocaOsAtalhos) {
  d.guardar = [](const json&) { throw std::runtime_error("config.json somente leitura"); };
  EXPECT_THROW(atalhos_salvar(json::array(), d), std::runtime_error);
  EXPECT_TRUE(fundo.empty());
  // Without the desk tools' cleaning the save says why instead of storing anything.
  atalhos_limpar_lista.desligar();
  d.guardar = [this](const json& l) { guardados.push_back(l); };
  try {
    atalhos_salvar(json::array(), d);
    ADD_FAILURE() << "salvou sem limpar a lista";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "os atalhos de teclado ainda não fazem parte deste programa");
  }
  EXPECT_TRUE(guardados.empty());
}

}  // namespace
