#include "principal/mc/log_mc.hpp"
#include "plataforma/ambiente.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "apoio/wine.hpp"
#include "nucleo/relogio.hpp"
#include "principal/mc/pasta_jogo.hpp"

namespace {

using namespace principal;
namespace fs = std::filesystem;

struct LinhaRegistrada {
  std::string tag, texto;
  bool flag;
};

struct Classificador : ::testing::Test {
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  RegistroMCV mcv;
  std::vector<LinhaRegistrada> diario;
  std::map<std::string, int> contas;
  SaidaLogMC saida;
  void SetUp() override {
    saida.diario = [this](std::string_view tag, std::string_view t, bool flag, std::size_t) {
      diario.push_back({std::string(tag), std::string(t), flag});
    };
    saida.contar = [this](std::string_view c) { ++contas[std::string(c)]; };
    saida.contexto = [](double) { return std::string("nada rodando"); };
    mcv.por(&DadosMCV::nick, std::string("Zed"));
  }
  void passe(std::vector<std::string> linhas) { _mc_processar(linhas, saida, mcv); }
  std::vector<std::string> tags() const {
    std::vector<std::string> t;
    for (auto& l : diario) t.push_back(l.tag);
    return t;
  }
};

TEST_F(Classificador, EntradasEMortesDoJogador) {
  passe({"[20:00:00] [Server thread/INFO]: Zed[local:E:1a2b] logged in with entity id 42 at (0.5, 64.0, 0.5)",
         "[20:00:05] [Server thread/INFO]: Zed fell from a high place",
         "[20:01:00] [Server thread/INFO]: Zed was slain by Zombie",
         "[20:01:06] [Server thread/INFO]: Zed was slain by Zombie",
         "[20:01:09] [Server thread/INFO]: Zed drowned",
         // another player whose name holds the nick: not the streamer's death
         "[20:02:00] [Server thread/INFO]: Zedinho was blown up by Creeper",
         "[20:02:30] [Server thread/INFO]: <Zed> morri kkk",
         "[20:02:40] [Server thread/INFO]: Zed has made the advancement [Stone Age]",
         "[20:02:50] [Server thread/INFO]: Zed joined the game"});
  EXPECT_EQ(mcv.ler(&DadosMCV::entrou_n), 1);
  EXPECT_EQ(mcv.ler(&DadosMCV::morte_n), 2);
  EXPECT_EQ(mcv.ler(&DadosMCV::morte_tl), 20 * 3600 + 69);
  auto j = mcv.ler(&DadosMCV::jogador_log);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->nome, "Zed");
  EXPECT_FALSE(j->local);  // the last line naming a player: "Zed joined the game"
  // A death counted at 23:59:58, a message at 00:00:05: 7 s across midnight, not counted.
  passe({"[23:59:58] [Server thread/INFO]: Zed burned to death"});
  EXPECT_EQ(mcv.ler(&DadosMCV::morte_n), 3);
  passe({"[00:00:05] [Server thread/INFO]: Zed burned to death"});
  EXPECT_EQ(mcv.ler(&DadosMCV::morte_n), 3);
  // Within 8 s after the mod reported a death, the log's copy is the same death.
  mcv.por(&DadosMCV::morte_mod_t, relogio->monotonico() - 3);
  passe({"[00:01:00] [Server thread/INFO]: Zed hit the ground too hard"});
  EXPECT_EQ(mcv.ler(&DadosMCV::morte_n), 3);
  EXPECT_TRUE(diario.empty());  // deaths and joins are state, not diary lines
}

// The game writes its clock in ASCII digits: other digits in a clock's place (a mod's or a chat's
// text on a line of its own) are no clock to read, and the rest of the pass is still read.
TEST_F(Classificador, RelogioComOutrosAlgarismosNaoEDoJogo) {
  EXPECT_NO_THROW(passe({"[１０:００:００] [Server thread/INFO]: Zed fell from a high place",
                         "[٢٠:٠٠:٠٥] [Server thread/ERROR]: falhou",
                         "[20:00:30] [Server thread/INFO]: Zed drowned"}));
  EXPECT_EQ(mcv.ler(&DadosMCV::morte_n), 1);
  EXPECT_EQ(mcv.ler(&DadosMCV::morte_tl), 20 * 3600 + 30);
  EXPECT_TRUE(diario.empty());  // neither is a line of the game's own, and no stack trace was open
}

