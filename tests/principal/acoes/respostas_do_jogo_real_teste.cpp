// The game's reply to a command, read by the real program on the roads the streamer watches: the
// PC panel's action test, the kit's "Dar o kit agora", the chat commands' console test and a gift's
// action. A refusal of the game's, the mod's own failure or a reply cut short is never told as
// done; a reply of a command that ran, with the names viewers choose inside it (also a name that is
// a word of failure, "Error"), is never told as failed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "apoio/espera.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::string_literals;
using Json = nlohmann::ordered_json;

struct Caso {
  std::string linha;     // the command, as the action or the kit sends it
  std::string resposta;  // the mod's reply, byte for byte
  bool falhou;           // the reply tells a failure
};

// The mod's reply for each command; "OK" for any other.
struct Roteiro {
  std::mutex m;
  std::string kit;  // the reply to the kit's give line and to the chat commands' test
  const Caso *casos = nullptr;
  std::size_t n = 0;
};

Json postar(int painel, const std::string& rota, const Json& corpo) {
  const teste::Resposta r = teste::bruto(
      painel, teste::pedido("POST", rota, "X-Painel: 1\r\nContent-Type: application/json\r\n", corpo.dump()));
  EXPECT_EQ(r.status, 200) << rota << "\n" << r.bruto;
  return Json::parse(r.corpo, nullptr, false);
}

// Replies of commands that ran, with viewers' names in them, and failures in the forms the game
// and its mods write them.
const Caso ACOES[] = {
    {"give HorrorBR minecraft:diamond 1", "Gave 1 [Diamond] to HorrorBR", false},
    {"give Invalid_Player minecraft:diamond 1", "Gave 1 [Diamond] to Invalid_Player", false},
    {"summon minecraft:zombie ~ ~ ~ {CustomName:'\"xXUnknownXx\"'}", "Summoned new xXUnknownXx", false},
    {"experience query Invalido_BR levels", "Invalido_BR has 12 experience levels", false},
    {"scoreboard players get TEMPO_Real pontos", "TEMPO_Real has 5 [pontos]", false},
    // Nothing to do is no failure, as "Could not set the block".
    {"fill ~-1 ~-1 ~-1 ~1 ~-1 ~1 minecraft:glass replace minecraft:air", "No blocks were filled", false},
    {"execute if entity @e[type=minecraft:wolf]", "Test failed", false},
    {"playsound minecraft:entity.wither.spawn master Ana ~ ~ ~ 0.1", "The sound is too far away to be heard", true},
    {"tp @p @e[type=minecraft:zombie]",
     "Only one entity is allowed, but the provided selector allows more than one", true},
    {"give Ana minecraft:diamond 2", "\xA7" "cNo player was found", true},
    {"give Ana minecraft:diamond 3", "NullPointerException: Cannot invoke \"ServerPlayer.getInventory()\"", true},
    {"give Ana minecraft:diamond 4", "No player was found", true},
    {"give Ana minecraft:diamond 5", "{\"success\":false,\"message\":\"mundo fech", true},
    {"give Ana minecraft:diamond 6", "{\"output\":\"Gave 1 [Diamond] to Ana\\nNo player was found\"}", true},
    {"give Ana minecraft:diamond 7", "\xFF\xFEN\0o\0 \0p\0l\0a\0y\0e\0r\0 \0w\0a\0s\0 \0f\0o\0u\0n\0d"s, true},
};

