// Command lines of an action: guard prefixes and placeholders, with hostile names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "principal/jogo/guarda.hpp"
#include "principal/acoes/linha_acao.hpp"

namespace {
// Checks how an action's line becomes a game command, in two independent steps: the "!" and
// "!chunk" prefixes are turned into execute wrappers, and placeholders are replaced by names,
// numbers and random picks. Most cases feed a difficult name into a line and compare the whole
// result, because the form a name takes depends on the place it lands: a bare word, free text, a
// quoted string or a command nested in one. The tests share a fixed player and marker and keep no
// state between them.
const std::string GUARDA_STEVE = "execute as Steve at @s run ";
// Optional because a line without "!chunk" needs no marker; a test below passes nullopt to show
// which lines do.
const std::optional<std::string> SEL_LINHA = "@e[type=minecraft:marker,tag=tfqan1,limit=1]";
const nlohmann::ordered_json CFG_STEVE = {{"jogador", "Steve"}};

// Fixes what the cases don't vary: quantity 3, coins 5, drawn name "Fogo" and id 42. A case names
// only the texts it changes, and the last parameter lets a test script the random draws.
std::string preencher(std::string_view texto, std::string_view nick = "Ana",
                      std::string_view user = "ana_1", std::string_view gift = "Rosa",
                      const principal::Sorteio& s = principal::sorteio_uniforme) {
  return principal::fill_placeholders(CFG_STEVE, texto, nick, user, gift, 3, 5, "Fogo", 42, s);
}
}  // namespace

TEST(LinhaDeAcao, Prefixos) {
  struct Caso {
    std::string linha, esperado;
  };
  // "!" counts only as the very first character, so " !say" stays untouched, blank included.
  // "!chunk" needs lower case and a space after it; with a tab or in capitals the word is left as
  // part of the command. Blanks around the rest are trimmed, and a lone "!" gives the bare guard.
  for (const auto& c : std::vector<Caso>{
           {"say oi", "say oi"},
           {"!   say oi", GUARDA_STEVE + "say oi"},
           {"!", GUARDA_STEVE},
           {"!chunk fill ~ ~ ~ ~1 ~1 ~1 stone", GUARDA_STEVE + "execute at " + *SEL_LINHA + " run fill ~ ~ ~ ~1 ~1 ~1 stone"},
           {"!chunk    say x ", GUARDA_STEVE + "execute at " + *SEL_LINHA + " run say x"},
           {"!chunk\tsay x", GUARDA_STEVE + "chunk\tsay x"},
           {"!CHUNK say x", GUARDA_STEVE + "CHUNK say x"},
           {" !say", " !say"},
       }) {
    SCOPED_TRACE(c.linha);
    EXPECT_EQ(principal::compilar_linha_com_guarda(GUARDA_STEVE, c.linha, SEL_LINHA), c.esperado);
  }
  // Without a marker there is no place to run at, so the line is refused with an exception instead
  // of running somewhere else.
  EXPECT_THROW(principal::compilar_linha_com_guarda(GUARDA_STEVE, "!chunk say x", std::nullopt), std::invalid_argument);
}

TEST(LinhaDeAcao, PrefixoDaGuardaDaConfiguracao) {
  const std::string guarda = principal::guard_prefix(CFG_STEVE);
  // Lines are joined straight onto the guard, so it must end with this trailing space.
  EXPECT_EQ(guarda.substr(guarda.size() - 4), "run ");
  EXPECT_EQ(principal::compile_action_line(CFG_STEVE, "!say oi", SEL_LINHA), guarda + "say oi");
  // An unguarded line passes through unchanged and needs no marker.
  EXPECT_EQ(principal::compile_action_line(CFG_STEVE, "say oi", std::nullopt), "say oi");
}

TEST(LinhaDeAcao, MarcadoresSimples) {
  EXPECT_EQ(preencher("{id} {nickname} {username} {presente} {quantidade} {moedas} {sorteado} {jogador} PLAYERNAME"),
            "42 Ana ana_1 Rosa 3 5 Fogo Steve Steve");
  // Placeholder names are case-sensitive, and unknown ones stay as written; "{rnd}" without a
  // colon is one of those.
  EXPECT_EQ(preencher("x{nickname}y{Nickname}{outro}{rnd}"), "xAnay{Nickname}{outro}{rnd}");
  // An empty value leaves nothing behind, not the placeholder and not a default word.
  EXPECT_EQ(principal::fill_placeholders(CFG_STEVE, "[{sorteado}]", "a", "b", "c", 1, 0, "", 1), "[]");
}

