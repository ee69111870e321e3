// The real program with a Java game that answers but refuses every command (a world without cheats,
// a player without permission), on a clock the test moves: over minutes of the program's clock each
// module that keeps something in the game (the protection's pack, the modes' packs and switch-offs,
// the Stronghold search) tells the refusal once, in the game's words, and does not send the refused
// chore again every few seconds; its card says the game refused. When the game starts accepting,
// the protection comes up by itself and says so once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apoio/wine.hpp"
#include "pares/mod_jogo.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace jogo_recusa {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

using teste::juntar_linhas;
using teste::linhas_marcadas;

std::size_t contar(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (auto i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1)) ++n;
  return n;
}

// A game folder with one world open and a log.
struct PastaJogo {
  apoio::PastaTemporaria pasta;
  fs::path mc = pasta.caminho() / "minecraft";
  fs::path log = mc / "logs" / "latest.log";
  fs::path mundo = mc / "saves" / "Mundo";
  PastaJogo() {
    fs::create_directories(mundo);
    fs::create_directories(log.parent_path());
    std::ofstream(mundo / "level.dat") << "x";
    std::ofstream(mundo / "session.lock") << "x";
    std::ofstream(log) << "[09:00:00] [Render thread/INFO]: Setting user: Ana\n";
  }
  void anexar(const std::string& t) const { std::ofstream(log, std::ios::binary | std::ios::app) << t; }
};

// How the fake game answers: every command refused in `recusa`'s words, or (`so_sonda`) only the
// protection's probe; from `aceita` on (when the test sets it) the game runs everything, and the
// protection's probe prints its mark once the pack was enabled and reloaded.
struct Roteiro {
  std::string recusa;
  bool so_sonda = false;
  int status = 200;     // the mod's HTTP status for a refusal
  std::string recusa_b;  // set: the words alternate with `recusa` at each probe's first line
  std::shared_ptr<std::atomic<int>> vez = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> aceita = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> conhece = std::make_shared<std::atomic<bool>>(false);

  void preparar(pares::ModJogo& mod, const PastaJogo& jogo) const {
    mod.responder_com([r = *this, &jogo](const std::string& c) -> std::optional<pares::Resposta> {
      const bool sonda = c.find(" run say [QZV] prot ") != std::string::npos;
      if (!*r.aceita) {
        if (r.so_sonda && !sonda) return std::nullopt;
        const bool b = !r.recusa_b.empty() &&
                       (sonda && c.find(" if block ~ ~ ~ #qzv:relevo") != std::string::npos ? ++*r.vez : r.vez->load()) % 2 == 0;
        return pares::ModJogo::texto(b ? r.recusa_b : r.recusa, r.status);
      }
      if (c == "reload") *r.conhece = true;
      if (auto p = c.find(" run say [QZV] prot "); p != std::string::npos && *r.conhece &&
                                                     c.find(" unless block ~ ~ ~ #qzv:relevo") != std::string::npos)
        jogo.anexar("[09:00:01] [Server thread/INFO]: [Server] " + c.substr(p + 9) + "\n");
      return std::nullopt;
    });
  }
};

struct Caso {
  const char* nome;
  const char* modo;
  std::string recusa;
  bool so_sonda = false;
  bool depois_aceita = false;
  int status = 200;
  std::string recusa_b{};
  bool fecha = false;  // the game closes after the refusals were told, and comes back still refusing
  // What the protection's line, its card and the Stronghold's card say of the refusal.
  std::string linha() const { return status != 200 ? "PROTEÇÃO: o mod do jogo recusou" : "PROTEÇÃO: o jogo recusou"; }
  std::string cartao() const { return status != 200 ? "O mod do jogo não aceitou" : "O jogo recusou"; }
  std::string palavras() const {
    return status != 200 ? "o mod do jogo deu erro (HTTP " + std::to_string(status) + ")" : recusa.substr(0, 20);
  }
  std::string stronghold() const {
    return "A busca da Stronghold não rodou: " + (status != 200 ? palavras() : "o jogo recusou: " + palavras());
  }
};

class JogoQueRecusa : public ::testing::TestWithParam<Caso> {};