TEST(RespostasDoJogoReal, TesteDeAcaoEKitDizemOQueOJogoRespondeu) {
  const int painel = pares::porta_livre();
  auto roteiro = std::make_shared<Roteiro>();
  roteiro->casos = ACOES;
  roteiro->n = std::size(ACOES);
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"},
                                       {"painel_porta", painel},
                                       {"jogador", "Ana"},
                                       {"modo_chat", "comandos"},
                                       {"iniciar_ao_abrir", true}},
                         .preparar_jogo = [roteiro](pares::ModJogo& mod) {
                           mod.responder_com([roteiro](const std::string& c) -> std::optional<pares::Resposta> {
                             std::lock_guard g(roteiro->m);
                             for (std::size_t i = 0; i < roteiro->n; ++i)
                               if (c.ends_with(roteiro->casos[i].linha))
                                 return pares::ModJogo::texto(roteiro->casos[i].resposta);
                             if (!roteiro->kit.empty() &&
                                 (c.find("minecraft:emerald") != std::string::npos || c.ends_with("weather rain 600")))
                               return pares::ModJogo::texto(roteiro->kit);
                             return std::nullopt;
                           });
                         }});
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", apoio::PRAZO_LONGO)) << v.contexto();

  // The action test: "feito" only for a reply of a command that ran.
  for (const Caso& c : ACOES) {
    SCOPED_TRACE(testing::PrintToString(c.resposta));
    const Json t = postar(painel, "/api/acoes/testar", {{"nome", "T"}, {"linhas", {c.linha}}});
    EXPECT_EQ(t.value("estado", "") == "feito", !c.falhou) << t.dump();
  }

  // "Dar o kit agora": its card says "feito" only when the give line ran.
  const Json salvo =
      postar(painel, "/api/modulos/kits/salvar",
             {{"modo", "comandos"}, {"kit", {{"itens", Json::array({{{"id", "emerald"}, {"qtd", 1}}})}}}});
  ASSERT_EQ(salvo.value("ok", false), true) << salvo.dump();
  // The give lines' failures, as the kit's line and the chat commands' test get them.
  for (const Caso& c : ACOES) {
    if (c.linha.rfind("give Ana ", 0) != 0) continue;
    SCOPED_TRACE(testing::PrintToString(c.resposta));
    {
      std::lock_guard g(roteiro->m);
      roteiro->kit = c.resposta;
    }
    const long long n = postar(painel, "/api/modulos/kits/dar", Json::object()).value("dar", 0LL);
    const Json dar = teste::get_ate(painel, "/api/modulos/kits/estado", [&](const Json& e) {
      return e.contains("dar") && e["dar"].value("n", 0LL) >= n && e["dar"].value("estado", "") != "rodando";
    })["dar"];
    EXPECT_EQ(dar.value("estado", ""), "falhou") << dar.dump();

    // The chat commands' test from the console: never "o jogo recebeu o teste".
    const std::size_t antes = v.p->saida().size();
    v.p->escrever("comandoteste chuva\n");
    ASSERT_TRUE(teste::esperar_que(
        [&] {
          const std::string s = v.p->saida().substr(antes);
          return s.find("COMANDOS: o jogo recebeu o teste") != std::string::npos ||
                 s.find("COMANDOS: o teste não rodou") != std::string::npos ||
                 s.find("COMANDOS: o teste pode ter rodado") != std::string::npos ||
                 s.find("COMANDOS: o Minecraft não respondeu ao teste") != std::string::npos;
        },
        apoio::PRAZO_LONGO))
        << v.contexto();
    EXPECT_EQ(v.p->saida().find("COMANDOS: o jogo recebeu o teste", antes), std::string::npos)
        << v.p->saida().substr(antes);
  }
}

// The gift's lines name the viewer; the game answers as it writes a name it was given.
std::optional<pares::Resposta> jogo_dos_nomes(const std::string& c) {
  if (c.rfind("give ", 0) == 0) {
    const std::string alvo = c.substr(5, c.find(' ', 5) - 5);
    if (alvo == "Incorrect")
      return pares::ModJogo::texto("Incorrect argument for command\n...d 1 Incorrect<--[HERE]");
    return pares::ModJogo::texto("Gave 1 [Diamond] to " + alvo);
  }
  const std::string marca = "CustomName:'\"";
  const auto n = c.find(marca);
  if (c.rfind("summon ", 0) != 0 || n == std::string::npos) return std::nullopt;
  const std::size_t de = n + marca.size();
  return pares::ModJogo::texto("Summoned new " + c.substr(de, c.find("\"'", de) - de));
}

// A gift from a viewer whose name is a word of failure: the game ran the lines that named them, and
// the action says so, with no "[mc]" line of failure; a refusal of the game's with such a name
// still tells the line failed.
TEST(RespostasDoJogoReal, PresenteDeQuemSeChamaErrorRodou) {
  struct Presente {
    std::string user, nick;
    std::string fim;  // how the action's closing line goes on after the name
  };
  const Presente presentes[] = {
      {"err", "Error", "concluída"},
      {"unk", "unknown", "concluída"},
      {"dois", "Unknown Error", "concluída"},
      {"inc", "Incorrect", "rodou com falhas"},
  };
  teste::ProgramaReal v({.extra = Json{{"iniciar_ao_abrir", true}, {"presentes_tiktok_host", "http://127.0.0.1:1"}},
                         .acoes = "[Rosa]\n"
                                  "give {nickname} minecraft:diamond 1\n"
                                  "summon minecraft:zombie ~ ~ ~ {CustomName:'\"{nickname}\"'}\n",
                         .preparar_jogo = [](pares::ModJogo& mod) { mod.responder_com(jogo_dos_nomes); }});
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", apoio::PRAZO_LONGO)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, apoio::PRAZO_LONGO)) << v.contexto();
  int msg = 0;
  for (const Presente& p : presentes) {
    SCOPED_TRACE(p.nick);
    const std::size_t antes = v.p->saida().size();
    ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", p.user}, {"nickname", p.nick}, {"giftName", "Rosa"},
                                            {"repeatCount", 1}, {"giftType", 1}, {"repeatEnd", true},
                                            {"diamondCount", 1}, {"msgId", ++msg}}));
    const std::string fim = "AÇÃO 'Rosa' de " + p.nick + " ";
    ASSERT_TRUE(v.p->esperar_saida(fim, apoio::PRAZO_LONGO)) << v.contexto();
    const std::string saida = v.p->saida().substr(antes);
    const std::size_t f = saida.find(fim);
    ASSERT_NE(f, std::string::npos) << saida;
    EXPECT_EQ(saida.compare(f + fim.size(), p.fim.size(), p.fim), 0) << saida.substr(f);
    if (p.fim == "concluída") { EXPECT_EQ(saida.find("[mc] "), std::string::npos) << saida; }
  }
  // The refused give is named, in the game's words.
  EXPECT_NE(v.p->saida().find("[mc] give Incorrect minecraft:diamond 1 -> Incorrect argument for command"),
            std::string::npos)
      << v.contexto();
}

}  // namespace
