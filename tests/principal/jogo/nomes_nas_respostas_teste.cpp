// A viewer whose name is a word of failure ("Error", "Unknown", "Invalid", "Expected",
// "Incorrect"), put in a command by the program, makes the reply of a command that ran hold that
// word: on no road does it tell a failure. So with a name that is one of the program's own reply
// codes ("TEMPO", "ERRO", "SEM_JOGADOR", "CORTADA") or a refusal's word with a mark the game
// allows in a name ("Invalid.BR"), and with a U+FFFD the viewer wrote. The game's refusals and
// the program's codes read as they are with such a name in the command.
#include <gtest/gtest.h>

#include <string>

#include "principal/jogo/respostas_mod.hpp"
#include "modulos/modo_fila/modo_fila.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace {

// The road a command goes out on; each reads the reply with its own reader, and every one of them
// also through the command runner's console line and diary entry.
enum class Estrada { acao, jaula, console, kit, comandos, fila };

const char* nome(Estrada e) {
  switch (e) {
    case Estrada::acao: return "ação de presente";
    case Estrada::jaula: return "jaula";
    case Estrada::console: return "linha [mc] e diário";
    case Estrada::kit: return "kit";
    case Estrada::comandos: return "comandos do chat";
    case Estrada::fila: return "fila do modo";
  }
  return "?";
}

struct Caso {
  Estrada estrada;
  std::string comando;   // as the program sent it, the viewer's name in it
  std::string resposta;  // the game's reply
  bool falhou;
};

