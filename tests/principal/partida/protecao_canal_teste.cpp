// The protection module on the program's real game channel against the fake game mod: the mod's
// game prints the probe's code in a temp game log only once the pack was enabled and reloaded;
// then every fill and setblock the program sends reaches the mod rewritten, and a complaint about
// a pack tag in the log turns the rewriting off again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "modulos/apoio_contexto.hpp"
#include "modulos/protecao/protecao.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/partida/contexto_modulos.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

void anexar_ao_log(const fs::path& p, const std::string& t) { std::ofstream(p, std::ios::binary | std::ios::app) << t; }

class ProtecaoNoCanal : public teste::AmbienteDiario {
 protected:
  apoio::PastaTemporaria jogo;
  fs::path log = jogo.caminho() / "logs" / "latest.log";
  fs::path mundo = jogo.caminho() / "saves" / "Novo Mundo";
  pares::ModJogo mod;
  std::mutex m;
  bool habilitou = false, conhece = false;
  std::shared_ptr<const json> cfg;
  std::unique_ptr<teste::ContextoTeste> c;
  std::unique_ptr<modulos::protecao::Modulo> prot;
  nucleo::Laco laco;

  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    fs::create_directories(log.parent_path());
    fs::create_directories(mundo);
    anexar_ao_log(log, "");
    anexar_ao_log(mundo / "level.dat", "x");
    anexar_ao_log(mundo / "session.lock", "x");
    mod.responder_com([this](const std::string& c) -> std::optional<pares::Resposta> {
      std::lock_guard g(m);
      if (c == "datapack enable \"file/qzv_protecao\"") habilitou = true;
      if (c == "reload" && habilitou) conhece = true;
      if (auto p = c.find(" run say [QZV] prot "); p != std::string::npos && conhece &&
                                                   c.find(" unless block ~ ~ ~ #qzv:relevo") != std::string::npos)
        anexar_ao_log(log, "[09:00:00] [Server thread/INFO]: [Server] " + c.substr(p + 9) + "\n");
      return std::nullopt;
    });
    cfg = std::make_shared<const json>(json{{"minecraft_api", mod.base()}, {"jogador", "Streamer01"}});
    c = std::make_unique<teste::ContextoTeste>(*cfg);
    auto& s = c->ctx->servicos;
    s.por<nucleo::awaitable<std::optional<std::string>>(std::string, int)>(
        "mc_cmd", [this](std::string cmd, int retries) { return principal::run_cmd(cfg, std::move(cmd), retries); });
    s.por<std::optional<std::string>()>("mundo_saves",
                                         [this] { return std::optional((jogo.caminho() / "saves").string()); });
    s.por<std::pair<std::string, std::string>()>("mc_achar",
                                                   [this] { return std::pair(jogo.caminho().string(), log.string()); });
    s.por<bool()>("mc_ok", [] { return true; });
    modulos::protecao::Tempos t;
    t.sonda = 0;
    t.recarga = 0;
    prot = std::make_unique<modulos::protecao::Modulo>(*c->ctx, t);
    principal::servicos_protecao.ligar([this] { return principal::servicos_protecao_de(c->ctx->servicos); });
  }
  void TearDown() override {
    principal::servicos_protecao.desligar();
    teste::AmbienteDiario::TearDown();
  }
};

TEST_F(ProtecaoNoCanal, OkEntaoFillESetblockChegamReescritos) {
  // Before the pack is proved alive, commands go out as written.
  principal::mc_exec(*cfg, "fill 0 60 0 15 60 15 stone");
  EXPECT_EQ(mod.textos().back(), "fill 0 60 0 15 60 15 stone");

  nucleo::rodar_ate(laco, prot->_garantir());
  ASSERT_EQ(prot->copia().estado, "ok") << prot->copia().msg;
  EXPECT_TRUE(modulos::protecao::instalado_ok(mundo, modulos::protecao::filtros_base(cfg.get())));
  const auto t = mod.textos();
  EXPECT_NE(std::find(t.begin(), t.end(), "reload"), t.end());

  mod.limpar();
  principal::mc_exec(*cfg, "/fill 0 60 0 15 60 15 stone destroy");
  principal::mc_exec(*cfg, "setblock ~ ~-1 ~ minecraft:chest");
  principal::mc_exec(*cfg, "say oi");
  EXPECT_EQ(mod.textos(), (std::vector<std::string>{
                              "fill 0 60 0 15 60 15 stone replace #qzv:trocavel",
                              "execute unless block ~ ~-1 ~ #qzv:protegido run setblock ~ ~-1 ~ minecraft:chest",
                              "say oi"}));

  // The game says it does not know a pack tag: the next pass turns the rewriting off.
  nucleo::rodar_ate(laco, prot->_passo());
  anexar_ao_log(log, "[09:00:05] [Server thread/WARN]: Unknown block tag 'qzv:sem_portal'\n");
  nucleo::rodar_ate(laco, prot->_passo());
  EXPECT_EQ(prot->copia().estado, "erro");
  mod.limpar();
  principal::mc_exec(*cfg, "fill 0 60 0 15 60 15 stone");
  EXPECT_EQ(mod.textos(), std::vector<std::string>{"fill 0 60 0 15 60 15 stone"});
}

}  // namespace
