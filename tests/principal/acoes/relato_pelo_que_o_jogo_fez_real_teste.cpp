// The real program tells each command by what the game did with it, on the roads other than the
// panel's action test: a gift's action whose line names the viewer, a viewer's chat command in the
// Commands mode (its summon carries the viewer's name) and the kit's "Dar o kit agora" (its give
// line names the streamer). A viewer named like a refusal word or like one of the channel's codes
// turns no command that ran into a failure; a refusal the game wrote after a name is still a
// refusal; the channel's codes as the whole reply stay codes, "TEMPO" and "CORTADA" as "may have
// run", whoever the command names.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "apoio/espera.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using Json = nlohmann::ordered_json;

enum class Estrada { presente, comandos, kit };

struct Caso {
  Estrada estrada;
  std::string quem;      // the viewer (gift, chat command); the kit names the streamer, "TEMPO"
  std::string presente;  // the gift, whose action picks the command
  std::string resposta;  // the game's reply to that command, byte for byte
  // What the road must say: the gift action's closing word ("concluída", "não rodou", "pode ter
  // rodado"); the chat command's ("feito", "não foi feito", "pode ter sido feito"); the kit card's
  // state ("feito", "falhou", "cortada").
  std::string veredito;
};

// Each gift's action is one line that names the viewer.
const char* const ACOES =
    "[Rosa]\n"
    "enchant {nickname} minecraft:sharpness 1\n"
    "\n"
    "[Leão]\n"
    "ride {nickname} mount @e[type=minecraft:pig,limit=1,sort=nearest]\n"
    "\n"
    "[Baleia]\n"
    "ride {nickname} dismount\n";

// What stands in the command of each road and gift (the fake game answers the row's reply to it).
std::string marca(const Caso& c) {
  if (c.estrada == Estrada::kit) return "minecraft:emerald";
  if (c.estrada == Estrada::comandos) return "summon minecraft:zombie";
  if (c.presente == "Rosa") return "enchant ";
  if (c.presente == "Leão") return " mount @e[type=minecraft:pig";
  return " dismount";
}

