// The world helpers in the real program: a temp game folder (its log, its saves), the fake game mod
// whose game prints the protection probe only after the pack is enabled and reloaded. The
// protection comes up on its own, a gift's fill then reaches the game filtered, `kit` gives the
// mode's kit, `entrarmundo` with no game tells what to do, `mundo` creates numbered worlds, and the
// zones, the in-game checks and the stronghold search answer from the console.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "apoio/processo.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/servidor_http.hpp"
#include "principal/config/config.hpp"
#include "programa/minecraft/nbt.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

void anexar(const fs::path& p, const std::string& t) { std::ofstream(p, std::ios::binary | std::ios::app) << t; }

TEST(MundoReal, ProtecaoKitEntrarEMundoNovo) {
  apoio::PastaTemporaria dados, jogo;
  const fs::path log = jogo.caminho() / "logs" / "latest.log";
  const fs::path saves = jogo.caminho() / "saves";
  fs::create_directories(log.parent_path());
  fs::create_directories(saves / "Mundo");
  anexar(log, "[09:00:00] [Render thread/INFO]: Setting user: Streamer01\n");
  anexar(saves / "Mundo" / "level.dat", "x");
  anexar(saves / "Mundo" / "session.lock", "x");

  pares::ModJogo mod;
  std::mutex m;
  bool habilitou = false, conhece = false;
  mod.responder_com([&](const std::string& c) -> std::optional<pares::Resposta> {
    std::lock_guard g(m);
    if (c == "datapack enable \"file/qzv_protecao\"") habilitou = true;
    if (c == "reload" && habilitou) conhece = true;
    if (auto p = c.find(" run say [QZV] prot "); p != std::string::npos && conhece &&
                                                 c.find(" unless block ~ ~ ~ #qzv:relevo") != std::string::npos)
      anexar(log, "[09:00:01] [Server thread/INFO]: [Server] " + c.substr(p + 9) + "\n");
    if (c.find("locate structure minecraft:stronghold") != std::string::npos)
      return pares::ModJogo::texto("The nearest minecraft:stronghold is at [1234, ~, -567] (1500 blocks away)");
    return std::nullopt;
  });

  {
    json cfg{{"versao_config", principal::VERSAO_CONFIG_ATUAL},
             {"jogador", "Streamer01"},
             {"minecraft_api", mod.base()},
             {"tikfinity_ws", "ws://127.0.0.1:" + std::to_string(pares::porta_livre()) + "/"},
             {"painel_modo", "desligado"},
             {"pasta_saves", saves.string()},
             {"mundo_entrar_automatico", false},
             // The automatic stronghold step stays out of the way: only the console's search runs.
             {"espera_stronghold_segundos", 3600},
             {"modo_chat", "chunks"}};
    teste::pares_so_do_teste(cfg);
    std::ofstream(dados.caminho() / "config.json") << cfg.dump(2);
    std::ofstream(dados.caminho() / "acoes_presentes.txt") << "[Rosa]\nfill ~-1 ~-1 ~-1 ~1 ~-1 ~1 minecraft:stone\n";
  }
  auto o = apoio::opcoes_vantiro(dados.caminho());
  o.ambiente["XDG_RUNTIME_DIR"] = dados.caminho().string();
  o.ambiente["QZV_PASTA_MINECRAFT"] = jogo.caminho().string();
  apoio::Processo p(apoio::CAMINHO_VANTIRO, o);
  auto contexto = [&] { return "\n--- saída:\n" + p.saida() + "\n--- erros:\n" + p.erros(); };
  ASSERT_TRUE(p.esperar_saida("Registro de tudo", 60s)) << contexto();

  // The protection proves itself in the game on its own, before any run.
  ASSERT_TRUE(p.esperar_saida("PROTEÇÃO: bedrock e portal do End protegidos no mundo 'Mundo'", 90s)) << contexto();
  EXPECT_TRUE(fs::exists(saves / "Mundo" / "datapacks" / "qzv_protecao" / "pack.mcmeta"));

  // A gift's fill reaches the game with the protection's filter.
  mod.limpar();
  p.escrever("acao Rosa\n");
  bool filtrado = false;
  for (int i = 0; i < 300 && !filtrado; ++i) {
    for (const auto& t : mod.textos()) filtrado |= t.find("minecraft:stone replace #qzv:trocavel") != std::string::npos;
    if (!filtrado) mod.esperar_comandos(mod.textos().size() + 1, 100ms);
  }
  EXPECT_TRUE(filtrado) << contexto();

  // The kit word reaches the kits module.
  p.escrever("kit\n");
  EXPECT_TRUE(p.esperar_saida("Kit do modo chunks entregue agora (só o que estava faltando).", 30s)) << contexto();

  // No game client runs here: the instructions.
  p.escrever("entrarmundo Meu Mundo\n");
  EXPECT_TRUE(p.esperar_saida("Mundo 'Meu Mundo' criado. Não achei o Minecraft aberto: abra o jogo e escolha 'Meu Mundo' "
                              "em Um jogador",
                              30s))
      << contexto();

  // Two new worlds, numbered, with readable level files, nothing outside the saves folder.
  p.escrever("mundo\n");
  ASSERT_TRUE(p.esperar_saida("Mundo 'Brovanel #1' criado (mundo vasto, cheats ligados).", 30s)) << contexto();
  p.escrever("mundo\n");
  ASSERT_TRUE(p.esperar_saida("Mundo 'Brovanel #2' criado", 30s)) << contexto();
  for (const char* w : {"Brovanel #1", "Brovanel #2"}) {
    const auto raiz = programa::nbt::nbt_ler(nucleo::ler_bytes(saves / w / "level.dat"));
    EXPECT_EQ(raiz.em("Data").compound().em("LevelName").valor.texto(), w);
  }
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(jogo.caminho())) ++n;
  EXPECT_EQ(n, 2u);  // logs and saves

  // Zones from the console.
  p.escrever("proteger 100 -50 120\n");
  EXPECT_TRUE(p.esperar_saida("Nenhum pedido troca blocos de X -36 a 236 e Z -186 a 86", 30s)) << contexto();
  p.escrever("zonas\n");
  EXPECT_TRUE(p.esperar_saida("Zona 1: 'zona 1' centro X=100 Z=-50 raio=120", 30s)) << contexto();

  // The in-game checks send their lines: the protection message here, the chunk's corner marker.
  mod.limpar();
  p.escrever("verificar\n");
  p.escrever("chunk\n");
  auto enviado = [&](const std::string& trecho) {
    for (int i = 0; i < 300; ++i) {
      for (const auto& t : mod.textos())
        if (t.find(trecho) != std::string::npos) return true;
      mod.esperar_comandos(mod.textos().size() + 1, 100ms);
    }
    return false;
  };
  EXPECT_TRUE(enviado("AQUI o programa PODE trocar blocos")) << contexto();
  EXPECT_TRUE(enviado("kill @e[type=minecraft:marker,tag=tfchunk]")) << contexto();

  // The stronghold the game locates becomes an automatic zone named "stronghold".
  p.escrever("proteger stronghold\n");
  EXPECT_TRUE(p.esperar_saida("STRONGHOLD PROTEGIDA em X=1234 Z=-567", 60s)) << contexto();
  p.escrever("zonas\n");
  EXPECT_TRUE(p.esperar_saida("Zona 2: 'stronghold' centro X=1234 Z=-567", 30s)) << contexto();

  p.escrever("sair\n");
  auto st = p.esperar(60s);
  ASSERT_TRUE(st.has_value()) << contexto();
  EXPECT_EQ(*st, 0) << contexto();
}

}  // namespace