TEST_P(JogoQueRecusa, UmaLinhaPorRecusaSemReenviar) {
#ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_FIFO;
#else
  const Caso& c = GetParam();
  PastaJogo jogo;
  Roteiro roteiro{c.recusa, c.so_sonda, c.status, c.recusa_b};
  apoio::PastaTemporaria pasta;
  apoio::SaltosDoRelogio saltos(pasta.caminho());
  const int painel = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", painel}, {"jogador", "Ana"},
                                       {"modo_chat", c.modo}, {"mundo_entrar_automatico", false},
                                       {"proteger_stronghold_ao_iniciar", true}, {"espera_stronghold_segundos", 5}},
                         .preparar_jogo = [&](pares::ModJogo& mod) { roteiro.preparar(mod, jogo); },
                         .ambiente = {{"QZV_PASTA_MINECRAFT", jogo.mc.string()}},
                         .saltos = &saltos});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  v.p->escrever("iniciar\n");
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();

  // A minute of the program's clock for the first refusals to be told (each start-up command the
  // game refuses has its own line once), then four more: in these at most a few flagged lines,
  // and the chores the game refused go out again only now and then (today's pace was every 37 s
  // for the protection, six commands each time, and every 40 s for a mode's pack, a dozen).
  const std::size_t de = v.diario().size();
  saltos.saltar_ate([] { return false; }, 4.0, 15);
  // The periodic watches (night vision, deaths, dogs) tell their own refusal once: those lines are
  // awaited before the measure, so that a slow start cannot put them in the measured minutes.
  if (!c.so_sonda) {
    ASSERT_TRUE(saltos.saltar_ate([&] {
      const std::string d = v.diario();  // a watch may tell it before the run's start line
      for (const char* vigia : {"AMBIENTE: o ", "MORTE: o ", "CÃES: o "}) {
        const auto i = d.find(vigia);
        if (i == std::string::npos || d.find("recusou os comandos", i) == std::string::npos) return false;
      }
      return true;
    }, 4.0, 60)) << v.diario();
  }
  // Words that change at every probe cost the protection's whole retry (its six command lines) at
  // a pace that doubles: at most two of them in these minutes; each watch tells the change once
  // and the other words once.
  const std::size_t POUCAS = c.recusa_b.empty() ? 2 : 2 + 2 * 6 + 3 * 2;
  const std::size_t de_medida = v.diario().size();
  const std::size_t cmds_antes = v.jogo.textos().size();
  auto enviados = [&] {
    const auto t = v.jogo.textos();
    return std::vector<std::string>(t.begin() + static_cast<std::ptrdiff_t>(std::min(cmds_antes, t.size())), t.end());
  };
  auto quantos = [&](const std::string& trecho) {
    std::size_t n = 0;
    for (const auto& x : enviados()) n += x.find(trecho) != std::string::npos;
    return n;
  };
  saltos.saltar_ate([&] { return linhas_marcadas(v.diario(), de_medida).size() > POUCAS; }, 4.0, 60);
  const auto linhas = linhas_marcadas(v.diario(), de_medida);
  EXPECT_LE(linhas.size(), POUCAS) << juntar_linhas(linhas);
  // The probes' quiet looks: about once a minute.
  EXPECT_LE(quantos(" run say [QZV] prot "), c.recusa_b.empty() ? 6u : 10u) << juntar_linhas(enviados());
  EXPECT_LE(quantos("data modify storage "), 6u) << juntar_linhas(enviados());
  EXPECT_LE(quantos("reload"), c.recusa_b.empty() ? 0u : 2u) << juntar_linhas(enviados());
  EXPECT_LE(quantos("datapack enable"), c.recusa_b.empty() ? 0u : 2u) << juntar_linhas(enviados());
  EXPECT_LE(quantos("locate structure"), 1u) << juntar_linhas(enviados());
  // The protection told the refusal once, with the game's words, and its card says so.
  const std::string diario = v.diario().substr(de);
  // (Words that alternate: each of the two once.)
  EXPECT_EQ(contar(diario, c.linha()), c.recusa_b.empty() ? 1u : 2u) << diario;
  EXPECT_LE(contar(diario, "PROTEÇÃO: a resposta do jogo mudou"), c.recusa_b.empty() ? 0u : 1u) << diario;
  const Json cartao = teste::get_ate(painel, "/api/modulos/protecao/estado", [&](const Json& e) {
    return e.value("msg", "").find(c.cartao()) != std::string::npos;
  });
  EXPECT_EQ(cartao.value("estado", ""), "erro") << cartao.dump();
  EXPECT_NE(cartao.value("msg", "").find(c.cartao()), std::string::npos) << cartao.dump();
  if (c.recusa_b.empty()) { EXPECT_NE(cartao.value("msg", "").find(c.palavras()), std::string::npos) << cartao.dump(); }
  EXPECT_EQ(cartao.value("msg", "").find("Internal Server Error"), std::string::npos) << cartao.dump();

  // The Stronghold search stopped at the first refused point and said why, in the game's words.
  if (!c.so_sonda && c.recusa_b.empty()) {
    EXPECT_NE(diario.find(c.stronghold()), std::string::npos) << diario;
    std::size_t locates = 0;
    for (const auto& x : v.jogo.textos()) locates += x.find("locate structure") != std::string::npos;
    EXPECT_LE(locates, 2u) << juntar_linhas(v.jogo.textos());
  }
  // A mode's pack: its own line once, and its card in the game's words.
  const std::string modo = c.modo;
  if (modo == "drops" || modo == "aleatorio") {
    EXPECT_EQ(contar(diario, modo == "drops" ? "DROPS: o jogo recusou" : "ALEATÓRIO: o jogo recusou"), 1u) << diario;
    const Json m = teste::get_ate(painel, "/api/modulos/" + modo + "/estado", [](const Json& e) {
      return e.contains("pacote") && e["pacote"].value("msg", "").find("recusou") != std::string::npos;
    });
    const std::string msg = m.value("pacote", Json::object()).value("msg", "");
    EXPECT_NE(msg.find("O jogo recusou os comandos do modo"), std::string::npos) << m.dump();
    EXPECT_NE(msg.find(c.recusa), std::string::npos) << m.dump();
  }

  if (c.depois_aceita) {
    // Cheats turned on: the protection comes up by itself and says so once.
    *roteiro.aceita = true;
    const std::size_t de2 = v.diario().size();
    ASSERT_TRUE(saltos.saltar_ate([&] {
      return v.diario().find("PROTEÇÃO: bedrock e portal do End protegidos no mundo 'Mundo'", de2) != std::string::npos;
    }, 4.0, 60)) << v.diario().substr(de2);
    const std::string depois = v.diario().substr(de2);
    EXPECT_EQ(contar(depois, "PROTEÇÃO: a resposta do jogo mudou"), 1u) << depois;
    EXPECT_EQ(contar(depois, "PROTEÇÃO: o jogo recusou"), 0u) << depois;
    const Json ok = teste::get_ate(painel, "/api/modulos/protecao/estado", [](const Json& e) { return e["estado"] == "ok"; });
    EXPECT_EQ(ok.value("estado", ""), "ok") << ok.dump();
  }

  if (c.fecha) {
    // The game closes: no card keeps the refusal as if the game were still there.
    const std::string modo_estado = "/api/modulos/" + modo + "/estado";
    auto cartoes_sem_recusa = [&] {
      auto ler = [&](const std::string& rota) {
        const auto j = Json::parse(teste::bruto(painel, teste::pedido("GET", rota)).corpo, nullptr, false);
        return j.is_discarded() ? Json::object() : j;
      };
      const Json p = ler("/api/modulos/protecao/estado");
      const Json m = ler(modo_estado).value("pacote", Json::object());
      return p.value("estado", "") == "?" && p.value("msg", "").find("recusou") == std::string::npos &&
             m.value("msg", "").starts_with("Esperando o Minecraft abrir");
    };
    const std::size_t de3 = v.diario().size();
    v.jogo.servidor().cair();
    EXPECT_TRUE(saltos.saltar_ate(cartoes_sem_recusa, 4.0, 60)) << v.diario().substr(de3);
    // Back, still refusing: the cards say the refusal again soon, not after the refusals' long
    // wait, and no line tells it again (the streak went on).
    v.jogo.servidor().voltar();
    auto cartoes_com_recusa = [&] {
      auto ler = [&](const std::string& rota) {
        const auto j = Json::parse(teste::bruto(painel, teste::pedido("GET", rota)).corpo, nullptr, false);
        return j.is_discarded() ? Json::object() : j;
      };
      return ler("/api/modulos/protecao/estado").value("msg", "").find(c.cartao()) != std::string::npos &&
             ler(modo_estado).value("pacote", Json::object()).value("msg", "").find("O jogo recusou os comandos do modo") !=
                 std::string::npos;
    };
    EXPECT_TRUE(saltos.saltar_ate(cartoes_com_recusa, 4.0, 20)) << v.diario().substr(de3);
    saltos.saltar_ate([] { return false; }, 4.0, 15);
    const std::string depois = v.diario().substr(de3);
    EXPECT_EQ(contar(depois, c.linha()), 0u) << depois;
    EXPECT_EQ(contar(depois, modo == "drops" ? "DROPS: o jogo recusou" : "ALEATÓRIO: o jogo recusou"), 0u) << depois;
  }
