// The real program with a Java game that answers but refuses every command (a world without cheats,
// a player without permission, the mod's own error), on a clock the test moves: each periodic watch
// of the run (the environment's night vision and daylight, the death watch's scoreboard read, the
// dogs' follow lines) tells the refusal once, in the game's words, and then sends only a quiet look
// now and then instead of its whole round at its own pace. When the game starts accepting, each
// watch says so once and goes back to its own pace by itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "apoio/wine.hpp"
#include "pares/mod_jogo.hpp"
#include "tests/principal/apoio/apoio_diario.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace vigias_recusa {

using namespace std::chrono_literals;

// Each watch: its name on its lines, a piece of text only its commands carry, and how many of them
// its own pace sends in a while (the night vision every 20 s, the scoreboard every 2 s, three
// follow lines every 2 s), far more than a quiet look at most once a minute.
struct Vigia {
  std::string nome;
  std::string trecho;
  std::size_t no_ritmo;
};
const std::vector<Vigia> VIGIAS = {{"AMBIENTE", "minecraft:night_vision", 3},
                                   {"MORTE", " tfmortes", 8},
                                   {"CÃES", "tf_ca", 15}};

struct Caso {
  const char* nome;
  std::string recusa;
  int status = 200;  // the mod's HTTP status for a refusal
  bool depois_aceita = false;
  // The start of each watch's refusal line, and the words it must carry.
  std::string linha(const Vigia& v) const {
    return v.nome + (status != 200 ? ": o mod do jogo recusou" : ": o jogo recusou");
  }
  std::string palavras() const {
    return status != 200 ? "o mod do jogo deu erro (HTTP " + std::to_string(status) + ")" : "“" + recusa + "”";
  }
};

// A row's name for the test's messages.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class VigiasJogoRecusaReal : public ::testing::TestWithParam<Caso> {};

