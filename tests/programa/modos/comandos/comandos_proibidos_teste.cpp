// Action lines read as the game would read them: the commands kept from a phone's lines, and the
// lines whose command word a viewer's text would fill, on every road.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "programa/modos/comandos/comandos_proibidos.hpp"

namespace {

using programa::comandos_logica::comando_proibido;
using programa::comandos_logica::pedacos_da_linha;
using programa::comandos_logica::recusa_da_linha;
using programa::comandos_logica::Recusa;
using programa::comandos_logica::texto_da_recusa;
using M = Recusa::Motivo;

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
      // What the game reads after the draws: every choice of every "{rnd:…}", and the words the
      // choices make together.
      {"{rnd:op} intruso", "op"},
      {"{rnd:stop}", "stop"},
      {"{rnd:say oi,op x}", "op"},
      {"execute run {rnd:op} x", "op"},
      {"execute as @a run {rnd:say,op} x", "op"},
      {"give @s command_{rnd:block}", "command_block"},
      {"give @s {rnd:comm,x}and_bl{rnd:ock,ob}", "command_block"},
      {"{rnd:o,x}{rnd:y,p} x", "op"},
      {"{rnd:/op}", "op"},
      {"!{rnd:op,say} intruso", "op"},
      {"execute {rnd:run op,as @a} x", "op"},
      // A draw can make a placeholder, and the placeholders are not the phone's own text: what
      // fills them may finish a forbidden text, or stand at the command word.
      {"{{rnd:nick}{rnd:name}} x", "{nickname}"},
      {"{nickname} intruso", "{nickname}"},
      {"give @s command_{nickname}", "command_block"},
      {"give @s {username}_block", "command_block"},
      {"PLAYERNAME intruso", "PLAYERNAME"},
      {"{jogador} intruso", "{jogador}"},
      {"execute as @a run {sorteado} x", "{sorteado}"},
      {"give @s command_{sorteado}", "command_block"},
      // A "run" that stands where an argument goes (a player, a score holder, a storage) leaves the
      // chain going on; return runs a command as execute does.
      {"execute unless entity run run op x", "op"},
      {"execute as run run ban x", "ban"},
      {"execute store result storage run say int 1 run op x", "op"},
      {"execute store result score run kill run op x", "op"},
      {"execute @a ~ ~ ~ execute run ~ ~ ~ op x", "op"},
      {"return run op x", "op"},
      {"execute as @a run return run stop", "stop"},
      {"execute store result storage run say int 1 {nickname}", "{nickname}"},
      // Letters an escape makes in a JSON or NBT text, or the first letters of a name behind the
      // line's backslash.
      {"tellraw @a {\"text\":\"x\",\"clickEvent\":{\"action\":\"run\\u005fcommand\",\"value\":\"/op x\"}}", "\\u"},
      {"summon falling_block ~ ~ ~ {BlockState:{Name:\"command\\x5fblock\"},auto:1b}", "\\x"},
      {"give @s book[lore=['\"\\\\N{LOW LINE}\"']]", "\\N"},
      {"tellraw @a \"{rnd:\\,x}{rnd:u,y}005f\"", "\\u"},
      {"tellraw @a {\"text\":\"\\{nickname}\"}", "\\{nickname}"},
      // What actions send every day passes, also with the forbidden words as plain text.
      {"summon zombie ~ ~ ~", std::nullopt},
      {"!chunk fill ~ ~ ~ ~15 ~ ~15 stone", std::nullopt},
      {"execute as {jogador} at {jogador} run summon tnt ~ ~ ~", std::nullopt},
      {"say stop op ban", std::nullopt},
      // A "run" could be a name the chain reads on past: after one, a phone's forbidden word counts
      // also where the other reading sees chat text.
      {"execute as @a run say stop op", "stop"},
      {"tellraw @a {\"text\":\"não pare (stop)\"}", std::nullopt},
      {"tellraw @a {\"text\":\"{nickname} mandou {quantidade}\"}", std::nullopt},
      {"give {jogador} {rnd:diamond,emerald} {rnd:1,5}", std::nullopt},
      {"say {rnd:stop,op} agora", std::nullopt},
      {"tellraw @a \"op {nickname}\"", std::nullopt},
      {"opa", std::nullopt},
      {"stopsound @a", std::nullopt},
      {"{rnd:a{b} op", std::nullopt},  // a brace inside: no draw, and "op" is no command word here
      {"{rnd:{rnd:op}} x", std::nullopt},  // one pass: the game reads the word "{rnd:op}"
      {"tellraw @a {\"text\":\"linha\\nnova \\\"ok\\\"\"}", std::nullopt},
      {"say C:\\users\\xy {nickname}", std::nullopt},
      {"execute if score run pontos matches 1 run say oi", std::nullopt},
      {"return 1", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(comando_proibido(c.linha), c.esperado) << c.linha;
}

// Any road: a viewer's, donor's or peer's text where the game reads a command word would let a
// viewer named "op" make himself operator.
TEST(ComandosProibidos, TextoDeForaNoLugarDoComando) {
  struct Caso {
    const char* linha;
    std::optional<Recusa> esperado;
  };
  const Recusa nick{M::marcador_no_comando, "{nickname}"};
  const Recusa user{M::marcador_no_comando, "{username}"};
  const Recusa presente{M::marcador_no_comando, "{presente}"};
  const Caso casos[] = {
      {"{nickname} {username}", nick},
      {"execute run {nickname} x", nick},
      {"execute as @a at @s run {username} x", user},
      {"!{nickname} x", nick},
      {"!chunk {presente} ~ ~ ~", presente},
      {"/{nickname}", nick},
      {"de{nickname} x", nick},
      {"{nickname}[x]", nick},
      {"minecraft:{username} x", user},
      {"\"{nickname}\" x", nick},
      {"execute as @s {nickname} {username} x", user},  // a name "run" hands the next word the command
      {"execute run execute run {presente}", presente},
      {"return run {nickname} x", nick},
      {"{rnd:say,{nickname}} x", std::nullopt},  // a brace inside: no draw, and "{rnd:say," is the word
      {"{rnd:,}{nickname} x", nick},
      {"{rnd:say hi,execute run} {nickname}", nick},
      {"{{rnd:nick}{rnd:name}} x", nick},
      {"execute {rnd:as @a,run} {username}", user},
      // Where the name is an argument, a string or free chat text, the line runs.
      {"say obrigado {nickname}", std::nullopt},
      {"kill {nickname}", std::nullopt},
      {"tellraw @a {\"text\":\"{nickname}\"}", std::nullopt},
      {"tellraw @a \"{nickname}\"", std::nullopt},
      {"execute as {username} at @s run summon zombie", std::nullopt},
      {"execute as @a[name={nickname}] run say {username}", std::nullopt},
      {"msg {nickname} oi {username}", std::nullopt},
      {"execute as @s run say {nickname} {username}", std::nullopt},
      {"give {nickname} diamond {quantidade}", std::nullopt},
      {"{jogador} x", std::nullopt},  // the streamer's own nick, on the PC
      {"{sorteado} x", std::nullopt},
      {"op intruso", std::nullopt},  // the PC's own line
      {"say {rnd:a,b} {nickname}", std::nullopt},
      {"{Nickname} x", std::nullopt},  // not a placeholder
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    EXPECT_EQ(recusa_da_linha(c.linha, false), c.esperado);
    // A phone's line is refused for the same reason.
    if (c.esperado) { EXPECT_EQ(recusa_da_linha(c.linha, true), c.esperado); }
  }
}

// A line with more draws than can be read every way is refused unread, on every road; a long list
// of choices is read.
TEST(ComandosProibidos, SorteiosDemaisNaoPassamSemLer) {
  std::string muitos;
  for (int i = 0; i < 5000; ++i) muitos += "{rnd:[,x}";
  EXPECT_EQ(recusa_da_linha(muitos + " {nickname}", false), (Recusa{M::sorteios_demais, "{rnd:…}"}));
  std::string blocos = "setblock ~ ~ ~ {rnd:";
  for (int i = 0; i < 5000; ++i) blocos += (i ? ",bloco_" : "bloco_") + std::to_string(i);
  blocos += "} {nickname}";
  EXPECT_EQ(recusa_da_linha(blocos, false), std::nullopt);
  EXPECT_EQ(recusa_da_linha(blocos, true), std::nullopt);
  std::string coords = "tp {nickname}";
  for (int i = 0; i < 3; ++i) {
    coords += " ~{rnd:";
    for (int k = -50; k <= 50; ++k) coords += (k > -50 ? "," : "") + std::to_string(k);
    coords += "}";
  }
  EXPECT_EQ(recusa_da_linha(coords, true), std::nullopt);
}

TEST(ComandosProibidos, PedacosEMotivos) {
  const auto p = pedacos_da_linha("give @p {rnd: a , b ,c } x{rnd:}{rnd:a{b}");
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].texto, "give @p ");
  EXPECT_EQ(p[1].escolhas, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(p[2].texto, " x");
  EXPECT_EQ(p[3].escolhas, (std::vector<std::string>{""}));
  EXPECT_FALSE(p[4].sorteio);
  EXPECT_EQ(p[4].texto, "{rnd:a{b}");

  const std::string m = texto_da_recusa("{nickname} {username}", {M::marcador_no_comando, "{nickname}"});
  EXPECT_NE(m.find("\"{nickname} {username}\""), std::string::npos) << m;
  EXPECT_NE(m.find("no lugar do comando"), std::string::npos) << m;
  EXPECT_EQ(texto_da_recusa("op x", {M::comando_proibido, "op"}), "o celular não pode mandar \"op\" ao jogo (segurança)");
  const std::string longa = texto_da_recusa(std::string(500, 'x'), {M::sorteios_demais, "{rnd:…}"});
  EXPECT_NE(longa.find(std::string(80, 'x') + "…\""), std::string::npos);
  EXPECT_EQ(longa.find(std::string(81, 'x')), std::string::npos);
}

}  // namespace