// Names from viewers and peers never break out of the string they land in, and outside a string
// they are plain words: no selector, no JSON or NBT, no second word, no placeholder of their own.
TEST(LinhaDeAcao, NomesHostisPeloLugarOndeCaem) {
  // The UTF-8 bytes of the typographic apostrophe, which replaces a plain one inside strings. In
  // the table below, one literal is split after \xA0 because a hex escape would otherwise take the
  // following B as another digit.
  const std::string apo = "\xE2\x80\x99";
  const std::string trinta(30, 'x');
  const std::string texto = "tellraw @a {\"text\":\"{nickname}|{username}|{presente}\"}";
  // The bars keep the three names in a single argument, so a blank left in any of them would split
  // the command and show in the comparison.
  const std::string palavra = "kill {nickname}|{username}|{presente}";
  const auto em_texto = [](const std::string& s) { return "tellraw @a {\"text\":\"" + s + "\"}"; };
  struct Caso {
    const char* nome;
    std::string nick, user, gift, linha, esperado;
  };
  // Where the cut falls matters. In a string the nick is cut to 24 first: 20 letters, four quotes
  // and "bbbb" lose the "bbbb" to the cut and the quotes to the cleaning, leaving 20. As a bare
  // word it is reduced first: 20 letters, four "@" and "bbbbcc" become 26, cut to 20 plus "bbbb".
  // Gifts share the limit of 24, while a handle of 30 passes whole and one of 10000 is cut to 100.
  const std::vector<Caso> casos = {
      // A person left without a name is "alguém" (as a word, without the accent, also for the
      // handle); a gift has none.
      {"aspas e barras", "\"\\\"\\", "\"\\", "\"\\", texto, em_texto("algu\xC3\xA9m||")},
      {"aspas e barras numa palavra", "\"\\\"\\", "\"\\", "\"\\", palavra, "kill alguem|alguem|"},
      {"so invisiveis", "\x01\x02", "\x01", "\x01", texto, em_texto("algu\xC3\xA9m||")},
      {"presente vazio", "n", "u", "", "[{presente}]", "[]"},
      {"apostrofo tipografico", "d'Ana", "o'k", "Rosa d'Ouro", texto,
       em_texto("d" + apo + "Ana|o" + apo + "k|Rosa d" + apo + "Ouro")},
      {"apostrofo fora", "d'Ana", "o'k", "Rosa d'Ouro", palavra, "kill dAna|ok|Rosa_dOuro"},
      {"corte em 24 antes das aspas", std::string(20, 'a') + "\"\"\"\"bbbb", "u", "g", em_texto("{nickname}"),
       em_texto(std::string(20, 'a'))},
      {"corte em 24 depois da reducao", std::string(20, 'a') + "@@@@bbbbcc", "u", "g", "kill {nickname}",
       "kill " + std::string(20, 'a') + "bbbb"},
      {"handle sem limite", "n", trinta, "g", "kill {username} " + em_texto("{username}"),
       "kill " + trinta + " " + em_texto(trinta)},
      {"presente com o mesmo limite", "n", "u", trinta, "give {presente} " + em_texto("{presente}"),
       "give " + std::string(24, 'x') + " " + em_texto(std::string(24, 'x'))},
      {"controles, cores e marcas de direcao", "A\x01\n\xC2\xA0" "B\xE2\x80\x8B\xE2\x80\xAE\xC2\xA7kC", "u\x07\t",
       "R\x1bose", texto, em_texto("ABC|u|Rose")},
      {"seletores viram letras", "@e[type=!player]", "@a", "@s", palavra, "kill etypeplayer|a|s"},
      {"seletores dentro do texto ficam texto", "@e[type=!player]", "@a", "@s", texto,
       em_texto("@e[type=!player]|@a|@s")},
      {"a doacao da revisao", "@e[type=!player] {jogador}", "u", "g", "kill {nickname}",
       "kill etypeplayer_jogador"},
      {"a doacao da revisao num say", "@e[type=!player] {jogador}", "u", "g", "say obrigado {nickname}",
       "say obrigado etypeplayer jogador"},
      {"quebra de linha com comando", "\n op x", "u", "g", "kill {nickname}", "kill op_x"},
      {"acentos fora do texto", "Jo\xC3\xA3o  C\xC3\xA3o ", "u", "g", "kill {nickname} " + em_texto("{nickname}"),
       "kill Joao_Cao " + em_texto("Jo\xC3\xA3o  C\xC3\xA3o ")},
      {"acentos no texto livre", "Jo\xC3\xA3o \xF0\x9F\x98\x80 \xE2\x91\xA0", "u", "g", "say oi {nickname}!", "say oi Jo\xC3\xA3o \xE2\x91\xA0!"},
      // A handle opening a sign's line would be read as a component with a click.
      {"handle que abre a linha da placa", "n", " [{text:x,clickEvent:{action:run_command,value:kill}}", "g",
       "setblock ~ ~ ~ oak_sign{Text1:'{username}'}",
       "setblock ~ ~ ~ oak_sign{Text1:'text:x,clickEvent:{action:run_command,value:kill}}'}"},
      {"nome que abre a pagina", "{text:x,clickEvent:{", "u", "g", "give @p written_book{pages:['{nickname}']}",
       "give @p written_book{pages:['text:x,clickEvent:{']}"},
      {"nome que abre o texto do letreiro", "n", "u", "[{\"text\":\"x\"}]", "summon text_display ~ ~ ~ {text:'{presente}'}",
       "summon text_display ~ ~ ~ {text:'text:x}]'}"},
      {"nome que abre a linha dentro do bloco", "{x", "u", "g",
       "summon command_block_minecart ~ ~ ~ {Command:\"setblock ~ ~1 ~ oak_sign{Text1:'{nickname}'}\"}",
       "summon command_block_minecart ~ ~ ~ {Command:\"setblock ~ ~1 ~ oak_sign{Text1:'x'}\"}"},
      // A function's macro value is spliced raw into its `$` lines: a bare word, whatever its quotes.
      {"nome num argumento de macro", "kill @a", "u\" run op x", "g",
       "function v:f {cmd:\"{nickname}\",quem:'{username}'}", "function v:f {cmd:\"kill_a\",quem:'u_run_op_x'}"},
      // A name never begins with "{", "[" or a blank, wherever it lands.
      {"nome no meio da linha sem a abertura", "{x", "u", "g", "setblock ~ ~ ~ oak_sign{Text1:'oi {nickname}'}",
       "setblock ~ ~ ~ oak_sign{Text1:'oi x'}"},
      {"nome nao expande rnd nem id", "{rnd:a,b}{id}", "{id}", "{rnd:x}", texto, em_texto("rnd:a,b}{id}|{id}|rnd:x}")},
      {"nome com o jogador nao vira o jogador", "{jogador}PLAYERNAME", "{nickname}", "g",
       em_texto("{nickname}/{username}") + " {nickname}", em_texto("jogador}PLAYERNAME/{nickname}") + " jogadorPLAYERNAME"},
      {"barra da linha antes do marcador", "u0022,\"bold", "u", "g", em_texto("\\{nickname}"),
       em_texto("\\\\u0022,bold")},
      {"fecha chaves no json", "\"}]}", "u", "g", em_texto("{nickname}"), em_texto("}]}")},
      {"nbt entre apostrofos com json dentro", "\"}]}'", "u", "g",
       "summon zombie ~ ~ ~ {CustomName:'{\"text\":\"{nickname}\"}'}",
       "summon zombie ~ ~ ~ {CustomName:'{\"text\":\"}]}" + apo + "\"}'}"},
      {"nome do seletor entre aspas e sem aspas", "a b@", "u", "g",
       "execute as @a[name=\"{nickname}\"] as @a[name={nickname}] run kill {nickname}",
       "execute as @a[name=\"a b@\"] as @a[name=a_b] run kill a_b"},
      {"msg: alvo e texto livre", "a  b", "u", "g", "msg {nickname} oi {nickname}", "msg a_b oi a b"},
      {"execute que roda um say", "a b", "u", "g", "execute at @s run say {nickname} {id}", "execute at @s run say a b 42"},
      // An argument that begins with a quote is a string: the name goes in as text, accents and
      // blanks kept, and never closes the quotes; a quote inside a word opens nothing.
      {"argumento entre aspas e texto", "a b@", "u", "g", "title Steve title \"{nickname}\"",
       "title Steve title \"a b@\""},
      {"tellraw de um texto entre aspas", "Jos\xC3\xA9 \xC3\x81vila", "u", "g", "tellraw @a \"{nickname}\"",
       "tellraw @a \"Jos\xC3\xA9 \xC3\x81vila\""},
      {"nome que fecha as aspas", "x\" run op y\\", "o'k", "g", "tellraw @a \"{nickname}\" '{username}' {presente}",
       "tellraw @a \"x run op y\" 'o" + apo + "k' g"},
      {"aspas no meio da palavra", "a b@", "u", "g", "kill a\"{nickname}\"", "kill a\"a_b\""},
      {"aspas no comando", "a b@", "u", "g", "\"{nickname}\"", "\"a_b\""},
      // Inside a command the game runs later, the name takes the form of its place in that command.
      {"mensagem num bloco de comando", "kill @a", "/op intruso", "g",
       "setblock ~ ~ ~ command_block{Command:\"say obrigado {nickname} {username}\",auto:1b}",
       "setblock ~ ~ ~ command_block{Command:\"say obrigado kill a op intruso\",auto:1b}"},
      {"alvo num carrinho", "gamemode creative @a", "u", "g",
       "summon command_block_minecart ~ ~ ~ {Command:\"give {nickname} diamond\"}",
       "summon command_block_minecart ~ ~ ~ {Command:\"give gamemode_creative_a diamond\"}"},
      {"texto num clique", "a\" b", "u", "g",
       "tellraw @a {\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/tellraw @a {\\\"text\\\":\\\"{nickname}\\\"}\"}}",
       "tellraw @a {\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/tellraw @a {\\\"text\\\":\\\"a b\\\"}\"}}"},
      {"handle de 10 KB", "n", std::string(10000, 'h'), "g", "kill {username} " + em_texto("{username}"),
       "kill " + std::string(100, 'h') + " " + em_texto(std::string(100, 'h'))},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The whole line is compared, so a change to the streamer's own text around the name fails as
    // well.
    EXPECT_EQ(preencher(c.linha, c.nick, c.user, c.gift), c.esperado);
  }
}

