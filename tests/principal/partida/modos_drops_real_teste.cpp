// The Drops and Mobs chat modes in the real program. A temp game folder (its log, one world) and the
// fake game mod playing the game's side of the data packs: the packs are written into the world,
// loaded by a reload and proved through the log; a follower's item becomes the pack's lines and
// their renewals until the mode changes; a viewer's mob spawns by the Mobs pack; the panel's
// "Sortear drops" adds the loot tables with the world's seed kept, and a gift draws a new seed. A
// pack left in the world is trusted only once the game has loaded it. With the companion mod,
// Drops goes through the mod and no pack line is sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "apoio/espera.hpp"
#include "apoio/wine.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/mod_vantiro_falso.hpp"
#include "pares/pacotes_jogo.hpp"
#include "programa/modos/drops/drops_logica.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

using teste::esperar_que;

// The positions of the commands holding `parte`.
std::vector<std::size_t> posicoes(const std::vector<std::string>& cmds, const std::string& parte) {
  std::vector<std::size_t> r;
  for (std::size_t i = 0; i < cmds.size(); ++i)
    if (cmds[i].find(parte) != std::string::npos) r.push_back(i);
  return r;
}

// The game folder, made before the program opens: the log with the player in, one world.
struct PastaDoJogo {
  apoio::PastaTemporaria raiz;
  fs::path log() const { return raiz.caminho() / "logs" / "latest.log"; }
  fs::path saves() const { return raiz.caminho() / "saves"; }
  fs::path mundo() const { return saves() / "Mundo"; }
  // `com_drops`: the Drops pack is already in the world (left by an earlier run), not loaded yet.
  explicit PastaDoJogo(bool com_drops) {
    fs::create_directories(log().parent_path());
    fs::create_directories(mundo());
    std::ofstream(log()) << "[09:00:00] [Render thread/INFO]: Setting user: Streamer01\n";
    std::ofstream(mundo() / "level.dat") << "x";
    std::ofstream(mundo() / "session.lock") << "x";
    if (com_drops) {
      EXPECT_TRUE(programa::drops_logica::instalar_pacote(mundo()).ok);
    }
  }
};

teste::OpcoesProgramaReal opcoes_modos(const PastaDoJogo& jogo, int porta_painel) {
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"pasta_minecraft", jogo.raiz.caminho().string()},
                 {"pasta_saves", jogo.saves().string()},
                 {"painel_modo", "janela"},
                 {"painel_porta", porta_painel}};
  o.acoes = "[Rosa]\n@programa embaralhar_drops\n";
  return o;
}

// The FIFO that moves the program's clock, made before the program starts.
struct ComSaltos {
  apoio::PastaTemporaria pasta_saltos;
  apoio::SaltosDoRelogio saltos{pasta_saltos.caminho()};
};

teste::OpcoesProgramaReal com_saltos(teste::OpcoesProgramaReal o, apoio::SaltosDoRelogio* saltos) {
  o.saltos = saltos;
  return o;
}

// With `saltar`, the program runs on a clock the test moves forward (the packs' waits for the game
// and the renewals pass in jumps).
struct ProgramaModos : PastaDoJogo, ComSaltos, teste::ProgramaReal {
  int porta;
  pares::PacotesJogo pacotes;

  explicit ProgramaModos(bool com_drops = false, bool saltar = false, int p = pares::porta_livre())
      : PastaDoJogo(com_drops),
        ProgramaReal(com_saltos(opcoes_modos(*this, p), saltar ? &saltos : nullptr)),
        porta(p),
        pacotes(mundo(), log()) {
    pacotes.ligar(jogo);
  }
  // Moves the program's clock `passo` at a time until `pronto`.
  bool ate(const std::function<bool()>& pronto, double passo = 2.0) { return saltos.saltar_ate(pronto, passo); }
  bool na_saida_ate(const std::string& texto) {
    return ate([&] { return na_saida(texto) >= 1; });
  }

