// The sky cage against a scripted game: every way out, and the release always sent once the player
// is inside, whatever step a cancellation reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/nucleo/apoio_laco.hpp"
#include "principal/acoes/jaula.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/rodada/motor.hpp"

namespace {

using json = nlohmann::ordered_json;
using Resp = std::optional<std::string>;

// Runs the cage coroutine on a hand-moved clock and judges it by the commands it sent, the console
// and diary lines, the mod requests and whether the lock ends free. A test starts the cage with
// iniciar, then turns the loop with rodar until the task ends or a condition stops it, which is
// where cancellations are placed. Many expectations rest on the order of the sent commands, so a
// command added to the cage shifts the indexes and tail sizes used here.
json cfg_jaula() { return {{"jogador", "Streamer01"}}; }

bool contem(const std::string& s, const std::string& p) { return s.find(p) != std::string::npos; }

// The output sinks are set through a free function and capture this fixture, so two fixtures must
// not overlap; tests that loop over cases build and destroy one per case.
struct Jaula {
  teste::LacoManual l;
  nucleo::Trava trava;
  std::vector<std::string> enviados, console, diario;
  // Scripted game: the first rule whose text is in the command answers; otherwise "OK 1".
  std::vector<std::pair<std::string, Resp>> regras;
  std::vector<json> pedidos_mod;
  bool com_mod = false;
  // Read at each mod call, unlike com_mod, which servicos() reads once: com_mod must be set before
  // the services are made for the mod to exist at all.
  bool mod_falha = false;
  // Assigned only when the cage returns. A cancelled cage throws out of the co_await, so an empty
  // value here means it never gave an answer.
  std::optional<std::string> resultado;
  nucleo::Tarefa tarefa;

  Jaula() {
    principal::definir_saida_motor({[this](std::string_view t) { console.emplace_back(t); }, {},
                                    [this](std::string_view tag, std::string_view m, bool flag) {
                                      // A raised flag becomes a "!! " prefix, so one string
                                      // comparison checks tag, text and flag together.
                                      diario.push_back(std::string(flag ? "!! " : "") + std::string(tag) + " " +
                                                       std::string(m));
                                    }});
  }
  // Drops the lambdas that hold this pointer, so nothing written after the fixture dies can reach
  // its vectors.
  ~Jaula() { principal::definir_saida_motor({}); }

  principal::ServicosJaula servicos() {
    principal::ServicosJaula sv;
    sv.run_cmd = [this](const json&, std::string cmd, int) -> nucleo::awaitable<Resp> {
      enviados.push_back(cmd);
      // The command is recorded before this wait and its answer looked up after it. A test that
      // sees a command in enviados can thus cancel while its answer is still pending.
      co_await nucleo::dormir(0.05);  // each command takes a moment of game time
      for (const auto& [texto, r] : regras)
        if (contem(cmd, texto)) co_return r;
      co_return std::string("OK 1");
    };
    if (com_mod) {
      sv.cliente_acao = [this](const json&) -> std::function<json(const json&)> {
        return [this](const json& pedido) -> json {
          // Recorded before the possible throw, so a refused request is still counted.
          pedidos_mod.push_back(pedido);  // one call at a time: the cage awaits each
          if (mod_falha) throw std::runtime_error("mod fora do ar");
          return json{{"ok", true}};
        };
      };
    }
    return sv;
  }

  void iniciar(double seg, std::string quem = "Ana", std::string presente = "Rosa") {
    auto sv = servicos();
    tarefa = l.iniciar([this, sv, seg, quem, presente]() -> nucleo::awaitable<void> {
      auto aw = principal::_jaula_executar(cfg_jaula(), trava, sv, "Castigo", seg, "grade", quem, presente);
      resultado = co_await std::move(aw);
    });
  }

