// The game's reply to a command, read by the real program on the roads the streamer watches: the
// PC panel's action test, the kit's "Dar o kit agora" and the chat commands' console test. A
// refusal of the game's, the mod's own failure or a reply cut short is never told as done; a reply
// of a command that ran, with the names viewers choose inside it, is never told as failed.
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

}  // namespace