  fs::path pacote(const std::string& nome) const { return mundo() / "datapacks" / nome; }
  Json estado(const std::string& modulo) const {
    const auto r = teste::bruto(porta, teste::pedido("GET", "/api/modulos/" + modulo + "/estado"));
    Json j = Json::parse(r.corpo, nullptr, false);
    return j.is_object() ? j : Json::object();  // a refused connection reads as no state
  }
  void comentar(const std::string& user, const std::string& texto) {
    ASSERT_TRUE(
        tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", user}, {"comment", texto}, {"followRole", 1}}));
  }
  std::size_t na_saida(const std::string& texto) const {
    const std::string s = p->saida();
    std::size_t n = 0;
    for (auto i = s.find(texto); i != std::string::npos; i = s.find(texto, i + 1)) ++n;
    return n;
  }
  std::size_t vezes(const std::string& parte) const { return posicoes(jogo.textos(), parte).size(); }
  std::string semente() const {
    return nucleo::ler_bytes(pacote("qzv_aleatorio") / "sorteio_semente.txt");
  }
  bool tem_tabelas() const {
    for (const char* pasta : {"loot_table", "loot_tables"}) {
      std::error_code ec;
      const fs::path p = pacote("qzv_aleatorio") / "data" / "minecraft" / pasta;
      if (fs::is_directory(p, ec) && !fs::is_empty(p, ec)) return true;
    }
    return false;
  }
  std::string tudo() const {
    std::string cmds;
    for (const auto& c : jogo.textos()) cmds += c + "\n";
    return "\n--- jogo:\n" + cmds + contexto();
  }
};

TEST(DropsEMobsReal, PacotesEscolhasDoChatESorteio) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  ProgramaModos t(false, true);
  ASSERT_TRUE(t.p->esperar_saida("Painel de controle: http://127.0.0.1:" + std::to_string(t.porta) + "/", 60s))
      << t.tudo();

  // Drops: the pack is written into the world, loaded by a reload and proved through the log.
  t.p->escrever("modochat drops\n");
  ASSERT_TRUE(t.p->esperar_saida("Modo do chat no Minecraft: DROPS (o chat escolhe o item que os blocos soltam)", 30s))
      << t.tudo();
  t.p->escrever("iniciar\n");
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
  ASSERT_TRUE(t.na_saida_ate("DROPS: pacote de dados instalado e ligado no mundo 'Mundo'")) << t.tudo();
  EXPECT_TRUE(fs::is_regular_file(t.pacote("qzv_drops") / "pack.mcmeta"));
  EXPECT_GE(t.pacotes.recargas(), 1);
  const Json drops = t.estado("drops");
  EXPECT_EQ(drops["pacote"]["estado"], "ok") << drops.dump();
  EXPECT_EQ(drops["pacote"]["mundo"], "Mundo") << drops.dump();
  EXPECT_EQ(drops["modo"], "drops") << drops.dump();

  // A follower's item: the four pack lines, the announcement, then a renewal every 5 s: none
  // within about 2 s of the first one. The program's clock stands still meanwhile, so only the
  // test's jumps move it, and each jump returns once the queue has taken the turn it gave (what
  // that turn sent to the game included): the turn 2 s after the first renewal has run, and
  // renewed nothing, before the count is read.
  const std::size_t antes = t.jogo.textos().size();
  ASSERT_TRUE(t.saltos.parar()) << t.tudo();
  t.comentar("Bia", "64 diamante");
  ASSERT_TRUE(esperar_que([&] { return t.estado("drops").value("n_fila", 0) >= 1; }, apoio::PRAZO_LONGO))
      << t.estado("drops").dump() << t.tudo();
  const auto turno = [&](double segundos) {
    return t.saltos.saltar_voltas(segundos, modulos::modo_fila::PASSO_S);
  };
  const std::string renovar = "scoreboard players set #restante qzv 410";
  for (int i = 0; i < 20 && t.vezes(renovar) < 1; ++i) ASSERT_TRUE(turno(2.0)) << t.tudo();
  ASSERT_EQ(t.vezes(renovar), 1u) << t.tudo();
  ASSERT_TRUE(turno(2.0)) << t.tudo();
  EXPECT_EQ(t.vezes(renovar), 1u) << t.tudo();
  for (int i = 0; i < 20 && t.vezes(renovar) < 2; ++i) ASSERT_TRUE(turno(3.0)) << t.tudo();
  ASSERT_GE(t.vezes(renovar), 2u) << t.tudo();
  ASSERT_TRUE(t.saltos.seguir()) << t.tudo();
  auto cmds = t.jogo.textos();
  cmds.erase(cmds.begin(), cmds.begin() + static_cast<std::ptrdiff_t>(antes));
  const std::vector<std::string> linhas = {
      "data modify storage qzv:cfg pilhas set value [{id:\"minecraft:diamond\",Count:64b}]",
      "execute as @a run function qzv_drops:zerar", "scoreboard players set #restante qzv 330",
      "scoreboard players set #ativo qzv 1"};
  std::size_t ultima = 0;
  for (const auto& l : linhas) {
    auto it = std::find(cmds.begin(), cmds.end(), l);
    ASSERT_NE(it, cmds.end()) << l << t.tudo();
    const auto i = static_cast<std::size_t>(it - cmds.begin());
    EXPECT_GE(i, ultima) << l << t.tudo();
    ultima = i;
  }
  const auto titulo = posicoes(cmds, "title Streamer01 title ");
  ASSERT_FALSE(titulo.empty()) << t.tudo();
  EXPECT_NE(cmds[titulo[0]].find("64x Diamante"), std::string::npos) << cmds[titulo[0]];
  EXPECT_GT(titulo[0], ultima) << t.tudo();
  const auto renovou = posicoes(cmds, renovar);
  ASSERT_GE(renovou.size(), 2u);
  EXPECT_GT(renovou[0], titulo[0]) << t.tudo();
  for (std::size_t i : renovou) EXPECT_EQ(cmds[i], renovar);