#endif
}

const std::string SEM_CHEATS = "Unknown or incomplete command, see below for error";

INSTANTIATE_TEST_SUITE_P(
    Modulos, JogoQueRecusa,
    ::testing::Values(Caso{"chunks", "chunks", SEM_CHEATS}, Caso{"drops", "drops", SEM_CHEATS},
                      Caso{"aleatorio", "aleatorio", SEM_CHEATS}, Caso{"comandos", "comandos", SEM_CHEATS},
                      Caso{"sem_permissao", "chunks", "You do not have permission to use this command"},
                      Caso{"so_a_sonda", "chunks", "Unknown block tag 'qzv:sem_portal'", true},
                      Caso{"recusa_e_aceita", "chunks", SEM_CHEATS, false, true},
                      // Other words, the mod's own failure, and words that change at every probe.
                      Caso{"argumento_incorreto", "chunks", "Incorrect argument for command"},
                      Caso{"sem_jogador", "drops", "No player was found"},
                      Caso{"jogo_em_portugues", "aleatorio", "Comando desconhecido ou incompleto, veja o erro abaixo"},
                      Caso{"mod_http_500", "chunks", "Internal Server Error", false, false, 500},
                      Caso{"alterna", "chunks", SEM_CHEATS, false, false, 200, "You do not have permission to use this command"},
                      // The game closes mid-refusal and comes back still refusing.
                      Caso{"fecha_e_volta_drops", "drops", SEM_CHEATS, false, false, 200, "", true},
                      Caso{"fecha_e_volta_aleatorio", "aleatorio", SEM_CHEATS, false, false, 200, "", true}),
    [](const auto& i) { return std::string(i.param.nome); });

}  // namespace jogo_recusa