TEST_F(Classificador, DiarioDeErrosAvisosPilhaEEncerramento) {
  std::vector<std::string> l = {
      "[10:00:00] [Render thread/INFO]: Preparing level \"Mundo da Live\"",
      "[10:00:01] [Server thread/WARN]: Can't keep up! Is the server overloaded? Running 2500ms or 50 ticks behind",
      "[10:00:02] [Render thread/ERROR]: Failed to load texture",
      "java.lang.RuntimeException: boom"};
  for (int i = 0; i < 45; ++i) l.push_back("\tat net.minecraft.Classe.metodo" + std::to_string(i) + "(Classe.java:1)");
  l.push_back("[10:00:03] [Server thread/INFO]: Zed tried to locate a Stronghold at [1, ~, 2]");
  l.push_back("[10:00:04] [Render thread/INFO]: crash report info: nada");
  l.push_back("[10:00:05] [Render thread/WARN]: [CHAT] exception no chat");
  l.push_back("[10:00:06] [Render thread/INFO]: Sodium has applied one or more workarounds");
  l.push_back("[10:00:07] [Server thread/INFO]: Stopping server");
  l.push_back("[10:00:08] [Server thread/ERROR]: erro durante o desligamento");
  l.push_back("[10:00:09] [Server thread/FATAL]: fatal durante o desligamento");
  passe(l);
  EXPECT_EQ(mcv.ler(&DadosMCV::mundo), "Mundo da Live");
  EXPECT_EQ(mcv.ler(&DadosMCV::locate).size(), 1u);
  EXPECT_EQ(mcv.ler(&DadosMCV::ultimas).size(), 56u);
  auto t = tags();
  ASSERT_EQ(t.size(), 46u);
  EXPECT_EQ(diario[0].texto.find("Preparing level"), std::string::npos);  // routine: not written
  // The grave WARN keeps its tag, is counted as an error and carries what the program was doing.
  auto aviso = std::find_if(diario.begin(), diario.end(), [](auto& x) { return x.texto.find("Can't keep up") != std::string::npos; });
  ASSERT_NE(aviso, diario.end());
  EXPECT_EQ(aviso->tag, "MC-AVISO");
  EXPECT_TRUE(aviso->flag);
  EXPECT_NE(aviso->texto.find("\n      >> o programa estava: nada rodando"), std::string::npos);
  auto erro = std::find_if(diario.begin(), diario.end(), [](auto& x) { return x.tag == "MC-ERRO"; });
  ASSERT_NE(erro, diario.end());
  EXPECT_EQ(std::count(t.begin(), t.end(), "MC-LOG"), 41);  // 40 lines and the omission note
  EXPECT_NE(std::find_if(diario.begin(), diario.end(), [](auto& x) { return x.texto == "    (... resto da pilha omitido)"; }), diario.end());
  EXPECT_NE(diario.back().texto.find("fatal durante"), std::string::npos);  // only the FATAL after "Stopping"
  EXPECT_EQ(std::count_if(diario.begin(), diario.end(), [](auto& x) { return x.texto.find("erro durante") != std::string::npos; }), 0);
  auto info = std::find_if(diario.begin(), diario.end(), [](auto& x) { return x.texto.find("crash report info") != std::string::npos; });
  ASSERT_NE(info, diario.end());
  EXPECT_EQ(info->tag, "MC-INFO");
  EXPECT_FALSE(info->flag);
  auto chat = std::find_if(diario.begin(), diario.end(), [](auto& x) { return x.texto.find("[CHAT]") != std::string::npos; });
  ASSERT_NE(chat, diario.end());
  EXPECT_EQ(chat->tag, "MC-AVISO");
  EXPECT_FALSE(chat->flag);
  EXPECT_EQ(contas["mc_erro"], 3);  // the grave WARN, the ERROR, the FATAL
}

TEST_F(Classificador, EnxurradaDeRepeticoes) {
  std::vector<std::string> l;
  for (int i = 0; i < 4; ++i) l.push_back("[10:00:0" + std::to_string(i) + "] [Server thread/WARN]: Chunk 12." + std::to_string(i) + " lento");
  passe(l);
  EXPECT_EQ(diario.size(), 3u);  // the fourth is held
  relogio->avancar(31.4);
  passe({});
  ASSERT_EQ(diario.size(), 4u);
  EXPECT_EQ(diario[3].tag, "MC-REPETIU");
  EXPECT_EQ(diario[3].texto, "(repetida mais 1x em 31s) [10:00:00] [Server thread/WARN]: Chunk 12.0 lento");
  EXPECT_TRUE(mcv.ler(&DadosMCV::dedupe).empty());
}