  // Another mode switches the choice off.
  t.p->escrever("modochat chunks\n");
  ASSERT_TRUE(t.ate([&] { return t.vezes("scoreboard players set #ativo qzv 0") >= 1; })) << t.tudo();

  // Mobs: its own pack, loaded and proved the same way; no drawn drops until asked for.
  t.p->escrever("modochat aleatorio\n");
  const std::string ligado = "ALEATÓRIO: sorteio ligado no mundo 'Mundo'";
  ASSERT_TRUE(t.na_saida_ate(ligado)) << t.tudo();
  ASSERT_TRUE(fs::is_regular_file(t.pacote("qzv_aleatorio") / "pack.mcmeta"));
  EXPECT_THAT(t.pacotes.carregados(), testing::Contains("qzv_aleatorio"));
  EXPECT_FALSE(t.tem_tabelas());
  const std::string semente = t.semente();
  ASSERT_FALSE(semente.empty());

  // A viewer's mob: the name the mob shows, then the spawn at the player.
  t.comentar("Ana", "zumbi");
  const std::string nascer = "execute as @a[name=Streamer01,limit=1] at @s run function qzv_aleatorio:m/zombie";
  ASSERT_TRUE(t.ate([&] { return t.vezes(nascer) >= 1; })) << t.tudo();
  {
    const auto c = t.jogo.textos();
    const auto n = posicoes(c, "qzv_aleatorio:m/zombie");
    ASSERT_EQ(n.size(), 1u) << t.tudo();
    EXPECT_EQ(c[n[0]], nascer);
    // Watches and the pets' follow run on their own timers and may fall between the two; what
    // matters is that the last name set before the spawn is the viewer's.
    const auto nomes = posicoes(c, "data modify storage qzv_aleatorio:cfg nome ");
    ASSERT_FALSE(nomes.empty()) << t.tudo();
    const auto nome = std::find_if(nomes.rbegin(), nomes.rend(), [&](std::size_t i) { return i < n[0]; });
    ASSERT_NE(nome, nomes.rend()) << t.tudo();
    EXPECT_EQ(c[*nome], R"(data modify storage qzv_aleatorio:cfg nome set value "{\"text\": \"Ana\"}")");
    for (std::size_t i = *nome + 1; i < n[0]; ++i)
      EXPECT_EQ(c[i].find("qzv_aleatorio"), std::string::npos) << c[i] << t.tudo();
  }

  // The panel's "Sortear drops" for this mode: the loot tables come, the world's seed stays.
  const auto r = teste::bruto(t.porta, teste::pedido("POST", "/api/modulos/aleatorio/sorteio", "X-Painel: 1\r\n",
                                                    R"({"ligado": true})"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  EXPECT_EQ(Json::parse(r.corpo).value("ok", false), true) << r.corpo;
  ASSERT_TRUE(t.ate([&] { return t.na_saida(ligado) >= 2 && t.estado("aleatorio")["pacote"]["estado"] == "ok"; }))
      << t.tudo();
  EXPECT_TRUE(t.tem_tabelas());
  EXPECT_EQ(t.semente(), semente);
  EXPECT_EQ(t.estado("aleatorio")["sorteio"], true);

  // A gift whose action draws again: a new seed in the world's pack.
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "caio"}, {"nickname", "Caio"}, {"giftName", "Rosa"},
                                          {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                          {"diamondCount", 1}, {"msgId", 1}}));
  ASSERT_TRUE(t.na_saida_ate("ALEATÓRIO: drops sorteados de novo (presente).")) << t.tudo();
  EXPECT_NE(t.semente(), semente);
  EXPECT_TRUE(t.tem_tabelas());
}