TEST_P(VigiasJogoRecusaReal, UmaLinhaPorVigiaEVoltaSozinha) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#else
  const Caso& c = GetParam();
  apoio::PastaTemporaria jogo;
  const std::filesystem::path mc = jogo.caminho() / "minecraft";
  std::filesystem::create_directories(mc / "logs");
  std::ofstream(mc / "logs" / "latest.log") << "[09:00:00] [Render thread/INFO]: Setting user: Ana\n";
  // Until `aceita`, every command refused in the case's words; from then on everything runs, and the
  // scoreboard holds the deaths of an old life (read for the first time then: no reset).
  auto aceita = std::make_shared<std::atomic<bool>>(false);
  apoio::PastaTemporaria pasta;
  apoio::SaltosDoRelogio saltos(pasta.caminho());
  teste::ProgramaReal v({.extra = nlohmann::ordered_json{{"jogador", "Ana"},
                                       {"mundo_entrar_automatico", false},
                                       {"visao_noturna_sempre", true},
                                       {"sempre_de_dia", true},
                                       {"limpar_fila_ao_morrer", true},
                                       {"caes_seguem", true}},
                         .preparar_jogo =
                             [&](pares::ModJogo& mod) {
                               mod.responder_com([&c, aceita](const std::string& cmd) -> std::optional<pares::Resposta> {
                                 if (!*aceita) return pares::ModJogo::texto(c.recusa, c.status);
                                 if (cmd.starts_with("scoreboard players get ")) return pares::ModJogo::texto("Ana has 5 [tfmortes]");
                                 return std::nullopt;
                               });
                             },
                         .ambiente = {{"QZV_PASTA_MINECRAFT", mc.string()}},
                         .saltos = &saltos});
  // With no panel the run starts by itself.
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();

  auto todas = [&](const std::function<std::string(const Vigia&)>& linha, std::size_t de) {
    const std::string d = v.diario();
    for (const auto& w : VIGIAS)
      if (d.find(linha(w), de) == std::string::npos) return false;
    return true;
  };
  auto desde = [&](std::size_t de, const std::string& trecho) {
    const auto t = v.jogo.textos();
    std::size_t n = 0;
    for (std::size_t i = de; i < t.size(); ++i) n += t[i].find(trecho) != std::string::npos;
    return n;
  };

  // Each watch's first refused round tells the refusal.
  ASSERT_TRUE(saltos.saltar_ate([&] { return todas([&](const Vigia& w) { return c.linha(w); }, 0); }, 4.0, 60))
      << v.diario();

  // Four minutes of the program's clock: each watch sends only its quiet look, about once a minute
  // and less often as the refusal goes on (today's paces would send dozens to hundreds).
  const std::size_t de_medida = v.jogo.textos().size();
  constexpr std::size_t POUCOS = 6;
  saltos.saltar_ate([&] {
    for (const auto& w : VIGIAS)
      if (desde(de_medida, w.trecho) > POUCOS) return true;
    return false;
  }, 4.0, 60);
  for (const auto& w : VIGIAS) EXPECT_LE(desde(de_medida, w.trecho), POUCOS) << w.nome << "\n" << teste::juntar_linhas(v.jogo.textos());

  const std::string diario = v.diario();
  for (const auto& w : VIGIAS) {
    SCOPED_TRACE(w.nome);
    EXPECT_EQ(apoio::ocorrencias(diario, c.linha(w)), 1u) << diario;
    const auto p = diario.find(c.linha(w));
    ASSERT_NE(p, std::string::npos);
    const std::string linha = diario.substr(p, diario.find('\n', p) - p);
    EXPECT_NE(linha.find(c.palavras()), std::string::npos) << linha;
    // Filed as a problem to act on by the program's own words, never by the game's.
    const auto ini = diario.rfind('\n', p) + 1;
    EXPECT_EQ(diario.substr(ini + 13, 9), "!! AVISO ") << diario.substr(ini, diario.find('\n', p) - ini);
    EXPECT_EQ(linha.find("Internal Server Error"), std::string::npos) << linha;
    EXPECT_EQ(apoio::ocorrencias(diario, w.nome + ": a resposta do jogo mudou"), 0u) << diario;
  }
  // No count read out of the refusal's words.
  EXPECT_EQ(apoio::ocorrencias(diario, "VOCÊ MORREU"), 0u) << diario;

  if (!c.depois_aceita) return;
  // Cheats turned on: each watch sees the other answer at its next look, says so once and goes
  // back to its own pace.
  *aceita = true;
  const std::size_t de2 = v.diario().size();
  ASSERT_TRUE(saltos.saltar_ate(
      [&] { return todas([](const Vigia& w) { return w.nome + ": a resposta do jogo mudou"; }, de2); }, 5.0, 100))
      << v.diario().substr(de2);
  const std::size_t de_ritmo = v.jogo.textos().size();
  EXPECT_TRUE(saltos.saltar_ate([&] {
    for (const auto& w : VIGIAS)
      if (desde(de_ritmo, w.trecho) < w.no_ritmo) return false;
    return true;
  }, 4.0, 40)) << teste::juntar_linhas(v.jogo.textos());
  const std::string depois = v.diario().substr(de2);
  for (const auto& w : VIGIAS) {
    SCOPED_TRACE(w.nome);
    EXPECT_GE(desde(de_ritmo, w.trecho), w.no_ritmo);
    EXPECT_EQ(apoio::ocorrencias(depois, w.nome + ": a resposta do jogo mudou"), 1u) << depois;
    EXPECT_EQ(apoio::ocorrencias(depois, c.linha(w)), 0u) << depois;
  }
  // The scoreboard's first real count is an old life's, not a death.
  EXPECT_EQ(apoio::ocorrencias(v.diario(), "VOCÊ MORREU"), 0u) << v.diario();
#endif
}

