#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "principal/jogo/guarda.hpp"

namespace {

using json = nlohmann::ordered_json;

const std::vector<std::string> REFRESH = {
    "scoreboard objectives add tfsh dummy",
    "execute as Streamer01 at @s store result score #tfsh tfsh run locate structure minecraft:stronghold"};

struct Cenario {
  pares::ModJogo mod;
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  nucleo::Laco laco;
  json cfg = {{"minecraft_api", mod.base()}, {"jogador", "Streamer01"}};

  Cenario() { principal::sh_vivo_esquecer(); }

  // Runs `n` refreshes at once on the loop and waits for all of them.
  void atualizar(int n = 1, const json* outro = nullptr) {
    std::vector<nucleo::awaitable<void>> itens;
    for (int i = 0; i < n; ++i) itens.push_back(principal::sh_vivo_atualizar(outro ? *outro : cfg));
    nucleo::rodar_ate(laco, nucleo::reunir(std::move(itens)));
  }
};

TEST(StrongholdVivo, CincoAoMesmoTempoMandamDoisComandos) {
  Cenario c;
  c.atualizar(5);
  EXPECT_EQ(c.mod.textos(), REFRESH);
  // Each waited for the one before: never two commands in flight.
  for (const auto& cmd : c.mod.comandos()) EXPECT_EQ(cmd.em_andamento, 1);
}

TEST(StrongholdVivo, IntervaloDeUmSegundoEDois) {
  Cenario c;
  c.atualizar();
  c.relogio->avancar(0.5);
  c.atualizar();
  EXPECT_EQ(c.mod.textos().size(), 2u);
  c.relogio->avancar(0.8);
  c.atualizar();
  EXPECT_EQ(c.mod.textos().size(), 4u);
  // Forgetting the last refresh measures again at once.
  principal::sh_vivo_esquecer();
  c.atualizar();
  EXPECT_EQ(c.mod.textos().size(), 6u);
  // The computer's clock set back or forward an hour right after a refresh: the 1.2 s still follow
  // time as it passes (back, the zones would go unmeasured for an hour).
  for (const double passo : {-3600.0, 3600.0}) {
    SCOPED_TRACE(passo);
    principal::sh_vivo_esquecer();
    const std::size_t antes = c.mod.textos().size();
    c.atualizar();
    c.relogio->acertar_parede(passo);
    c.relogio->avancar(0.5);
    c.atualizar();
    EXPECT_EQ(c.mod.textos().size(), antes + 2);
    c.relogio->avancar(0.8);
    c.atualizar();
    EXPECT_EQ(c.mod.textos().size(), antes + 4);
  }
}

TEST(StrongholdVivo, FalhaNaoContaComoAtualizado) {
  Cenario c;
  json recusado = c.cfg;
  recusado["minecraft_api"] = "http://127.0.0.1:" + std::to_string(pares::porta_livre());
  EXPECT_NO_THROW(c.atualizar(1, &recusado));
  c.relogio->avancar(0.1);
  c.atualizar();
  EXPECT_EQ(c.mod.textos(), REFRESH);
  // A refused command ("ERRO") is still an answer: the refresh counts.
  c.mod.padrao(pares::ModJogo::erro("Unknown"));
  principal::sh_vivo_esquecer();
  c.atualizar();
  c.relogio->avancar(0.5);
  c.atualizar();
  EXPECT_EQ(c.mod.textos().size(), 4u);
  // Without a player name nothing is sent and nothing is raised.
  json sem_jogador = {{"minecraft_api", c.mod.base()}};
  principal::sh_vivo_esquecer();
  EXPECT_NO_THROW(c.atualizar(1, &sem_jogador));
  EXPECT_EQ(c.mod.textos().size(), 4u);
}

}  // namespace
