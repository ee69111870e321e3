// The game commands kept from a phone's lines, read as the game would read the line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "programa/modos/comandos/comandos_proibidos.hpp"

namespace {

using programa::comandos_logica::comando_proibido;

TEST(ComandosProibidos, AchaOComandoOndeOJogoOLeria) {
  struct Caso {
    const char* linha;
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {"op intruso", "op"},
      {"  /OP intruso", "op"},
      {"minecraft:deop {jogador}", "deop"},
      {"!op intruso", "op"},
      {"!chunk stop", "stop"},
      {"execute as @a at @s run op intruso", "op"},
      {"execute as {jogador} run execute at @s run minecraft:ban x", "ban"},
      {"execute @a ~ ~ ~ whitelist add x", "whitelist"},  // Bedrock's older form, no "run"
      {"wsserver ws://outro:1234", "wsserver"},
      {"connect ws://outro:1234", "connect"},
      {"setblock ~ ~ ~ command_block{auto:1b,Command:\"op x\"}", "command_block"},
      {"summon minecraft:COMMAND_BLOCK_MINECART ~ ~ ~", "command_block"},
      {"give @s written_book{pages:['{\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/op x\"}}']}", "run_command"},
      // What actions send every day passes, also with the forbidden words as plain text.
      {"summon zombie ~ ~ ~", std::nullopt},
      {"!chunk fill ~ ~ ~ ~15 ~ ~15 stone", std::nullopt},
      {"execute as {jogador} at {jogador} run summon tnt ~ ~ ~", std::nullopt},
      {"say stop op ban", std::nullopt},
      {"tellraw @a {\"text\":\"não pare (stop)\"}", std::nullopt},
      {"opa", std::nullopt},
      {"stopsound @a", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(comando_proibido(c.linha), c.esperado) << c.linha;
}

}  // namespace