// Setting the computer's clock, back or forward, keeps no repeated line hidden longer, cuts no
// window short and ends no shutdown's quiet early: the windows follow time as it passes.
TEST_F(Classificador, AcertarAHoraDoComputadorNaoMudaAsJanelas) {
  const std::string lento = "[Server thread/WARN]: Chunk 12.0 lento";
  for (const double passo : {-3600.0, 3600.0}) {
    SCOPED_TRACE(passo);
    diario.clear();
    std::vector<std::string> l;
    for (int i = 0; i < 4; ++i) l.push_back("[10:00:0" + std::to_string(i) + "] " + lento);
    passe(l);
    ASSERT_EQ(diario.size(), 3u);  // the fourth is held
    relogio->acertar_parede(passo);
    relogio->avancar(5);
    passe({"[10:00:09] " + lento});
    EXPECT_EQ(diario.size(), 3u);  // the same window: held too
    relogio->avancar(26.4);
    passe({});
    ASSERT_EQ(diario.size(), 4u);
    EXPECT_EQ(diario[3].texto, "(repetida mais 2x em 31s) [10:00:00] " + lento);

    diario.clear();
    passe({"[10:01:00] [Server thread/INFO]: Stopping server"});
    relogio->acertar_parede(-passo);
    relogio->avancar(10);
    passe({"[10:01:10] [Server thread/ERROR]: erro durante o desligamento"});
    EXPECT_TRUE(diario.empty());  // inside the quiet
    relogio->avancar(21);
    passe({"[10:01:31] [Server thread/ERROR]: erro depois do desligamento"});
    ASSERT_EQ(diario.size(), 1u);
    EXPECT_NE(diario[0].texto.find("erro depois"), std::string::npos);
  }
}

TEST(NickNaLinha, NomeInteiro) {
  EXPECT_TRUE(nick_na_linha("Zed was slain", "Zed"));
  EXPECT_TRUE(nick_na_linha("]: Zed.", "Zed"));
  EXPECT_FALSE(nick_na_linha("Zedinho was slain", "Zed"));
  EXPECT_FALSE(nick_na_linha("o_Zed was slain", "Zed"));
  EXPECT_TRUE(nick_na_linha("Zedinho e Zed", "Zed"));
  EXPECT_FALSE(nick_na_linha("zed was slain", "Zed"));
}

struct Pasta : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mclog-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "logs");
  }
  void TearDown() override { fs::remove_all(dir); }
  void escrever(const std::string& s, bool anexar = true) {
    std::ofstream(dir / "logs" / "latest.log", anexar ? std::ios::app | std::ios::binary : std::ios::binary) << s;
  }
};

TEST_F(Pasta, LeituraIncrementalReaberturaEPuloDeLinhaGigante) {
  // A log that grows would read as a new file, from its start.
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_IDENTIDADE_DE_ARQUIVO;
  RegistroMCV mcv;
  escrever("", false);
  mcv.por(&DadosMCV::log, std::optional(dir / "logs" / "latest.log"));
  escrever("linha um\r\nlinha dois\nmeia");
  auto r = _mc_ler_novas(mcv);
  EXPECT_EQ(r.linhas, (std::vector<std::string>{"linha um", "linha dois"}));
  EXPECT_FALSE(r.reabriu);
  EXPECT_TRUE(_mc_ler_novas(mcv).linhas.empty());  // the half line waits
  escrever(" linha\n");
  EXPECT_EQ(_mc_ler_novas(mcv).linhas, (std::vector<std::string>{"meia linha"}));
  // Replaced by a new, longer file: read from the start.
  fs::remove(dir / "logs" / "latest.log");
  escrever(std::string(100, 'x') + "\nnovo\n", false);
  r = _mc_ler_novas(mcv);
  EXPECT_TRUE(r.reabriu);
  EXPECT_EQ(r.linhas.back(), "novo");
  // Truncated: the same.
  escrever("curto\n", false);
  r = _mc_ler_novas(mcv);
  EXPECT_TRUE(r.reabriu);
  EXPECT_EQ(r.linhas, (std::vector<std::string>{"curto"}));
  // More than one pass without a line end is skipped, not waited on for ever.
  escrever(std::string(MC_MAX_PASSE + 10, 'a'));
  r = _mc_ler_novas(mcv);
  EXPECT_EQ(r.pulados, MC_MAX_PASSE);
  escrever("\nseguinte\n");
  EXPECT_EQ(_mc_ler_novas(mcv).linhas, (std::vector<std::string>{std::string(10, 'a'), "seguinte"}));
  fs::remove(dir / "logs" / "latest.log");
  EXPECT_THROW(_mc_ler_novas(mcv), fs::filesystem_error);
}