// The game refuses every command that names the player (not in this world); the streamer types
// the right name. Each watch stops looking with the old name and runs its round for the new one at
// its own pace: no quiet look of the old player's command is sent again.
TEST(VigiasRecusaJogadorReal, NovoJogadorTiraAVigiaDaRecusaDoAnterior) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#else
  apoio::PastaTemporaria jogo;
  const std::filesystem::path mc = jogo.caminho() / "minecraft";
  std::filesystem::create_directories(mc / "logs");
  std::ofstream(mc / "logs" / "latest.log") << "[09:00:00] [Render thread/INFO]: Setting user: Bia\n";
  apoio::PastaTemporaria pasta;
  apoio::SaltosDoRelogio saltos(pasta.caminho());
  teste::ProgramaReal v({.extra = nlohmann::ordered_json{{"jogador", "Ana"},
                                                         {"mundo_entrar_automatico", false},
                                                         {"visao_noturna_sempre", true},
                                                         {"sempre_de_dia", false},
                                                         {"limpar_fila_ao_morrer", true},
                                                         {"caes_seguem", true}},
                         .preparar_jogo =
                             [](pares::ModJogo& mod) {
                               mod.responder_com([](const std::string& cmd) -> std::optional<pares::Resposta> {
                                 if (cmd.find("Ana") != std::string::npos) return pares::ModJogo::texto("No player was found");
                                 if (cmd.starts_with("scoreboard players get ")) return pares::ModJogo::texto("Bia has 5 [tfmortes]");
                                 return std::nullopt;
                               });
                             },
                         .ambiente = {{"QZV_PASTA_MINECRAFT", mc.string()}},
                         .saltos = &saltos});
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  ASSERT_TRUE(saltos.saltar_ate([&] {
    const std::string d = v.diario();
    for (const auto& w : VIGIAS)
      if (d.find(w.nome + ": o jogo recusou") == std::string::npos) return false;
    return true;
  }, 4.0, 30)) << v.diario();

  const std::size_t de = v.jogo.textos().size();
  v.p->escrever("nick Bia\n");
  // For each watch, where its first command for Bia is (none yet: the end).
  auto primeiro_de_bia = [&](const Vigia& w, const std::vector<std::string>& t) {
    for (std::size_t i = de; i < t.size(); ++i)
      if (t[i].find(w.trecho) != std::string::npos && t[i].find("Bia") != std::string::npos) return i;
    return t.size();
  };
  auto de_bia = [&](const Vigia& w, const std::vector<std::string>& t) {
    std::size_t n = 0;
    for (std::size_t i = de; i < t.size(); ++i) n += t[i].find(w.trecho) != std::string::npos && t[i].find("Bia") != std::string::npos;
    return n;
  };
  EXPECT_TRUE(saltos.saltar_ate([&] {
    const auto t = v.jogo.textos();
    for (const auto& w : VIGIAS)
      if (de_bia(w, t) < w.no_ritmo) return false;
    return true;
  }, 4.0, 60)) << teste::juntar_linhas(v.jogo.textos());
  const auto t = v.jogo.textos();
  for (const auto& w : VIGIAS) {
    SCOPED_TRACE(w.nome);
    EXPECT_GE(de_bia(w, t), w.no_ritmo);
    std::size_t de_ana = 0;
    for (std::size_t i = primeiro_de_bia(w, t); i < t.size(); ++i)
      de_ana += t[i].find(w.trecho) != std::string::npos && t[i].find("Ana") != std::string::npos;
    EXPECT_EQ(de_ana, 0u) << teste::juntar_linhas(t);
  }
#endif
}

const std::string SEM_CHEATS = "Unknown or incomplete command, see below for error";

INSTANTIATE_TEST_SUITE_P(
    Vigias, VigiasJogoRecusaReal,
    ::testing::Values(Caso{"sem_cheats", SEM_CHEATS},
                      Caso{"sem_permissao", "You do not have permission to use this command"},
                      Caso{"mod_http_500", "Internal Server Error", 500},
                      Caso{"aceita_depois", SEM_CHEATS, 200, true},
                      // Words with a number in them: no count is read from them.
                      Caso{"numero_na_recusa", "Incorrect argument for command at position 2: <--[HERE]", 200, true},
                      // The game's words shaped like the program's own: they file nothing.
                      Caso{"palavras_de_regra", "Unknown or incomplete command: fila cheia, expirou, sem erro", 200, true}),
    [](const auto& i) { return std::string(i.param.nome); });

}  // namespace vigias_recusa
