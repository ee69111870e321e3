// Commands the game reads out of a string and runs later, one row per place of its command and
// text-component syntax: what a viewer fills there obeys the rules of a top-level line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "programa/modos/comandos/comando_aninhado.hpp"
#include "programa/modos/comandos/comandos_proibidos.hpp"

namespace {

using programa::comandos_logica::comando_proibido;
using programa::comandos_logica::FormaAninhada;
using programa::comandos_logica::ler_aninhados;
using programa::comandos_logica::MARCA;
using programa::comandos_logica::recusa_da_linha;
using programa::comandos_logica::Recusa;
using programa::comandos_logica::reescrever_aninhados;
using programa::comandos_logica::texto_da_recusa;
using M = Recusa::Motivo;

// Each place, with the viewer's text as the whole nested command (refused), and the same place
// holding a command the streamer wrote with the name only in its text (runs).
struct Lugar {
  const char* nome;
  const char* recusada;  // the nested command is "{nickname}…"
  const char* aceita;    // the nested command is "say obrigado {nickname}"
};
const Lugar LUGARES[] = {
    {"Command de bloco posto", "setblock ~ ~ ~ command_block{Command:\"{nickname}\",auto:1b}",
     "setblock ~ ~ ~ command_block{Command:\"say obrigado {nickname}\",auto:1b}"},
    {"chave entre aspas simples", "setblock ~ ~ ~ repeating_command_block{'Command':'{username} x'}",
     "setblock ~ ~ ~ repeating_command_block{'Command':'say obrigado {nickname}'}"},
    {"chave JSON e barra", "fill ~ ~ ~ ~ ~ ~ chain_command_block{\"Command\":\"/{nickname}\"}",
     "fill ~ ~ ~ ~ ~ ~ chain_command_block{\"Command\":\"/say obrigado {nickname}\"}"},
    {"carrinho", "summon command_block_minecart ~ ~ ~ {Command:\"{nickname} {username}\"}",
     "summon command_block_minecart ~ ~ ~ {Command:\"say obrigado {nickname}\"}"},
    {"data merge", "data merge block ~ ~ ~ {Command:\"{presente}\"}",
     "data merge block ~ ~ ~ {Command:\"say obrigado {nickname}\"}"},
    {"data modify entre aspas", "data modify block ~ ~ ~ Command set value \"{nickname}\"",
     "data modify block ~ ~ ~ Command set value \"say obrigado {nickname}\""},
    {"data modify de entidade",
     "data modify entity @e[type=command_block_minecart,limit=1] Command set value '{username}'",
     "data modify entity @e[type=command_block_minecart,limit=1] Command set value 'say obrigado {nickname}'"},
    {"data modify sem aspas", "data modify block ~ ~ ~ Command set value {nickname}",
     "data modify block ~ ~ ~ Command set value \"say obrigado {nickname}\""},
    {"depois de execute", "execute as @a run data merge block ~ ~ ~ {Command:\"{nickname}\"}",
     "execute as @a run data merge block ~ ~ ~ {Command:\"say obrigado {nickname}\"}"},
    {"componente do item", "give @s command_block[block_entity_data={id:\"command_block\",Command:\"{nickname}\"}]",
     "give @s command_block[minecraft:block_entity_data={id:\"command_block\",Command:\"say obrigado {nickname}\"}]"},
    {"NBT antigo do item", "give @s command_block{BlockEntityTag:{Command:\"{nickname}\"}}",
     "give @s command_block{BlockEntityTag:{Command:\"say obrigado {nickname}\"}}"},
    {"clickEvent", "tellraw @a {\"text\":\"Clique\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"{nickname}\"}}",
     "tellraw @a {\"text\":\"Clique\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/say obrigado {nickname}\"}}"},
    {"value antes da action", "tellraw @a {\"clickEvent\":{\"value\":\"/{nickname}\",\"action\":\"run_command\"}}",
     "tellraw @a {\"clickEvent\":{\"value\":\"/say obrigado {nickname}\",\"action\":\"run_command\"}}"},
    {"suggest_command numa lista",
     "tellraw @a [{\"text\":\"a\"},{\"text\":\"b\",\"click_event\":{\"action\":\"suggest_command\",\"command\":\"{nickname}\"}}]",
     "tellraw @a [{\"text\":\"a\"},{\"text\":\"b\",\"click_event\":{\"action\":\"suggest_command\",\"command\":\"say obrigado {nickname}\"}}]"},
    {"click_event em SNBT", "tellraw @a {text:\"x\",click_event:{action:run_command,command:\"{username}\"}}",
     "tellraw @a {text:\"x\",click_event:{action:run_command,command:\"say obrigado {nickname}\"}}"},
    {"pagina de livro em texto",
     "give @s written_book{pages:['{\"text\":\"x\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"{nickname}\"}}'],title:t,author:a}",
     "give @s written_book{pages:['{\"text\":\"x\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/say obrigado {nickname}\"}}'],title:t,author:a}"},
    {"pagina de livro em componente",
     "give @s written_book[written_book_content={title:\"t\",author:\"a\",pages:[{raw:{text:\"x\",click_event:{action:\"run_command\",command:\"{nickname}\"}}}]}]",
     "give @s written_book[written_book_content={title:\"t\",author:\"a\",pages:[{raw:{text:\"x\",click_event:{action:\"run_command\",command:\"say obrigado {nickname}\"}}}]}]"},
    {"placa",
     "setblock ~ ~ ~ oak_sign{front_text:{messages:['{\"text\":\"a\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"{nickname}\"}}','\"\"','\"\"','\"\"']}}",
     "setblock ~ ~ ~ oak_sign{front_text:{messages:['{\"text\":\"a\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"say obrigado {nickname}\"}}','\"\"','\"\"','\"\"']}}"},
    {"placa antiga com escapes",
     "setblock ~ ~ ~ oak_sign{Text1:\"{\\\"text\\\":\\\"a\\\",\\\"clickEvent\\\":{\\\"action\\\":\\\"run_command\\\",\\\"value\\\":\\\"{nickname}\\\"}}\"}",
     "setblock ~ ~ ~ oak_sign{Text1:\"{\\\"text\\\":\\\"a\\\",\\\"clickEvent\\\":{\\\"action\\\":\\\"run_command\\\",\\\"value\\\":\\\"say obrigado {nickname}\\\"}}\"}"},
    {"cadeia dentro", "summon command_block_minecart ~ ~ ~ {Command:\"execute as @a run {nickname}\"}",
     "summon command_block_minecart ~ ~ ~ {Command:\"execute as @a run say obrigado {nickname}\"}"},
    {"carrinho dentro de carrinho",
     "summon command_block_minecart ~ ~ ~ {Command:\"summon command_block_minecart ~ ~ ~ {Command:\\\"{nickname}\\\"}\"}",
     "summon command_block_minecart ~ ~ ~ {Command:\"summon command_block_minecart ~ ~ ~ {Command:\\\"say obrigado {nickname}\\\"}\"}"},
    {"modelo de dialogo",
     "dialog show @a {type:\"notice\",title:\"t\",action:{label:\"x\",action:{type:\"dynamic/run_command\",template:\"{nickname}\"}}}",
     "dialog show @a {type:\"notice\",title:\"t\",action:{label:\"x\",action:{type:\"dynamic/run_command\",template:\"say obrigado {nickname}\"}}}"},
    {"nome com clique", "summon zombie ~ ~ ~ {CustomName:'{\"text\":\"z\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"{nickname}\"}}'}",
     "summon zombie ~ ~ ~ {CustomName:'{\"text\":\"z\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"say obrigado {nickname}\"}}'}"},
    {"sorteio que abre o comando",
     "tellraw @a {\"clickEvent\":{\"action\":\"run_command\",\"value\":\"{rnd:say oi,} {nickname}\"}}",
     "tellraw @a {\"clickEvent\":{\"action\":\"run_command\",\"value\":\"{rnd:say oi,say tchau} {nickname}\"}}"},
    {"acao que o espectador escolhe",
     "tellraw @a {\"clickEvent\":{\"action\":\"{nickname}\",\"value\":\"{username}\"}}",
     "tellraw @a {\"clickEvent\":{\"action\":\"run_command\",\"value\":\"say obrigado {nickname}\"}}"},
    {"chave que o espectador escolhe", "summon command_block_minecart ~ ~ ~ {{nickname}:\"{username}\"}",
     "summon command_block_minecart ~ ~ ~ {CustomName:'\"{nickname}\"',Command:\"say obrigado {nickname}\"}"},
    {"sorteio que monta a chave", "summon command_block_minecart ~ ~ ~ {{rnd:Comm,Com}{rnd:and,m}:\"{nickname}\"}",
     "summon command_block_minecart ~ ~ ~ {{rnd:Comm,Com}{rnd:and,m}:\"say obrigado {nickname}\"}"},
};

TEST(ComandoAninhado, TextoDeForaNoLugarDoComandoGuardado) {
  for (const Lugar& l : LUGARES) {
    SCOPED_TRACE(l.nome);
    const std::optional<Recusa> r = recusa_da_linha(l.recusada, false);
    ASSERT_TRUE(r) << l.recusada;
    EXPECT_EQ(r->motivo, M::marcador_no_aninhado) << l.recusada;
    const std::string motivo = texto_da_recusa(l.recusada, *r);
    EXPECT_NE(motivo.find("roda depois"), std::string::npos) << motivo;
    EXPECT_EQ(recusa_da_linha(l.aceita, false), std::nullopt) << l.aceita;
    // The phone never writes a command block or a click that runs a command at all.
    EXPECT_TRUE(recusa_da_linha(l.recusada, true)) << l.recusada;
  }
}

// Where the name stands inside the command kept in the string.
TEST(ComandoAninhado, FormaDoMarcadorDentro) {
  const std::string m(1, MARCA);
  struct Caso {
    std::string texto;
    FormaAninhada forma;
  };
  const Caso casos[] = {
      // Someone else's text opening a string could make it a component the game reads (a sign's
      // line, a page, a name): there it may not open an object or a list.
      {"tellraw @a {\"text\":\"" + m + "\"}", FormaAninhada::inicio},
      {"tellraw @a {\"text\":\"oi " + m + "\"}", FormaAninhada::fora},
      {"setblock ~ ~ ~ oak_sign{Text1:'" + m + "'}", FormaAninhada::inicio},
      {"give @p written_book{pages:['  " + m + "']}", FormaAninhada::inicio},
      {"summon text_display ~ ~ ~ {text:'" + m + "'}", FormaAninhada::inicio},
      {"kill " + m, FormaAninhada::fora},
      {"summon command_block_minecart ~ ~ ~ {Command:\"say oi " + m + "\"}", FormaAninhada::mensagem},
      {"summon command_block_minecart ~ ~ ~ {Command:\"give " + m + " diamond\"}", FormaAninhada::palavra},
      {"summon command_block_minecart ~ ~ ~ {Command:\"tellraw @a {\\\"text\\\":\\\"" + m + "\\\"}\"}",
       FormaAninhada::inicio},
      {"summon command_block_minecart ~ ~ ~ {Command:\"tellraw @a {\\\"text\\\":\\\"a" + m + "\\\"}\"}",
       FormaAninhada::texto},
      {"data modify block ~ ~ ~ Command set value 'msg @a " + m + "'", FormaAninhada::mensagem},
      // A macro's value is spliced raw into the function's lines: a bare word, quoted or not.
      {"function v:f {cmd:\"" + m + "\"}", FormaAninhada::palavra},
      {"function v:f {cmd:'oi " + m + "'}", FormaAninhada::palavra},
      {"execute as @a run function v:f {a:{b:[\"" + m + "\"]}}", FormaAninhada::palavra},
      {"summon command_block_minecart ~ ~ ~ {Command:\"function v:f {cmd:'" + m + "'}\"}", FormaAninhada::palavra},
  };
  for (const Caso& c : casos) {
    const auto a = ler_aninhados(c.texto, {true});
    ASSERT_EQ(a.formas.size(), 1u) << c.texto;
    EXPECT_EQ(a.formas[0], c.forma) << c.texto;
    EXPECT_FALSE(a.marca_no_comando) << c.texto;
  }
}

// A line whose command inside cannot be read with certainty is refused when a viewer fills it; the
// streamer's own fixed line stays.
TEST(ComandoAninhado, LinhaIncertaRecusadaComMotivo) {
  const char* incertas[] = {
      "summon command_block_minecart ~ ~ ~ {Command:\"say \\N{LATIN SMALL LETTER A} {nickname}\"}",
      "summon command_block_minecart ~ ~ ~ {Command:\"say {nickname}",
      "tellraw @a {\"text\":\"{nickname}\"",
      "summon command_block_minecart ~ ~ ~ {Command:\"say \\{nickname}\"}",
  };
  for (const char* l : incertas) {
    const auto r = recusa_da_linha(l, false);
    ASSERT_TRUE(r) << l;
    EXPECT_EQ(r->motivo, M::incerto) << l;
    EXPECT_NE(texto_da_recusa(l, *r).find("não consegue ler com certeza"), std::string::npos);
  }
  EXPECT_EQ(recusa_da_linha("summon command_block_minecart ~ ~ ~ {Command:\"say oi\"", false), std::nullopt);
}

// Each way the draws fall is read whole where a viewer's text may land in a command kept inside;
// past the bound such a line is refused unread, while the streamer's own long draws still run.
TEST(ComandoAninhado, SorteiosLidosUmAUm) {
  std::string escolhas;
  for (int i = 0; i < 5000; ++i) escolhas += (i ? ",b" : "b") + std::to_string(i);
  const std::string sem_nome = "give @s {rnd:" + escolhas + "}[custom_name='\"oi\"']";
  EXPECT_EQ(recusa_da_linha(sem_nome, false), std::nullopt);
  const std::string com_nome = "summon command_block_minecart ~ ~ ~ {Command:\"say {rnd:" + escolhas + "} {nickname}\"}";
  const auto r = recusa_da_linha(com_nome, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->motivo, M::sorteios_demais);
  EXPECT_EQ(recusa_da_linha("summon command_block_minecart ~ ~ ~ {Command:\"{rnd:say,say oi,tell} {nickname}\"}", false),
            std::nullopt);
  // A placeholder the draws put together is filled like one written whole.
  const auto junto = recusa_da_linha("summon command_block_minecart ~ ~ ~ {Command:\"{{rnd:nick}name} x\"}", false);
  ASSERT_TRUE(junto);
  EXPECT_EQ(*junto, (Recusa{M::marcador_no_aninhado, "{nickname}"}));
}

// On the phone, no line writes a Command, whatever the spelling.
TEST(ComandoAninhado, CelularNaoEscreveCommand) {
  const char* recusadas[] = {
      "data merge block ~ ~ ~ {Command:\"op x\"}",
      "data modify block ~ ~ ~ Command set value \"op x\"",
      "execute as @a run data modify entity @s Command set value \"say x\"",
      "execute if block ~ ~ ~ stone run data merge block ~ ~ ~ {auto:1b,Command:'say x'}",
      "data merge entity @e[limit=1] {\"command\":\"say\"}",
      "data modify block ~ ~ ~ \"Command\" set value \"x\"",
      "DATA MODIFY BLOCK ~ ~ ~ COMMAND SET VALUE \"x\"",
      "data modify block ~ ~ ~ Command set from block ~ ~1 ~ Command",
      "data modify block ~ ~ ~ Command set string block ~ ~1 ~ front_text.messages[0]",
      "data modify block ~ ~ ~ {}.Command set value \"x\"",
      "data modify block ~ ~ ~ Command append value \"x\"",
      "data merge block ~ ~ ~ {Command : \"x\"}",
      "data merge block ~ ~ ~ {{rnd:Comm,x}and:\"x\"}",
      "tellraw @a {\"clickEvent\":{\"action\":\"suggest_command\",\"value\":\"/op x\"}}",
  };
  for (const char* l : recusadas) EXPECT_TRUE(comando_proibido(l)) << l;
  EXPECT_EQ(comando_proibido("data merge block ~ ~ ~ {Command:\"op x\"}"), "Command");
  const char* aceitas[] = {
      "data merge entity @e[limit=1] {CustomName:'\"x\"'}",
      "gamerule commandBlockOutput false",
      "data modify entity @s Health set value 20f",
      "data get block ~ ~ ~ Command",
      "tellraw @a {\"clickEvent\":{\"action\":\"suggest_command\",\"value\":\"/say oi\"}}",
  };
  for (const char* l : aceitas) EXPECT_EQ(comando_proibido(l), std::nullopt) << l;
}

// Each command kept inside is handed over decoded and written back in its own quoting.
TEST(ComandoAninhado, ReescreveOComandoDentro) {
  const auto marcar = [](std::string c) { return "<" + c + ">"; };
  struct Caso {
    const char* antes;
    const char* depois;
  };
  const Caso casos[] = {
      {"summon command_block_minecart ~ ~ ~ {Command:\"fill 0 0 0 1 1 1 stone\"}",
       "summon command_block_minecart ~ ~ ~ {Command:\"<fill 0 0 0 1 1 1 stone>\"}"},
      {"data modify block ~ ~ ~ Command set value 'say \"a\"'", "data modify block ~ ~ ~ Command set value '<say \"a\">'"},
      {"setblock ~ ~ ~ oak_sign{Text1:\"{\\\"clickEvent\\\":{\\\"action\\\":\\\"run_command\\\",\\\"value\\\":\\\"x\\\"}}\"}",
       "setblock ~ ~ ~ oak_sign{Text1:\"{\\\"clickEvent\\\":{\\\"action\\\":\\\"run_command\\\",\\\"value\\\":\\\"<x>\\\"}}\"}"},
      {"summon command_block_minecart ~ ~ ~ {Command:\"summon command_block_minecart ~ ~ ~ {Command:\\\"y\\\"}\"}",
       "summon command_block_minecart ~ ~ ~ {Command:\"<summon command_block_minecart ~ ~ ~ {Command:\\\"<y>\\\"}>\"}"},
      {"tellraw @a {\"text\":\"fill 0 0 0 1 1 1 stone\"}", "tellraw @a {\"text\":\"fill 0 0 0 1 1 1 stone\"}"},
  };
  for (const Caso& c : casos) EXPECT_EQ(reescrever_aninhados(c.antes, marcar), c.depois) << c.antes;
  EXPECT_THROW(reescrever_aninhados("summon command_block_minecart ~ ~ ~ {Command:\"say \\N{X}\"}", marcar),
               std::invalid_argument);
}

}  // namespace