const Caso CASOS[] = {
    // A refusal the game writes after the rider's name is a refusal, whoever rides.
    {Estrada::presente, "Ana", "Leão", "Ana couldn't start riding Pig", "não rodou"},
    {Estrada::presente, "Bia", "Leão", "{\"output\":\"Bia couldn't start riding Pig\"}", "não rodou"},
    {Estrada::presente, "Invalid", "Leão", "Invalid couldn't start riding Pig", "não rodou"},
    {Estrada::presente, "Invalid", "Leão", "Invalid started riding Pig", "concluída"},
    {Estrada::presente, "Expected", "Leão", "Expected começou a montar Porco", "concluída"},
    {Estrada::presente, "Ana", "Leão", "{\"output\":\"Ana started riding Pig\"}", "concluída"},
    // Already on it: nothing to do, whoever rides.
    {Estrada::presente, "Gui", "Leão", "Gui is already riding Pig", "concluída"},
    {Estrada::presente, "Invalid", "Leão", "Invalid is already riding Pig", "concluída"},
    // Nothing to dismount is no refusal, also for a viewer whose name is a word of failure.
    {Estrada::presente, "Caio", "Baleia", "Caio is not riding any vehicle", "concluída"},
    {Estrada::presente, "Invalid", "Baleia", "Invalid is not riding any vehicle", "concluída"},
    {Estrada::presente, "Expected", "Baleia", "Expected is not riding any vehicle", "concluída"},
    {Estrada::presente, "Unknown", "Baleia", "Unknown is not riding any vehicle", "concluída"},
    {Estrada::presente, "Error", "Baleia", "Error is not riding any vehicle", "concluída"},
    {Estrada::presente, "\xD0\x86nvalid", "Baleia", "\xD0\x86nvalid is not riding any vehicle", "concluída"},
    // A viewer named as one of the channel's codes, in what the game writes after a name.
    {Estrada::presente, "TEMPO", "Baleia", "TEMPO is not riding any vehicle", "concluída"},
    {Estrada::presente, "CORTADA", "Baleia", "CORTADA is not riding any vehicle", "concluída"},
    {Estrada::presente, "SEM_JOGADOR", "Baleia", "SEM_JOGADOR is not riding any vehicle", "concluída"},
    {Estrada::presente, "ERRO", "Baleia", "ERRO is not riding any vehicle", "concluída"},
    {Estrada::presente, "TEMPO", "Leão", "TEMPO couldn't start riding Pig", "não rodou"},
    {Estrada::presente, "CORTADA", "Leão", "CORTADA started riding Pig", "concluída"},
    // A refusal on the line after one about the viewer.
    {Estrada::presente, "Expected", "Leão",
     "Expected started riding Pig\nIncorrect argument for command\n...=nearest]<--[HERE]", "não rodou"},
    // The enchantment the held item cannot take, or no item held: the game refused.
    {Estrada::presente, "Duda", "Rosa", "Diamond Sword cannot support that enchantment", "não rodou"},
    {Estrada::presente, "Edu", "Rosa", "Edu is not holding any item", "não rodou"},
    {Estrada::presente, "Error", "Rosa", "Applied enchantment Sharpness I to Error's item", "concluída"},
    {Estrada::presente, "TEMPO", "Rosa", "Applied enchantment Sharpness I to TEMPO's item", "concluída"},
    {Estrada::presente, "CORTADA_BR", "Rosa", "CORTADA_BR is not holding any item", "não rodou"},
    // The channel's codes as the whole reply, with a viewer of that very name.
    {Estrada::presente, "TEMPO", "Rosa", "TEMPO", "pode ter rodado"},
    {Estrada::presente, "CORTADA", "Rosa", "CORTADA", "pode ter rodado"},
    {Estrada::presente, "SEM_JOGADOR", "Rosa", "SEM_JOGADOR", "não rodou"},
    {Estrada::presente, "ERRO", "Rosa", "ERRO mundo fechado", "não rodou"},
    // A viewer's chat command: the summon carries the viewer's name.
    {Estrada::comandos, "Invalid", "", "Summoned new Invalid", "feito"},
    {Estrada::comandos, "TEMPO", "", "TEMPO", "pode ter sido feito"},
    {Estrada::comandos, "CORTADA", "", "CORTADA", "pode ter sido feito"},
    {Estrada::comandos, "Fabi", "", "Monsters cannot be summoned in Peaceful difficulty", "não foi feito"},
    {Estrada::comandos, "Expected", "", "Unable to summon entity", "não foi feito"},
    {Estrada::comandos, "Unknown", "", "Summoned new Unknown", "feito"},
    {Estrada::comandos, "SEM_JOGADOR", "", "SEM_JOGADOR", "não foi feito"},
    // The kit's give line names the streamer, "TEMPO".
    {Estrada::kit, "", "", "Gave 1 [Emerald] to TEMPO", "feito"},
    {Estrada::kit, "", "", "TEMPO", "cortada"},
    {Estrada::kit, "", "", "CORTADA", "cortada"},
    {Estrada::kit, "", "", "SEM_JOGADOR", "falhou"},
};

struct Roteiro {
  std::mutex m;
  std::string marca;
  std::string resposta;
};

Json postar(int painel, const std::string& rota, const Json& corpo) {
  const teste::Resposta r = teste::bruto(
      painel, teste::pedido("POST", rota, "X-Painel: 1\r\nContent-Type: application/json\r\n", corpo.dump()));
  EXPECT_EQ(r.status, 200) << rota << "\n" << r.bruto;
  return Json::parse(r.corpo, nullptr, false);
}

bool sucesso(const Caso& c) { return c.veredito == "concluída" || c.veredito == "feito"; }
bool recusa(const Caso& c) {
  return c.veredito == "não rodou" || c.veredito == "não foi feito" || c.veredito == "falhou";
}

