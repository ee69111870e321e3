// The world helpers in the real program: a temp game folder (its log, its saves), the fake game mod
// whose game prints the protection probe only after the pack is enabled and reloaded. The
// protection comes up on its own, a gift's fill then reaches the game filtered, `kit` gives the
// mode's kit, `entrarmundo` with no game tells what to do, `mundo` creates numbered worlds, and the
// zones, the in-game checks and the stronghold search answer from the console.
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "apoio/processo.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/servidor_http.hpp"
#include "principal/config/config.hpp"
#include "programa/minecraft/nbt.hpp"
#include "programa/bedrock/mundo_bedrock.hpp"
#include "programa/minecraft/nome_jogador.hpp"
#include "apoio/wine.hpp"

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


// The two commands that name the streamer on their own, the protection probe and the check of the
// name the game's log shows, on the real program, each name as one word. Java: a plain name the
// log shows for this PC is asked about and taken; with a gamertag with blanks in the settings that
// the game knows, another player who joined is never asked about nor taken, and the probe stands
// at the quoted name. Bedrock: the Java log is another player's and never read; the probe (Java
// block groups, which the translator would refuse whole) is never sent.
TEST(MundoReal, SondaEConferenciaDoNomeNomeiamOStreamer) {
  struct Caso {
    const char* onde;
    bool bedrock;
    std::string jogador;     // in config.json
    std::string linha_log;   // the Java game's log line that names a player
    std::string no_jogo;     // the name the game answers "Test passed" for, as the command writes it
    std::string alvo;        // the name the probe stands at, as the command writes it
    std::vector<std::string> perguntas;  // the checks the game receives, in order
    std::string fica;        // the name config.json holds in the end
  };
  const Caso casos[] = {
      {"Java, nome do log é o deste PC", false, "Streamer_01", "[Render thread/INFO]: Setting user: Streamer_02",
       "Streamer_02", "Streamer_02", {"execute if entity Streamer_01", "execute if entity Streamer_02"}, "Streamer_02"},
      {"Java, gamertag com espaços e outro jogador no log", false, "Ana Maria Silva",
       "[Server thread/INFO]: Steve_01 joined the game", "\"Ana Maria Silva\"", "\"Ana Maria Silva\"",
       {"execute if entity \"Ana Maria Silva\""}, "Ana Maria Silva"},
      {"Bedrock, gamertag com espaços e um log do Java", true, "Ana Maria Silva",
       "[Render thread/INFO]: Setting user: Steve_01", "", "\"Ana Maria Silva\"", {}, "Ana Maria Silva"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.onde);
    if (c.bedrock) {
      if (apoio::sob_wine()) continue;  // the fake Bedrock game runs on Node.js
      std::string motivo;
      ASSERT_TRUE(teste_mundo::JogoComMundo::disponivel(&motivo)) << motivo;
    }
    apoio::PastaTemporaria jogo;
    const fs::path log = jogo.caminho() / "logs" / "latest.log";
    const fs::path saves = jogo.caminho() / "saves";
    fs::create_directories(log.parent_path());
    fs::create_directories(saves / "Mundo");
    anexar(log, "[09:00:00] " + c.linha_log + "\n");
    anexar(saves / "Mundo" / "level.dat", "x");
    anexar(saves / "Mundo" / "session.lock", "x");
    const int porta = pares::porta_livre();
    json extra{{"jogador", c.jogador}, {"pasta_saves", saves.string()}, {"mundo_entrar_automatico", false},
               {"espera_stronghold_segundos", 3600}};
    if (c.bedrock) {
      extra["minecraft_edicao"] = "bedrock";
      extra["bedrock_codigo"] = "abcd";
      extra["bedrock_porta"] = porta;
    }
    teste::OpcoesProgramaReal o{.extra = extra};
    o.ambiente["QZV_PASTA_MINECRAFT"] = jogo.caminho().string();
    o.preparar_jogo = [&](pares::ModJogo& mod) {
      auto habilitou = std::make_shared<std::atomic<bool>>(false), conhece = std::make_shared<std::atomic<bool>>(false);
      mod.responder_com([&, habilitou, conhece](const std::string& cmd) -> std::optional<pares::Resposta> {
        if (cmd == "datapack enable \"file/qzv_protecao\"") *habilitou = true;
        if (cmd == "reload" && *habilitou) *conhece = true;
        if (auto p = cmd.find(" run say [QZV] prot "); p != std::string::npos && *conhece &&
                                                         cmd.find(" unless block ~ ~ ~ #qzv:relevo") != std::string::npos)
          anexar(log, "[09:00:01] [Server thread/INFO]: [Server] " + cmd.substr(p + 9) + "\n");
        if (cmd.rfind("execute if entity ", 0) == 0)
          return pares::ModJogo::texto(cmd == "execute if entity " + c.no_jogo ? "Test passed" : "Test failed");
        return std::nullopt;
      });
    };
    teste::ProgramaReal v(o);
    std::optional<teste_mundo::JogoComMundo> pc;  // Bedrock rows only: it runs on Node.js, not under Wine
    if (c.bedrock) pc.emplace();
    const std::string sonda = "execute at " + c.alvo + " if block ~ ~ ~ #qzv:sem_portal if block ~ ~ ~ #qzv:trocavel ";
    std::vector<std::string> vistas;  // every command either game received
    if (c.bedrock) {
      ASSERT_TRUE(v.p->esperar_saida("Registro de tudo", 60s)) << v.contexto();
      pc->conectar(porta, "/abcd");
      pc->esperar("cifra", 20.0);
      ASSERT_TRUE(v.no_diario("live no Bedrock: o latest.log do Minecraft Java não é lido")) << v.diario();
      // The Java pack's probe has no meaning there: it is not even handed to the translator.
      ASSERT_TRUE(v.no_diario("live no Bedrock: o pacote de proteção do Java fica parado")) << v.diario();
      EXPECT_EQ(v.diario().find("| " + sonda), std::string::npos) << v.diario();
      EXPECT_EQ(v.diario().find("grupo de blocos (#) não existe no Bedrock"), std::string::npos) << v.diario();
      for (const auto& x : pc->linhas()) {
        EXPECT_EQ(x.find("[QZV] prot"), std::string::npos) << x;
        // The name check's question (the kit for entering the world has tests of its own here).
        EXPECT_NE(x, "execute if entity " + c.alvo) << x;
      }
      vistas = pc->linhas();
    } else {
      ASSERT_TRUE(v.p->esperar_saida("PROTEÇÃO: bedrock e portal do End protegidos no mundo 'Mundo'", 90s)) << v.contexto();
      if (c.fica != c.jogador)
        ASSERT_TRUE(v.p->esperar_saida("Nome do jogador atualizado: " + c.jogador + " -> " + c.fica, 60s)) << v.contexto();
      else
        ASSERT_TRUE(teste::esperar_que(
            [&] {
              for (const auto& x : v.jogo.textos())
                if (x == c.perguntas.back()) return true;
              return false;
            },
            60s))
            << v.contexto();
      bool sondou = false;
      std::vector<std::string> perguntas;
      for (const auto& x : v.jogo.textos()) {
        if (x.rfind("execute if entity ", 0) == 0) perguntas.push_back(x);
        // Every probe stands at one of the streamer's names (the settings' one before it changed).
        if (x.find("[QZV] prot") != std::string::npos) {
          sondou = true;
          EXPECT_TRUE(x.rfind(sonda, 0) == 0 || x.rfind("execute at " + programa::minecraft::nome_no_comando(c.jogador) +
                                                            " if block ~ ~ ~ #qzv:sem_portal ",
                                                        0) == 0)
              << x;
        }
      }
      EXPECT_TRUE(sondou) << v.contexto();
      EXPECT_EQ(perguntas, c.perguntas);
    }
    for (const auto& x : v.jogo.textos()) vistas.push_back(x);
    for (const auto& x : vistas) EXPECT_EQ(x.find("Steve_01"), std::string::npos) << x;
    EXPECT_EQ(json::parse(std::ifstream(v.pasta_dados / "config.json")).value("jogador", ""), c.fica);
  }
}

}  // namespace
