// After a backup was restored the program saves no settings until it restarts; the one settings
// store of the run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/config/config.hpp"
#include "programa/dados/copia_seguranca.hpp"

using namespace principal;
namespace fs = std::filesystem;

class ConfigRestaurada : public teste::AmbienteDiario {};

TEST_F(ConfigRestaurada, NadaSalvoDepoisDaRestauracao) {
  // The restore marks the whole process: run it in a child of its own.
  auto filho = [] {
    Json cfg = {{"jogador", "Antes"}, {"versao_config", 20}};
    save_config(cfg);
    auto [zip, nomes] = programa::copia_seguranca::criar(DADOS_DIR);
    cfg["jogador"] = "Depois";
    save_config(cfg);
    auto [ok, det] = programa::copia_seguranca::restaurar(DADOS_DIR, zip);
    if (!ok) std::exit(2);
    std::string antes = teste::ler(CONFIG_PATH);
    try {
      cfg["jogador"] = "Desfeito";
      save_config(cfg);
      std::exit(3);
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()) != SALVAR_APOS_RESTAURAR) std::exit(4);
    }
    // The restored file is untouched and still holds the backup's nick.
    if (teste::ler(CONFIG_PATH) != antes || antes.find("\"Antes\"") == std::string::npos) std::exit(5);
    std::exit(0);
  };
  EXPECT_EXIT(filho(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ConfigRestaurada, LojaDeConfiguracaoSalvaAFotoAtual) {
  CFG().trocar(Json{{"jogador", "Ana"}, {"versao_config", 20}});
  auto velha = CFG().ler();
  CFG().alterar([](Json& c) { c["jogador"] = "Bia"; });
  salvar_cfg();
  EXPECT_EQ(Json::parse(teste::ler(CONFIG_PATH))["jogador"], "Bia");
  EXPECT_EQ((*velha)["jogador"], "Ana");  // a reader's snapshot never changes under it
}