// The pack's echo in the log is no proof: a pack the game has not loaded is reloaded before the
// card says "ok".
TEST(DropsEMobsReal, PacoteJaNoMundoSoFicaOkCarregado) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#endif
  ProgramaModos t(true);
  ASSERT_TRUE(t.p->esperar_saida("Painel de controle: http://127.0.0.1:" + std::to_string(t.porta) + "/", 60s))
      << t.tudo();
  t.p->escrever("modochat drops\n");
  t.p->escrever("iniciar\n");
  ASSERT_TRUE(esperar_que([&] { return t.estado("drops")["pacote"]["estado"] == "ok"; }, 120s)) << t.tudo();
  EXPECT_THAT(t.pacotes.carregados(), testing::Contains("qzv_drops")) << t.tudo();
}

// The start-up's answer is enough for the mode: the game below answers its first look only, and the
// pack is still written, reloaded and proved; a pack just written is reloaded before any probe.
TEST(DropsEMobsReal, RespostaDaPartidaBastaParaOPacote) {
  PastaDoJogo pasta(false);
  teste::OpcoesProgramaReal o = opcoes_modos(pasta, pares::porta_livre());
  o.extra["modo_chat"] = "drops";
  o.extra["iniciar_ao_abrir"] = true;
  pares::PacotesJogo pacotes(pasta.mundo(), pasta.log());
  o.preparar_jogo = [&pacotes](pares::ModJogo& jogo) {
    pacotes.ligar(jogo);
    auto olhadas = std::make_shared<std::atomic<int>>(0);
    jogo.rotas([olhadas](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      if (p.metodo != "GET" || p.alvo != "/v1/server" || olhadas->fetch_add(1) == 0) return std::nullopt;
      return pares::ModJogo::pendurar();
    });
  };
  teste::ProgramaReal t(o);
  ASSERT_TRUE(t.p->esperar_saida("DROPS: pacote de dados instalado e ligado no mundo 'Mundo'", 120s))
      << t.contexto();
  const auto cmds = t.jogo.textos();
  const auto recargas = posicoes(cmds, "reload");
  const auto sondas = posicoes(cmds, "data modify storage qzv:cfg vivo set value 0b");
  ASSERT_FALSE(recargas.empty()) << t.contexto();
  ASSERT_FALSE(sondas.empty()) << t.contexto();
  EXPECT_LT(recargas[0], sondas[0]);
  // The protection pack may be switched on beside it; only the mode's own pack counts here.
  EXPECT_EQ(posicoes(cmds, "datapack enable \"file/qzv_drops\"").size(), 0u) << "loaded at the first try";
}

// With no world in the saves folder a request that expires says why.
TEST(DropsEMobsReal, SemMundoOPedidoVenceDizendoPorque) {
  PastaDoJogo pasta(false);
  std::filesystem::remove_all(pasta.mundo());
  teste::OpcoesProgramaReal o = opcoes_modos(pasta, pares::porta_livre());
  o.extra["modo_chat"] = "drops";
  o.extra["iniciar_ao_abrir"] = true;
  o.extra["drops_validade_segundos"] = 10;
  teste::ProgramaReal t(o);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "bia"}, {"nickname", "Bia"}, {"comment", "64 diamante"},
                                          {"followRole", 1}}));
  ASSERT_TRUE(t.p->esperar_saida("o pacote do modo Drops não ficou pronto a tempo: Não achei nenhum mundo na pasta "
                                 "do Minecraft. Abra o jogo e entre num mundo.",
                                 90s))
      << t.contexto();
}

TEST(DropsEMobsReal, DropsPeloModVantiroSemPacote) {
  pares::ModVantiroFalso mod;
  mod.escrever_log(
      {"[10:00:00] [Server thread/INFO]: Streamer01[/127.0.0.1:5555] logged in with entity id 7 at (0.5, 64.0, 0.5)"});
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"minecraft_api", mod.base()},
                 {"pasta_minecraft", mod.pasta_jogo().string()},
                 {"modo_chat", "drops"},
                 {"iniciar_ao_abrir", true}};
  teste::ProgramaReal t(o);
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();

  ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "Bia"}, {"nickname", "Bia"}, {"comment", "64 diamante"},
                                          {"followRole", 1}}));
  ASSERT_TRUE(esperar_que([&] { return !mod.acoes_recebidas().empty(); }, 90s)) << t.contexto();
  EXPECT_EQ(mod.acoes_recebidas()[0],
            (Json{{"tipo", "drops"}, {"item", "diamond"}, {"quantidade", 64}, {"segundos", 16}}));
  for (const auto& c : mod.jogo().textos()) EXPECT_EQ(c.find("qzv"), std::string::npos) << c;
}

}  // namespace
