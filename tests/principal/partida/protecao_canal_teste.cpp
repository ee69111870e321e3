// The protection module on the program's real game channel against the fake game mod: the mod's
// game prints the probe's code in a temp game log only once the pack was enabled and reloaded;
// then every fill and setblock the program sends reaches the mod rewritten with the pack's tags, and
// a complaint about a pack tag in the log turns that rewriting off again; before and after, the
// game's own commands protect.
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
    principal::servicos_protecao.ligar(
        [this] { return std::make_shared<const principal::ServicosProtecao>(principal::servicos_protecao_de(c->ctx->servicos)); });
  }
  void TearDown() override {
    principal::servicos_protecao.desligar();
    teste::AmbienteDiario::TearDown();
  }
};

const std::string SEM_FILTRO_RECUSADO =
    "ERRO a proteção não enviou o comando: um fill sem filtro troca todos os blocos, bedrock e portal do End "
    "incluídos, e a proteção ainda não está confirmada neste mundo; ele não é enviado (use replace com o bloco a "
    "trocar)";

// Before the pack is proved alive (and after the game lost it) the game's own commands protect:
// an unfiltered fill is not sent, a filter naming bedrock matches nothing, a setblock first tests
// each protected block.
void sem_pacote_protege(pares::ModJogo& mod, const json& cfg) {
  mod.limpar();
  EXPECT_EQ(principal::mc_exec(cfg, "fill 0 60 0 15 60 15 stone"), SEM_FILTRO_RECUSADO);
  principal::mc_exec(cfg, "fill 0 60 0 15 60 15 air replace minecraft:bedrock");
  principal::mc_exec(cfg, "setblock ~ ~-1 ~ minecraft:chest");
  principal::mc_exec(cfg, "say oi");
  EXPECT_EQ(mod.textos(), (std::vector<std::string>{
                              "fill 0 60 0 15 60 15 air replace minecraft:structure_void",
                              "execute unless block ~ ~-1 ~ minecraft:bedrock unless block ~ ~-1 ~ "
                              "minecraft:end_portal_frame unless block ~ ~-1 ~ minecraft:end_portal unless block ~ "
                              "~-1 ~ minecraft:end_gateway run setblock ~ ~-1 ~ minecraft:chest",
                              "say oi"}));
}

TEST_F(ProtecaoNoCanal, OkEntaoFillESetblockChegamReescritos) {
  sem_pacote_protege(mod, *cfg);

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
  sem_pacote_protege(mod, *cfg);
}

}  // namespace