TEST_F(Pasta, VarredurasEAmbiente) {
  escrever("[10:00:00] [main/INFO]: Loading Minecraft 26.3 with Fabric Loader 0.20.1\n"
           "[10:00:00] [main/INFO]: Java is OpenJDK 21\n"
           "[10:00:01] [main/INFO]: Loading 3 mods:\n"
           "\t- fabric-api 0.140.0\n\t- minecraft 26.3\n\t- vantiro 0.1.1\n"
           "[10:00:02] [Render thread/INFO]: Setting user: Zed\n"
           "[10:01:00] [Render thread/INFO]: Preparing level \"Primeiro\"\n"
           "[10:02:00] [Server thread/INFO]: Outro joined the game\n"
           "[10:03:00] [Render thread/INFO]: Preparing level \"Segundo\"\n",
           false);
  const fs::path log = dir / "logs" / "latest.log";
  EXPECT_EQ(_mc_mundo_no_log(log), "Segundo");
  EXPECT_EQ(_mc_jogador_no_log(log), std::pair(std::string("Outro"), false));
  EXPECT_EQ(_mc_jogador_linha("[x] Setting user: Zed_01"), std::pair(std::string("Zed_01"), true));
  EXPECT_FALSE(_mc_jogador_linha("nada aqui"));
  EXPECT_FALSE(_mc_mundo_no_log(dir / "nada.log"));
  auto amb = _mc_ambiente(log);
  ASSERT_EQ(amb.size(), 4u);
  EXPECT_EQ(amb[2], "[10:00:01] [main/INFO]: Loading 3 mods:");
  EXPECT_EQ(amb[3], "mods: fabric-api 0.140.0, minecraft 26.3, vantiro 0.1.1");
}

TEST_F(Pasta, ProcuraDaPastaDoJogo) {
  // A fake home with several launchers; the settings' folder and the standard one.
  const fs::path casa = dir / "casa";
  auto log = [](const fs::path& raiz, int idade) {
    fs::create_directories(raiz / "logs");
    std::ofstream(raiz / "logs" / "latest.log") << "x\n";
    fs::last_write_time(raiz / "logs" / "latest.log", fs::file_time_type::clock::now() - std::chrono::seconds(idade));
  };
  // The home folder: HOME on Linux, USERPROFILE on Windows.
#ifdef _WIN32
  const std::string var_casa = "USERPROFILE";
#else
  const std::string var_casa = "HOME";
#endif
  const std::string home_antes = plataforma::ler_variavel(var_casa).value_or("");
  plataforma::definir_variavel(var_casa, casa.string());
  plataforma::definir_variavel("QZV_PASTA_MINECRAFT", (casa / ".minecraft").string());
  log(casa / ".minecraft", 300);
  log(casa / ".local/share/PrismLauncher/instances/A/.minecraft", 200);
  log(casa / "curseforge/minecraft/Instances/B", 100);
  nlohmann::ordered_json cfg = {{"pasta_logs_minecraft", " \"" + (dir / "logs").string() + "/\" "}};
  auto c = mc_candidatos(cfg);
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(c[0], (dir / "logs").string() + "/");
  // Compared as paths: the fixtures name folders with "/", which Windows writes as "\\".
  EXPECT_EQ(fs::path(c[1]), casa / ".minecraft");
  EXPECT_EQ(fs::path(c[2]), casa / ".local/share/PrismLauncher/instances/A/.minecraft");
  EXPECT_EQ(fs::path(c.back()), casa / "curseforge/minecraft/Instances/B");
  // Launchers in Flatpak sandboxes and GDLauncher's folder under ~/.config are searched as well.
  const std::vector<fs::path> outros = {casa / ".config/gdlauncher_next/instances/G",
                                        casa / ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances/F/.minecraft",
                                        casa / ".var/app/com.mojang.Minecraft/.minecraft"};
  for (const auto& o : outros) log(o, 400);
  c = mc_candidatos(cfg);
  for (const auto& o : outros)
    EXPECT_NE(std::find_if(c.begin(), c.end(), [&](const std::string& x) { return fs::path(x) == o; }), c.end()) << o;
  // The newest log wins: the settings' own folder (its log was just written).
  escrever("y\n");
  EXPECT_EQ(mc_achar(cfg).raiz, dir);
  // Without it, the newest of the launchers; on equal times the earlier candidate.
  cfg = nlohmann::ordered_json::object();
  EXPECT_EQ(mc_achar(cfg).raiz, casa / "curseforge/minecraft/Instances/B");
  fs::last_write_time(casa / ".minecraft" / "logs" / "latest.log",
                      fs::last_write_time(casa / "curseforge/minecraft/Instances/B/logs/latest.log"));
  EXPECT_EQ(mc_achar(cfg).raiz, casa / ".minecraft");
  // A log file named directly stands for the folder two levels up.
  cfg = {{"pasta_logs_minecraft", (dir / "logs" / "latest.log").string()}};
  EXPECT_EQ(mc_achar(cfg).log, dir / "logs" / "latest.log");
  EXPECT_EQ(mc_achar(cfg).raiz, dir);
  plataforma::definir_variavel(var_casa, home_antes);
  plataforma::remover_variavel("QZV_PASTA_MINECRAFT");
  fs::remove_all(casa);
}

}  // namespace