  // Moves game time until the cage ends (or `parar` says so), letting pool work come back.
  void rodar(const std::function<bool()>& parar = {}) {
    // The cap is 40000 steps of 0.05, or 2000 s of game time. Reaching it ends the loop silently,
    // so the caller must still check the task or its result.
    for (int i = 0; i < 40000 && !tarefa.terminou(); ++i) {
      // Tested before the clock moves, so the cage stays exactly at the step that met the
      // condition.
      if (parar && parar()) return;
      l.relogio->avancar(0.05);
      l.laco.rodar_pendentes();
      // Pool threads run in real time while the clock is moved by hand; without this short sleep
      // the loop could use up its steps before a mod call comes back.
      if (com_mod) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  // Built from the current cage number, so it names the latest cage: ask for it after the cage has
  // taken its number and before another one does.
  std::string tag() const { return "qzvj" + principal::SESSAO() + "n" + std::to_string(principal::_jaula_n()); }
  // Cuts at the first match. The result is empty both when nothing matched and when the match was
  // the last command, so callers check its size before indexing.
  std::vector<std::string> depois_de(const std::string& p) const {
    for (std::size_t i = 0; i < enviados.size(); ++i)
      if (contem(enviados[i], p)) return {enviados.begin() + i + 1, enviados.end()};
    return {};
  }
  long long contar(const std::string& p) const {
    long long n = 0;
    // Adds 0 or 1 per command: it counts commands that hold the text, not occurrences of it.
    for (const auto& c : enviados) n += contem(c, p);
    return n;
  }
};

// The way back targets the marker ending in "v" with no offset, while the entry uses "~ ~1 ~", so
// this text cannot match the entry.
std::string voltar(const std::string& tag) { return "tag=" + tag + "v,limit=1] run tp Streamer01 ~ ~ ~"; }
const std::string DESFAZER_BEDROCK = "minecraft:air replace minecraft:bedrock";
const std::string LIVRE = "actionbar";

TEST(Jaula, CaminhoNormalPrendeContaSoltaELibera) {
  Jaula j;
  j.com_mod = true;
  j.iniciar(2.0);
  j.rodar();
  ASSERT_EQ(j.resultado, "OK 1");
  const std::string tag = j.tag();
  // Markers, build, entry, notice, two cycles, way back, removal, clean-up, free notice.
  ASSERT_GE(j.enviados.size(), 5u + 3 + 1 + 4 + 2 * 11 + 2 + 2 + 2 + 1);
  // The indexes follow from the counts above: 0 to 4 markers, 5 to 7 build, 8 entry, 9 to 12
  // notice. The first cycle opens at 13, and 13 + 10 is its eleventh and last command.
  EXPECT_TRUE(contem(j.enviados[0], "{Tags:[\"qzv_jaula\",\"" + tag + "v\"]}"));
  EXPECT_TRUE(contem(j.enviados[8], "run tp Streamer01 ~ ~1 ~"));
  EXPECT_TRUE(contem(j.enviados[10], "subtitle") && contem(j.enviados[10], "Ana") && contem(j.enviados[10], "Rosa"));
  EXPECT_TRUE(contem(j.enviados[13 + 10], "PRESO: ") && contem(j.enviados[13 + 10], "\"2s\""));
  const auto fim = j.depois_de(voltar(tag));
  // Six commands follow the teleport back: slow falling, two removals, two marker kills and the
  // free notice. The player is moved out before the cage is taken down.
  ASSERT_EQ(fim.size(), 6u);
  EXPECT_TRUE(contem(fim[0], "slow_falling 6 0 true"));
  EXPECT_TRUE(contem(fim[1], DESFAZER_BEDROCK));
  EXPECT_EQ(fim[3], "kill @e[type=minecraft:marker,tag=" + tag + "c]");
  EXPECT_TRUE(contem(fim[5], LIVRE));
  ASSERT_EQ(j.pedidos_mod.size(), 2u);
  // Compared as dumped text from an ordered_json, so the order of the keys is checked as well as
  // their values.
  EXPECT_EQ(j.pedidos_mod[0].dump(),
            json({{"tipo", "proteger"}, {"marcador", tag + "c"}, {"caixa", {-2, 0, -2, 2, 4, 2}}, {"segundos", 62}}).dump());
  EXPECT_EQ(j.pedidos_mod[1].dump(), json({{"tipo", "desproteger"}, {"marcador", tag + "c"}}).dump());
  EXPECT_EQ(j.console, (std::vector<std::string>{"   [Castigo] JAULA no céu: você fica 2s lá dentro",
                                                  "JAULA: desfeita, você voltou ao chão"}));
  EXPECT_EQ(j.diario, std::vector<std::string>{"JAULA Castigo: jogador preso 2s"});
  EXPECT_FALSE(j.trava.travada());
}

// Each refusal undoes only what was reached: a missing player costs two marker kills, while a
// failed build or entry also takes the blocks away. The mod is present in each case and must get
// no request, since protection waits for a successful entry.
TEST(Jaula, RecusasAntesDeEntrar) {
  struct Caso {
    std::string regra;
    Resp resposta;
    std::string esperado;
    std::vector<std::string> depois;  // parts of the commands sent after the refused one
    std::string console;
  };
  // "OK 0", no answer and an "ERRO" text are all refusals. The iron_bars rule also matches the
  // removal's own command, so that case shows the kills still going out after a refused removal.
  const Caso casos[] = {
      {"summon minecraft:marker ~ ~ ~ {Tags:[\"qzv_jaula\",\"", std::string("OK 0"), "ERRO não achei você no jogo",
       {"kill @e[type=minecraft:marker", "kill @e[type=minecraft:marker"},
       "   [Castigo] FALHOU: a jaula não foi feita (o jogo não respondeu ou não achou você)"},
      {"align xyz", std::nullopt, "ERRO não achei você no jogo",
       {"kill @e[type=minecraft:marker", "kill @e[type=minecraft:marker"},
       "   [Castigo] FALHOU: a jaula não foi feita (o jogo não respondeu ou não achou você)"},
      {"replace minecraft:iron_bars", std::string("ERRO bloqueado"), "ERRO não consegui levantar a jaula",
       {DESFAZER_BEDROCK, "replace minecraft:iron_bars", "kill", "kill"},
       "   [Castigo] FALHOU: não consegui levantar a jaula (o jogo recusou o comando)"},
      {"run tp Streamer01 ~ ~1 ~", std::string("OK 0"), "ERRO não consegui te levar para a jaula",
       {DESFAZER_BEDROCK, "replace minecraft:iron_bars", "kill", "kill"},
       "   [Castigo] FALHOU: não consegui te levar para dentro da jaula"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado + " / " + c.regra);
    Jaula j;
    j.com_mod = true;
    j.regras = {{c.regra, c.resposta}};
    j.iniciar(5.0);
    j.rodar();
    ASSERT_EQ(j.resultado, c.esperado);
    const auto depois = j.depois_de(c.regra);
    // Fatal on purpose: the loop below indexes c.depois by the size of depois.
    ASSERT_EQ(depois.size(), c.depois.size());
    for (std::size_t i = 0; i < depois.size(); ++i) EXPECT_TRUE(contem(depois[i], c.depois[i])) << depois[i];
    EXPECT_EQ(j.console, std::vector<std::string>{c.console});
    EXPECT_TRUE(j.pedidos_mod.empty());
    EXPECT_FALSE(j.trava.travada());
  }
}

TEST(Jaula, VoltaRecusada14VezesDeixaAJaulaEDizErro) {
  Jaula j;
  j.iniciar(1.0);
  // Set after the start, which works because rules are read only when a command's wait ends. The
  // teleport itself still gets "OK 1"; the missing slow_falling answer alone makes the attempt
  // fail.
  j.regras = {{"slow_falling", std::nullopt}};
  const double t0 = j.l.relogio->monotonico();
  j.rodar();
  ASSERT_EQ(j.resultado, "ERRO não consegui devolver você ao chão");
  EXPECT_EQ(j.contar(voltar(j.tag())), 14);
  EXPECT_EQ(j.contar("slow_falling"), 14);  // every line of an attempt is sent
  // One second inside plus 14 attempts at 3 s or more each: at least 43 s of game time.
  EXPECT_GE(j.l.relogio->monotonico() - t0, 1.0 + 14 * 3.0);
  // With the player possibly still up there, neither the blocks nor the markers may go, and no
  // notice may say the player is free.
  EXPECT_EQ(j.contar(DESFAZER_BEDROCK), 0);
  EXPECT_EQ(j.contar("kill @e[type=minecraft:marker"), 0);
  EXPECT_EQ(j.contar(LIVRE), 0);
  EXPECT_EQ(j.console.back(),
            "JAULA: não consegui devolver você ao chão (o jogo não respondeu). A jaula FICA no céu: use /tp para sair.");
  EXPECT_EQ(j.diario.back(), "!! JAULA não devolveu o jogador ao chão: jaula mantida");
}

// Protection is optional: the mod's exception becomes a flagged diary line and the cage still ends
// with "OK 1".
TEST(Jaula, ModQueFalhaSoDeixaLinhaNoDiario) {
  Jaula j;
  j.com_mod = true;
  j.mod_falha = true;
  j.iniciar(1.0, "", "");
  j.rodar();
  EXPECT_EQ(j.resultado, "OK 1");
  ASSERT_FALSE(j.diario.empty());
  EXPECT_EQ(j.diario[0], "!! JAULA não consegui proteger a jaula no mod (mod fora do ar)");
  // No viewer: "Alguém" in the caught notice's subtitle and chat line.
  EXPECT_TRUE(contem(j.enviados[10], "subtitle") && contem(j.enviados[10], "\"Alguém\""));
  EXPECT_TRUE(contem(j.enviados[12], "tellraw @a") && contem(j.enviados[12], "\"Alguém\""));
}

// The dividing line is the entry's answer. Cancelled while that answer is pending, the cage sends
// no way back; from the notice on, the release must go out exactly once.
TEST(Jaula, CancelarEmCadaPassoSoltaQuandoOJogadorJaEntrou) {
  struct Caso {
    std::string passo;  // cancel once this command has been sent
    bool soltou;
  };
  const Caso casos[] = {
      {"align xyz", false},
      {"run tp Streamer01 ~ ~1 ~", false},
      {"times 5 50 10", true},
      {"PRESO: ", true},
      {"replace minecraft:air", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.passo);
    Jaula j;
    j.iniciar(30.0);
    j.rodar([&] { return j.contar(c.passo) > 0; });
    j.tarefa.cancelar();
    j.rodar();
    ASSERT_TRUE(j.tarefa.terminou());
    EXPECT_TRUE(nucleo::e_cancelamento(j.tarefa.falha()));
    EXPECT_FALSE(j.resultado.has_value());
    EXPECT_FALSE(j.trava.travada());
    // rodar stops as soon as the task has ended, so the loop is turned here by hand for another
    // 200 × 0.05 = 10 s of game time.
    for (int i = 0; i < 200; ++i) {  // the release may still be finishing on its own
      j.l.relogio->avancar(0.05);
      j.l.laco.rodar_pendentes();
    }
    EXPECT_EQ(j.contar(voltar(j.tag())), c.soltou ? 1 : 0);
    EXPECT_EQ(j.contar(DESFAZER_BEDROCK), c.soltou ? 1 : 0);
    // A cancelled cage returns the player without the free notice.
    EXPECT_EQ(j.contar(LIVRE), 0);
  }
}

TEST(Jaula, SegundoCancelamentoNaSolturaLargaATravaEASolturaTermina) {
  Jaula j;
  j.iniciar(30.0);
  j.rodar([&] { return j.contar("PRESO: ") > 0; });
  j.tarefa.cancelar();
  // Stops once the way back is sent, so the second cancellation lands in the middle of the
  // release.
  j.rodar([&] { return j.contar(voltar(j.tag())) > 0; });
  j.tarefa.cancelar();
  j.l.laco.rodar_pendentes();
  j.rodar();
  EXPECT_TRUE(j.tarefa.terminou());
  EXPECT_FALSE(j.trava.travada());
  for (int i = 0; i < 200; ++i) {
    j.l.relogio->avancar(0.05);
    j.l.laco.rodar_pendentes();
  }
  // Both kills are the release's clean-up, so seeing them proves it ran on after its task had been
  // cancelled twice.
  EXPECT_EQ(j.contar("kill @e[type=minecraft:marker"), 2);
  EXPECT_EQ(j.console.back(), "JAULA: desfeita, você voltou ao chão");
}

TEST(Jaula, DuasJaulasUmaDepoisDaOutra) {
  Jaula j;
  j.iniciar(1.0);
  auto sv = j.servicos();
  std::optional<std::string> r2;
  // Shares the lock and the recorded commands with the first cage, so any overlap would show in
  // enviados.
  auto t2 = j.l.iniciar([&, sv]() -> nucleo::awaitable<void> {
    auto aw = principal::_jaula_executar(cfg_jaula(), j.trava, sv, "Outra", 1.0, "grade", "Bia", "");
    r2 = co_await std::move(aw);
  });
  j.rodar();
  // The call above returns when the first cage ends; the second gets up to 400 × 0.05 = 20 s more.
  for (int i = 0; i < 400 && !t2.terminou(); ++i) {
    j.l.relogio->avancar(0.05);
    j.l.laco.rodar_pendentes();
  }
  ASSERT_EQ(j.resultado, "OK 1");
  ASSERT_EQ(r2, "OK 1");
  // The second cage starts only after the first one's free notice.
  const auto ultimo_livre_1 = j.depois_de(LIVRE);
  ASSERT_FALSE(ultimo_livre_1.empty());
  EXPECT_TRUE(contem(ultimo_livre_1[0], "summon minecraft:marker"));
  // By now the counter holds the second cage's number, so this ties the command to that cage.
  EXPECT_TRUE(contem(ultimo_livre_1[0], "n" + std::to_string(principal::_jaula_n()) + "v\""));
}

// The bridge's answer as it comes back, and its console line: a cut one in the cut reply's words,
// the order asked once.
TEST(Jaula, BedrockEntregaTudoAPonte) {
  struct Caso {
    std::string resposta, linha;
  };
  const Caso casos[] = {
      {"OK 1", "você fica 30s lá dentro"},
      {"CORTADA a conexão caiu antes da resposta do pacote Vantiro: jaula",
       "a resposta do jogo veio cortada (o comando pode ter rodado)"},
  };
  for (const auto& caso : casos) {
    Jaula j;
    auto sv = j.servicos();
    // Atomic because the bridge call may run on a pool thread.
    std::atomic<int> chamadas{0};
    std::string quem_recebido;
    sv.ponte_ativo = [] { return true; };
    sv.ponte_jaula = [&](double seg, std::string quem, std::string presente) -> std::string {
      ++chamadas;
      // Multiplied by ten to keep the half second visible: 30.5 gives 305, though the console line
      // says 30s.
      quem_recebido = quem + "|" + presente + "|" + std::to_string(static_cast<int>(seg * 10));
      return caso.resposta;
    };
    j.tarefa = j.l.iniciar([&, sv]() -> nucleo::awaitable<void> {
      auto aw = principal::_jaula_executar(cfg_jaula(), j.trava, sv, "Castigo", 30.5, "grade", "", "Rosa");
      j.resultado = co_await std::move(aw);
    });
    // Set after servicos(), so no mod client exists here; the flag only turns on the real sleep in
    // rodar.
    j.com_mod = true;  // let pool work come back
    j.rodar();
    EXPECT_EQ(j.resultado, caso.resposta);
    EXPECT_EQ(chamadas.load(), 1) << caso.resposta;
    EXPECT_EQ(quem_recebido, "Alguém|Rosa|305");
    // With the bridge active, no command may also go through run_cmd, even when the answer came
    // back cut.
    EXPECT_TRUE(j.enviados.empty()) << caso.resposta;
    EXPECT_EQ(j.console, std::vector<std::string>{"   [Castigo] JAULA (Bedrock): " + caso.linha});
  }
}

}  // namespace