const Caso CASOS[] = {
    // The name as it is, in any case, at the reply's end.
    {Estrada::acao, "give Error minecraft:diamond 1", "Gave 1 [Diamond] to Error", false},
    {Estrada::acao, "give ERROR minecraft:diamond 1", "Gave 1 [Diamond] to ERROR", false},
    {Estrada::acao, "give error minecraft:diamond 1", "Gave 1 [Diamond] to Error", false},  // the player's own case
    {Estrada::fila, "effect give Expected minecraft:speed 10 1", "Applied effect Speed to Expected", false},
    {Estrada::kit, "give Error minecraft:emerald 1", "Gave 1 [Emerald] to Error", false},
    // With colour codes or inside a JSON text, its escapes too: the game writes the name bare.
    {Estrada::acao, "summon minecraft:zombie ~ ~ ~ {CustomName:'\"\xC2\xA7" "cUnknown\xC2\xA7r\"'}",
     "Summoned new Unknown", false},
    {Estrada::acao, "summon minecraft:zombie ~ ~ ~ {CustomName:'{\"text\":\"\\u00a7cInvalid\"}'}",
     "Summoned new Invalid", false},
    {Estrada::comandos, "summon minecraft:armor_stand ~ ~ ~ {CustomName:'{\"text\":\"\\\"Expected\\\"\"}'}",
     "Summoned new \"Expected\"", false},
    {Estrada::comandos, "summon minecraft:creeper ~ ~ ~ {CustomName:'\"Invalid\"'}", "Summoned new Invalid", false},
    // In the middle of the reply, and in a document of the mod's.
    {Estrada::console, "tp Incorrect 0 64 0", "Teleported Incorrect to 0.500000, 64.000000, 0.500000", false},
    {Estrada::console, "say Incorrect mandou uma rosa", "[Server] Incorrect mandou uma rosa", false},
    {Estrada::jaula, "tp Error 10 200 10", "Teleported Error to 10.500000, 200.000000, 10.500000", false},
    {Estrada::acao, "give Error minecraft:diamond 1", "{\"output\":\"Gave 1 [Diamond] to Error\"}", false},
    // At the reply's start, before what the game writes after a name.
    {Estrada::console, "scoreboard players get Error pontos", "Error has 5 [pontos]", false},
    {Estrada::acao, "data get entity @e[type=minecraft:zombie,name=Unknown,limit=1]",
     "Unknown has the following entity data: {Health: 20.0f}", false},
    {Estrada::jaula, "ride Invalid mount @e[type=minecraft:pig,limit=1]", "Invalid started riding Pig", false},
    {Estrada::fila, "scoreboard players get Error pontos", "{\"output\":\"Error has 5 [pontos]\"}", false},
    // A name of two such words.
    {Estrada::acao, "summon minecraft:zombie ~ ~ ~ {CustomName:'\"Unknown Error\"'}", "Summoned new Unknown Error", false},
    {Estrada::console, "data get entity @e[name=\"Unknown Error\",limit=1]",
     "Unknown Error has the following entity data: {Health: 20.0f}", false},

    // The program's own codes as the name the reply starts with, also in a game in Portuguese.
    {Estrada::acao, "experience query TEMPO levels", "TEMPO has 12 experience levels", false},
    {Estrada::kit, "experience query ERRO levels", "ERRO has 12 experience levels", false},
    {Estrada::fila, "experience query SEM_JOGADOR levels", "SEM_JOGADOR has 12 experience levels", false},
    {Estrada::comandos, "experience query SEM_MUNDO levels", "SEM_MUNDO tem 12 n\xC3\xADveis de experi\xC3\xAAncia", false},
    {Estrada::fila, "experience query CORTADA levels", "CORTADA has 12 experience levels", false},
    {Estrada::jaula, "scoreboard players get TEMPO pontos", "TEMPO has 5 [pontos]", false},
    // A refusal's word and a mark the game allows in a score holder's name.
    {Estrada::acao, "scoreboard players get Invalid.BR pontos", "Invalid.BR has 5 [pontos]", false},
    {Estrada::fila, "scoreboard players get Expected-1 pontos", "Expected-1 has 5 [pontos]", false},
    {Estrada::kit, "scoreboard players get Unknown+ pontos", "{\"output\":\"Unknown+ has 5 [pontos]\"}", false},
    {Estrada::acao, "experience query Error levels", "Error tem 12 n\xC3\xADveis de experi\xC3\xAAncia", false},
    {Estrada::jaula, "scoreboard players get Invalid pontos", "Invalid tem 5 [pontos]", false},
    // The replacement character as the viewer wrote it.
    {Estrada::acao, "summon minecraft:zombie ~ ~ ~ {CustomName:'\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"'}",
     "Summoned new \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},

    // The program's codes and the game's refusals stay failures whoever the command names.
    {Estrada::acao, "experience query TEMPO levels", "TEMPO", true},
    {Estrada::fila, "experience query TEMPO levels", "TEMPO", true},
    {Estrada::kit, "experience query SEM_JOGADOR levels", "SEM_JOGADOR", true},
    {Estrada::fila, "experience query CORTADA levels", "CORTADA", true},
    {Estrada::acao, "experience query ERRO levels", "ERRO mundo fechado", true},
    {Estrada::acao, "scoreboard players get Invalid.BR pontos", "Invalid name or UUID", true},
    {Estrada::fila, "scoreboard players get Invalid.BR pontos", "Invalid.BR has 5 [pontos]\nUnknown item 'minecraft:x'", true},
    {Estrada::acao, "summon minecraft:zombie ~ ~ ~ {CustomName:'\"Ana\"'}",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", true},

    // The game's refusals, with such a name in the command.
    {Estrada::acao, "give Unknown minecraft:diamnod 1", "Unknown item 'minecraft:diamnod'", true},
    {Estrada::acao, "gvie Unknown minecraft:diamond 1",
     "Unknown or incomplete command, see below for error\ngvie Unknown minecraft:diamond 1<--[HERE]", true},
    {Estrada::acao, "give Error minecraft:diamond 1", "No player was found", true},
    {Estrada::acao, "give Incorrect minecraft:diamond 1 2",
     "Incorrect argument for command\n...iamond 1 2<--[HERE]", true},
    {Estrada::acao, "scoreboard players set Unknown pontoss 1", "Unknown scoreboard objective 'pontoss'", true},
    {Estrada::acao, "give Error minecraft:diamond 1", "Error: o mundo fechou", true},
    {Estrada::acao, "summon minecraft:zomby ~ ~ ~ {CustomName:'\"Unknown Error\"'}", "Unknown entity 'minecraft:zomby'", true},
    {Estrada::console, "tp Expected ~ ~", "Incomplete (expected 3 coordinates)", true},
    {Estrada::console, "scoreboard players set Unknown pontoss 1", "{\"output\":\"Unknown scoreboard objective 'pontoss'\"}",
     true},
    {Estrada::jaula, "tp Invalid 10 200 10", "Invalid name or UUID", true},
    {Estrada::jaula, "tp Error 10 200 10", "Teleported Error to 10.5, 200.0, 10.5\nInvalid slot", true},
    {Estrada::kit, "give Error minecraft:emerald 1", "{\"output\":\"Gave 1 [Emerald] to Error\\nNo player was found\"}", true},
    {Estrada::kit, "give Error minecraft:emerald 1", "{\"error\":\"mundo fechado\"}", true},
    {Estrada::comandos, "summon minecraft:creeper ~ ~ ~ {CustomName:'\"Error\"'}",
     "An unexpected error occurred trying to execute that command", true},
    {Estrada::fila, "effect give Unknown minecraft:speedd 10 1", "Unknown effect 'minecraft:speedd'", true},
};

TEST(NomesNasRespostas, OQueOComandoTrouxeNaoDecideEmNenhumaEstrada) {
  namespace mc = programa::minecraft;
  for (const Caso& c : CASOS) {
    SCOPED_TRACE(std::string(nome(c.estrada)) + ": " + c.comando + " -> " + testing::PrintToString(c.resposta));
    EXPECT_EQ(principal::classificar_resposta(c.resposta, c.comando).real(), c.falhou) << "linha [mc] e diário";
    switch (c.estrada) {
      case Estrada::acao:
        EXPECT_EQ(principal::falha_na_acao(c.resposta, c.comando), c.falhou);
        break;
      case Estrada::jaula:
        EXPECT_EQ(!principal::_resp_ok(c.resposta, false, c.comando), c.falhou);
        EXPECT_EQ(!principal::_resp_ok(c.resposta, true, c.comando), c.falhou);
        break;
      case Estrada::kit:
      case Estrada::comandos:
        EXPECT_EQ(mc::recusa_do_jogo(c.resposta, c.comando).has_value(), c.falhou);
        break;
      case Estrada::fila:
        EXPECT_EQ(modulos::modo_fila::falha_do_comando(c.resposta, c.comando).has_value(), c.falhou);
        EXPECT_EQ(modulos::modo_fila::resposta_entregue(c.resposta, c.comando).has_value(),
                  !c.falhou || !c.resposta.starts_with("TEMPO"));
        break;
      case Estrada::console:
        break;
    }
  }
}

// Without the command, or for a word the command did not bring, the reply reads as before.
TEST(NomesNasRespostas, SemOComandoAPalavraAindaConta) {
  namespace d = programa::minecraft::detalhe;
  struct Dito {
    std::string comando, resposta;
    bool falha;
  };
  const Dito casos[] = {
      {"", "Gave 1 [Diamond] to Error", true},
      {"give Ana minecraft:diamond 1", "Gave 1 [Diamond] to Error", true},
      {"give Error minecraft:diamond 1", "Gave 1 [Diamond] to Error", false},
      {"give Error minecraft:diamond 1", "Gave 1 [Diamond] to Error, Unknown", true},
      {"give Error minecraft:diamond 1", "OK", false},
      {"give HorrorBR minecraft:diamond 1", "Gave 1 [Diamond] to HorrorBR", false},
      // "Errors" is another word; the command's "\n" is an escape, not a letter of the name.
      {"say Errors", "[Server] Error", true},
      {"tellraw @a {\"text\":\"linha\\nError\"}", "Error", true},
      {"tellraw @a {\"text\":\"linha\\nError\"}", "Showing Error", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comando + " -> " + c.resposta);
    EXPECT_EQ(d::palavra_de_falha(c.resposta, c.comando), c.falha);
  }
}

}  // namespace