// The streamer's nick keeps its own form: quoted as a word when it has a blank, bare inside a string.
TEST(LinhaDeAcao, NickDoJogadorComBranco) {
  // The player's nick is set in the configuration, and commands must still find that exact player,
  // so its blank is kept instead of becoming "_" as in a viewer's name.
  const nlohmann::ordered_json cfg = {{"jogador", "Nick Name"}};
  EXPECT_EQ(principal::fill_placeholders(cfg, "tp {jogador} ~ ~ ~", "a", "b", "c", 1, 0, "", 1),
            "tp \"Nick Name\" ~ ~ ~");
  // PLAYERNAME follows the same rule as {jogador}: quotes are added where it stands as an
  // argument, and none inside the JSON string, where they would close it.
  EXPECT_EQ(principal::fill_placeholders(cfg, "tellraw PLAYERNAME {\"text\":\"oi {jogador}\"}", "a", "b", "c", 1, 0, "", 1),
            "tellraw \"Nick Name\" {\"text\":\"oi Nick Name\"}");
}

TEST(LinhaDeAcao, EscolhasAleatorias) {
  std::set<std::string> vistos;
  for (int i = 0; i < 200; ++i) vistos.insert(preencher("{rnd:1,5}"));
  // The comma separates choices and is not a range, so 2, 3 and 4 must not appear. Over 200 even
  // draws, missing one of the two values is practically impossible.
  EXPECT_EQ(vistos, (std::set<std::string>{"1", "5"}));

  // Each occurrence draws on its own, left to right; pieces are trimmed.
  std::vector<std::size_t> roteiro = {2, 0};
  std::size_t k = 0;
  principal::Sorteio s = [&](std::size_t n) {
    // The drawer receives the number of pieces and returns an index counted from zero.
    EXPECT_EQ(n, 3u);
    // A third draw would throw from at(), so the script also limits how many draws the line may
    // make.
    return roteiro.at(k++);
  };
  // The first draw, 2, picks "c" from a, b, c; the second, 0, picks "x". Blanks around the pieces
  // are gone.
  EXPECT_EQ(preencher("give @p {rnd: a , b ,c } {rnd:x,y,z}", "n", "u", "g", s), "give @p c x");

  struct Caso {
    std::string texto, esperado;
  };
  // An empty list is one empty piece. A "{" inside the list stops it from being a choice, so
  // "{rnd:a{b}" stays whole. In "{rnd:a{rnd:b}" only the inner part is complete: it becomes "b",
  // and the unclosed text before it is kept, giving "{rnd:ab".
  for (const auto& c : std::vector<Caso>{{"[{rnd:}]", "[]"},
                                         {"[{rnd:  so }]", "[so]"},
                                         {"{rnd:a{b}", "{rnd:a{b}"},
                                         {"{rnd:a{rnd:b}", "{rnd:ab"},
                                         {"{rnd:a", "{rnd:a"}}) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(preencher(c.texto), c.esperado);
  }
}