TEST(RelatoPeloQueOJogoFezReal, CadaEstradaDizOQueOJogoFezComOComando) {
  const int painel = pares::porta_livre();
  auto roteiro = std::make_shared<Roteiro>();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"},
                                       {"painel_porta", painel},
                                       {"jogador", "TEMPO"},
                                       {"iniciar_ao_abrir", true},
                                       {"modo_chat", "Comandos"},
                                       {"comandos_segundos", 1},
                                       {"comandos_cooldown_segundos", 0},
                                       {"presentes_tiktok_host", "http://127.0.0.1:1"}},
                         .acoes = ACOES,
                         .preparar_jogo = [roteiro](pares::ModJogo& mod) {
                           mod.responder_com([roteiro](const std::string& c) -> std::optional<pares::Resposta> {
                             std::lock_guard g(roteiro->m);
                             if (roteiro->marca.empty() || c.find(roteiro->marca) == std::string::npos)
                               return std::nullopt;
                             return pares::ModJogo::texto(roteiro->resposta);
                           });
                         }});
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", apoio::PRAZO_LONGO)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, apoio::PRAZO_LONGO)) << v.contexto();
  const Json salvo =
      postar(painel, "/api/modulos/kits/salvar",
             {{"modo", "comandos"}, {"kit", {{"itens", Json::array({{{"id", "emerald"}, {"qtd", 1}}})}}}});
  ASSERT_EQ(salvo.value("ok", false), true) << salvo.dump();

  int msg = 0;
  for (const Caso& c : CASOS) {
    SCOPED_TRACE(testing::PrintToString(c.quem) + " " + c.presente + " <- " + testing::PrintToString(c.resposta));
    {
      std::lock_guard g(roteiro->m);
      roteiro->marca = marca(c);
      roteiro->resposta = c.resposta;
    }
    const std::size_t antes = v.p->saida().size();
    std::string dito;  // what the road said
    if (c.estrada == Estrada::presente) {
      ++msg;
      ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", "u" + std::to_string(msg)}, {"nickname", c.quem},
                                              {"giftName", c.presente}, {"repeatCount", 1}, {"giftType", 1},
                                              {"repeatEnd", true}, {"diamondCount", 1}, {"msgId", msg}}));
      const std::string fim = "AÇÃO '" + c.presente + "' de " + c.quem + " ";
      ASSERT_TRUE(teste::esperar_que([&] { return v.p->saida().find(fim, antes) != std::string::npos; },
                                     apoio::PRAZO_LONGO))
          << v.contexto();
      const std::string s = v.p->saida();
      const std::size_t f = s.find(fim, antes) + fim.size();
      dito = s.substr(f, s.find('\n', f) - f);
      EXPECT_EQ(dito.rfind(c.veredito, 0), 0u) << dito;
    } else if (c.estrada == Estrada::comandos) {
      ++msg;
      ASSERT_TRUE(v.tf.enviar_evento("chat", {{"uniqueId", "u" + std::to_string(msg)}, {"nickname", c.quem},
                                              {"comment", "zombie"}, {"followRole", 1}, {"msgId", msg}}));
      const std::string feito = "COMANDOS: " + c.quem + " -> ";
      const std::string falhou = "COMANDOS: o pedido de " + c.quem + " (";
      ASSERT_TRUE(teste::esperar_que(
          [&] {
            const std::string s = v.p->saida();
            return s.find(feito, antes) != std::string::npos || s.find(falhou, antes) != std::string::npos;
          },
          apoio::PRAZO_LONGO))
          << v.contexto();
      const std::string s = v.p->saida();
      const std::size_t f = s.find(falhou, antes);
      dito = f == std::string::npos ? "feito" : s.substr(f, s.find('\n', f) - f);
      if (c.veredito == "feito") {
        EXPECT_EQ(dito, "feito");
      } else {
        EXPECT_NE(dito.find(") " + c.veredito + ": "), std::string::npos) << dito;
      }
    } else {
      const long long n = postar(painel, "/api/modulos/kits/dar", Json::object()).value("dar", 0LL);
      const Json dar = teste::get_ate(painel, "/api/modulos/kits/estado", [&](const Json& e) {
        return e.contains("dar") && e["dar"].value("n", 0LL) >= n && e["dar"].value("estado", "") != "rodando";
      })["dar"];
      dito = dar.dump();
      EXPECT_EQ(dar.value("estado", ""), c.veredito) << dito;
    }
    // The console's "[mc]" line: none for a command that ran, one for a gift line the game refused.
    const std::string mc = "[mc] ";
    bool linha_mc = false;
    const std::string s = v.p->saida();
    for (std::size_t i = s.find(mc, antes); i != std::string::npos; i = s.find(mc, i + 1))
      if (s.substr(i, s.find('\n', i) - i).find(marca(c)) != std::string::npos) linha_mc = true;
    if (sucesso(c)) { EXPECT_FALSE(linha_mc) << s.substr(antes); }
    if (recusa(c) && c.estrada == Estrada::presente) { EXPECT_TRUE(linha_mc) << s.substr(antes); }
  }

  // The diary's flagged lines and the panel's error board hold no reply of a command that ran.
  const std::vector<std::string> marcadas = teste::linhas_marcadas(v.diario(), 0);
  const Json quadro = teste::get_ate(painel, "/api/estado", [](const Json& e) { return e.contains("erros"); });
  for (const Caso& c : CASOS) {
    if (!sucesso(c)) continue;
    SCOPED_TRACE(testing::PrintToString(c.resposta));
    for (const std::string& l : marcadas) EXPECT_EQ(l.find(c.resposta), std::string::npos) << l;
    for (const auto& e : quadro.value("erros", Json::array()))
      EXPECT_EQ(e.dump().find(Json(c.resposta).dump().substr(1, c.resposta.size())), std::string::npos) << e.dump();
  }
}

}  // namespace
