// The Java-to-Bedrock translator: the golden table of whole lines (tests/fixtures/tradutor_bedrock/
// tabela.json, whose add-on orders the add-on's own reader can be fed too), then the pieces whose
// results a whole line cannot show: tokens, selector records, text components, item readings.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "nucleo/json.hpp"
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"
#include "programa/bedrock/tradutor/tradutor_tabelas.hpp"
#include "programa/modos/kits/kits_logica.hpp"
#include "programa/auxiliar.hpp"

namespace {

namespace TB = programa::bedrock;
namespace TR = programa::bedrock::tradutor;
using json = nlohmann::ordered_json;

const std::filesystem::path TABELA = std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "tradutor_bedrock/tabela.json";

// "scriptevent vantiro:<op> <json>" behind an optional execute prefix: the order object.
json ordem_da_linha(const std::string& linha) {
  // The order is searched for anywhere in the line, because an execute prefix of any length may
  // stand before it.
  const auto p = linha.find("scriptevent vantiro:");
  // Throwing with the line in the message makes a row without an order fail by name, not as a
  // puzzling JSON error.
  if (p == std::string::npos) throw std::runtime_error("sem ordem: " + linha);
  // "scriptevent vantiro:" is 20 characters long, so the search starts at the operation's name and
  // finds the blank that ends it. For "tnt" that blank is at p + 23, and everything after it is
  // read as the JSON.
  const auto espaco = linha.find(' ', p + 20);
  return nucleo::ler_json(linha.substr(espaco + 1));
}

// Each row holds a Java line and the expected step. The nick decides which names become the
// streamer, so a row may bring its own; otherwise the table's default is used.
TEST(TradutorBedrock, TabelaDeOuro) {
  const json tabela = nucleo::ler_json(teste::ler(TABELA));
  // A truncated table would make the loop below pass with little or nothing checked.
  ASSERT_GT(tabela["linhas"].size(), 300u);
  for (const auto& r : tabela["linhas"]) {
    const std::string java = r["java"].get<std::string>();
    const std::string nick = r.value("nick", tabela["nick_padrao"].get<std::string>());
    SCOPED_TRACE("linha: " + java + "  nick: " + nick);
    const auto passos = TB::traduzir(java, nick);
    // One line gives exactly one step; the assertion also guards the index that follows.
    ASSERT_EQ(passos.size(), 1u);
    const TB::Passo& p = passos[0];
    EXPECT_EQ(p.tipo, r["tipo"].get<std::string>());
    // A field the row leaves out is expected to be empty, so a row without "motivo" also checks
    // that no reason was given.
    EXPECT_EQ(p.linha, r.value("linha", ""));
    EXPECT_EQ(p.motivo, r.value("motivo", ""));
    EXPECT_EQ(p.especial, r.value("especial", ""));
    // Steps of other kinds carry no id at all, which is different from an empty one.
    if (p.tipo != "addon") {
      EXPECT_EQ(p.id, std::nullopt);
      continue;
    }
    // The order: "i" first and equal to the step's id, conditions "w" last, written compactly.
    const json o = ordem_da_linha(p.linha);
    // Reading key() from an iterator of a non-object throws, so the shape is settled first.
    ASSERT_TRUE(o.is_object());
    // The ordered JSON type keeps the keys as they were written, so begin() and the element before
    // end() are the first and last of the text. With a sorting type these two checks would mean
    // nothing.
    EXPECT_EQ(o.begin().key(), "i");
    EXPECT_EQ(p.id, std::optional<std::string>(o["i"].get<std::string>()));
    if (o.contains("w")) { EXPECT_EQ((--o.end()).key(), "w"); }
    // The parsed order is written again and compared with the original text, so a spare blank or
    // another way of escaping fails. The text is taken from the first " {" of the line, so an
    // execute prefix in the table must not contain one.
    EXPECT_EQ(p.linha.substr(p.linha.find(" {") + 1), TR::json_compacto(o));
  }
}

TEST(TradutorBedrock, IdsDeOrdem) {
  // Without an id maker each call counts from t1 again; with one, its ids are the orders' ids.
  for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(TB::traduzir("summon tnt ~ ~ ~ {Fuse:40}")[0].id, "t1");
  int n = 0;
  // The counter is captured by reference, so the ids go on from one call to the next: b1, then b2.
  // In the order, "~ ~ ~" becomes the offsets [0,0,0] and Fuse becomes "f".
  const TB::NovoId ponte = [&n] { return "b" + std::to_string(++n); };
  EXPECT_EQ(TB::traduzir("summon tnt ~ ~ ~ {Fuse:40}", "", ponte)[0].linha,
            R"(scriptevent vantiro:tnt {"i":"b1","o":[0,0,0],"f":40})");
  EXPECT_EQ(TB::traduzir("summon tnt ~ ~ ~ {Fuse:40}", "", ponte)[0].id, "b2");
  // Two orders of one context; a key "i" among the data replaces the id in its place.
  int k = 0;
  // The context is used directly here, since a line of the table cannot show two orders sharing
  // one id maker.
  TR::Ctx ctx;
  ctx.novo_id = [&k] { return "t" + std::to_string(++k); };
  EXPECT_EQ(ctx.addon("ping", json::object()).first, R"(scriptevent vantiro:ping {"i":"t1"})");
  ctx.cond["v"] = 1;
  // The conditions set in ctx.cond are appended as "w". The id returned beside the line is still
  // t2, the one the maker gave, although the line itself says "x".
  EXPECT_EQ(ctx.addon("cmd", json{{"c", "say §a"}, {"i", "x"}}),
            (std::pair<std::string, std::string>{R"(scriptevent vantiro:cmd {"i":"x","c":"say §a","w":{"v":1}})", "t2"}));
}

TEST(TradutorBedrock, FalhasDeOutraEspecieChegamAQuemChamou) {
  // Lines that cannot be translated come back as a step with a reason. An exception from the
  // caller's own id maker is not one of those and passes through traduzir unchanged.
  const TB::NovoId quebrado = [] () -> std::string { throw std::logic_error("sem ids"); };
  EXPECT_THROW(TB::traduzir("summon tnt ~ ~ ~ {Fuse:40}", "", quebrado), std::logic_error);
  EXPECT_EQ(TB::traduzir("say oi", "", quebrado)[0].linha, "say oi");  // no order, no id asked
}

// The literals below are split after the bad byte because a hex escape swallows every hex digit
// that follows: written together, \xffb would be one escape.
TEST(TradutorBedrock, BytesQueNaoSaoUtf8) {
  // Read as UTF-8 with each bad sequence as U+FFFD: still one step of a known kind.
  EXPECT_EQ(TB::traduzir("say a\xff" "b", "Nick\xc3")[0].linha, "say a\xEF\xBF\xBD" "b");
  // With the replacement character at its end the nick is no longer a player's name, so Nick_01
  // stays a name and does not become @s.
  EXPECT_EQ(TB::traduzir("kill Nick_01", "Nick_01\xff")[0].linha, "kill Nick_01");
  // The byte C3 opens a two-byte sequence that "(" cannot finish. The byte is replaced, the
  // parenthesis remains, and no command has that name.
  EXPECT_EQ(TB::traduzir("\xc3(", "")[0].tipo, "nao");
}

TEST(TradutorBedrock, TextoDoPassoParaODiario) {
  // Text holding a single quote is put in double quotes, as Python's repr does.
  EXPECT_EQ(TB::texto_passo({"cmd", "say 'oi'"}), R"(Passo('cmd', "say 'oi'"))");
  // The fields are given by position: kind, line, id, reason, special. The text shows the kind and
  // the one that is filled in, here the reason.
  EXPECT_EQ(TB::texto_passo({"nao", "", std::nullopt, "tp não existe no Bedrock"}), "Passo('nao', 'tp não existe no Bedrock')");
  EXPECT_EQ(TB::texto_passo({"especial", "", std::nullopt, "", "vida"}), "Passo('especial', 'vida')");
}

TEST(TradutorBedrock, AninhamentoDemais) {
  // Execute commands inside execute commands: each is read by its own call.
  const auto execucoes = [](int n) {
    std::string l;
    for (int i = 0; i < n; ++i) l += "execute as @a run ";
    return l + "say oi";
  };
  // The limit is inclusive: 64 levels are translated and 65 are refused. The 5000 case checks that
  // a very long chain ends in the same refusal instead of exhausting the stack.
  EXPECT_EQ(TB::traduzir(execucoes(64))[0].tipo, "cmd");
  EXPECT_EQ(TB::traduzir(execucoes(65))[0].motivo, "linha incompleta ou mal escrita");
  EXPECT_EQ(TB::traduzir(execucoes(5000))[0].motivo, "linha incompleta ou mal escrita");

  // Text components: the walk recurses.
  const auto aninhado = [](int n) { return std::string(n, '[') + "\"x\"" + std::string(n, ']'); };
  // The same limit of 64 holds for components, and nested lists around one string collapse into a
  // single text.
  EXPECT_EQ(TB::traduzir("tellraw @a " + aninhado(64))[0].linha, R"(tellraw @a {"rawtext":[{"text":"x"}]})");
  EXPECT_EQ(TB::traduzir("tellraw @a " + aninhado(65))[0].motivo, "linha incompleta ou mal escrita");
  // Not JSON at all, however deep its brackets: shown as text.
  EXPECT_EQ(TB::traduzir("say " + std::string(100, '['))[0].tipo, "cmd");
  // The text comes back unchanged, since the depth limit refuses real components and this is not
  // JSON.
  EXPECT_EQ(TR::texto_json(std::string(100, '[') + "x"), std::string(100, '[') + "x");
}

// ---- tokenizer

TEST(TradutorBedrock, Partes) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> casos = {
      {"say hello   world", {"say", "hello", "world"}},
      {"", {}},
      {"   ", {}},
      {"tellraw Alex {text:'a b', color:red}", {"tellraw", "Alex", "{text:'a b', color:red}"}},
      {"give Alex[tag=x, limit=1] stone 2", {"give", "Alex[tag=x, limit=1]", "stone", "2"}},
      {R"(say 'a \' b' c)", {"say", R"('a \' b')", "c"}},
      {R"(say "a \" b" c)", {"say", R"("a \" b")", "c"}},
      {R"(say "a\nb" c "\\" d)", {"say", R"("a\nb")", "c", R"("\\")", "d"}},
      {R"(say a\ b)", {"say", R"(a\)", "b"}},
      {"say 'open quote never closed", {"say", "'open quote never closed"}},
      {"say it's fine", {"say", "it's fine"}},
      {"summon zombie ~ ~1 ~ {CustomName:'X Y'}", {"summon", "zombie", "~", "~1", "~", "{CustomName:'X Y'}"}},
      {"say {a b", {"say", "{a b"}},
      {"say a] b", {"say", "a]", "b"}},
      {"say (a b] c", {"say", "(a b]", "c"}},
      {"say 'a [b' c] d", {"say", "'a [b'", "c]", "d"}},
      {"say\u00a0a\u2028b\x1f" "c\td", {"say", "a", "b", "c", "d"}},
      {"say [a\u00a0b]", {"say", "[a\u00a0b]"}},
  };
  for (const auto& [linha, tokens] : casos) EXPECT_EQ(TR::partes(linha), tokens) << linha;
}

TEST(TradutorBedrock, VirgulasNamespaceIntervalo) {
  // Empty items are dropped, and round brackets do not protect a comma here, unlike in partes. A
  // stray closing bracket lowers the depth below zero, where commas no longer split. In
  // "a]=1,[b=2,c=3" the depth is -1 at the first comma, the "[" brings it back to 0, and the
  // second comma splits.
  const std::vector<std::pair<std::string, std::vector<std::string>>> itens = {
      {"tag=a, limit=1", {"tag=a", "limit=1"}},
      {"scores={k=1,d=2..5},name='A,B'", {"scores={k=1,d=2..5}", "name='A,B'"}},
      {"a=1,,b=2,", {"a=1", "b=2"}},
      {"", {}},
      {"x=(1,2)", {"x=(1", "2)"}},
      {"a]=1,b=2", {"a]=1,b=2"}},
      {"a]=1,[b=2,c=3", {"a]=1,[b=2", "c=3"}},
  };
  for (const auto& [texto, r] : itens) EXPECT_EQ(TR::_virgulas(texto), r) << texto;

  // One exact, lower-case "minecraft:" is removed from the front. Other namespaces, tags with "#"
  // and a second prefix stay, as the next two checks show.
  EXPECT_EQ(TR::sem_ns("minecraft:stone"), "stone");
  for (const char* igual : {"Minecraft:stone", "mod:stone", "#minecraft:logs"}) EXPECT_EQ(TR::sem_ns(igual), igual);
  EXPECT_EQ(TR::sem_ns("minecraft:minecraft:stone"), "minecraft:stone");

  using I = TR::Intervalo;
  // The cut is at the first "..", and a side left blank is open. A single value is both ends. The
  // ends stay text and are not checked as numbers, so "1..2..3" gives "1" and "2..3".
  const std::vector<std::pair<std::string, I>> faixas = {
      {"1..5", {"1", "5"}}, {"..5", {std::nullopt, "5"}}, {"3..", {"3", std::nullopt}},
      {"..", {std::nullopt, std::nullopt}}, {"7", {"7", "7"}}, {" 7\u00a0", {"7", "7"}}, {"1..2..3", {"1", "2..3"}},
  };
  for (const auto& [v, r] : faixas) EXPECT_EQ(TR::_intervalo(v), r) << v;
}

// ---- selectors

TEST(TradutorBedrock, Seletores) {
  struct Caso {
    std::string alvo;
    TR::Seletor esperado;  // or the refusal's reason in `texto` when `recusa`
    bool recusa = false;
  };
  // The positions are text, living players only, empty slot, missing items, marker, and last the
  // flag that the target is the streamer. That flag is what sets this helper apart from the next
  // one.
  const auto eu = [](std::string t) { return TR::Seletor{std::move(t), false, {}, {}, false, true}; };
  const auto de = [](std::string t) { return TR::Seletor{std::move(t)}; };
  // NBT conditions have no place in the Bedrock text, so they leave the selector and become
  // fields: health not zero sets the second one, slot 103 is the head, slot 102 the chest.
  TR::Seletor vivo{"@a", true};
  TR::Seletor cabeca{"@a"};
  cabeca.slot_vazio = "cabeca";
  TR::Seletor pao{"@a"};
  pao.sem_itens = {"bread"};
  TR::Seletor vivo_peito{"@a[r=5]", true, "peito"};
  TR::Seletor marcador{"@e[type=marker]"};
  marcador.marcador = true;
  // The nick is Alex, compared with case, so "alex" stays another player. Selectors naming Alex
  // shrink to @s and lose name and limit, while @s[name=Alex] keeps its filter. Ranges become a
  // minimum and a maximum: distance=1..5 gives rm=1,r=5, and a minimum of 0 is left out when there
  // is a maximum. Of two limits the last wins, and team is dropped without refusal. An unusable
  // condition refuses the target even when it names Alex. Reasons quote at most 30 characters of a
  // selector and 20 of a plain target.
  const std::vector<Caso> casos = {
      {"Alex", eu("@s")},
      {"alex", de("alex")},
      {"Steve", de("Steve")},
      {"@p", eu("@s")},
      {"@s", eu("@s")},
      {"@s[tag=x]", eu("@s[tag=x]")},
      {"@p[limit=1,sort=nearest]", eu("@s")},
      {"@p[name=Steve]", eu("@s[name=Steve]")},
      {"@a[name=Alex]", eu("@s")},
      {"@e[name=Alex,limit=1]", eu("@s")},
      {"@a[name=\"Alex\",tag=vip]", eu("@s[tag=vip]")},
      {"@s[name=Alex]", eu("@s[name=Alex]")},
      {"@a[name=Steve]", de("@a[name=Steve]")},
      {"@a[name=!Alex]", de("@a[name=!Alex]")},
      {"@r[limit=2]", de("@r[c=2]")},
      {"@a[limit=1,limit=4]", de("@a[c=4]")},
      {"@e[type=minecraft:zombie,distance=..10,limit=3]", de("@e[type=zombie,r=10,c=3]")},
      {"@e[distance=1..5]", de("@e[rm=1,r=5]")},
      {"@e[distance=0..5]", de("@e[r=5]")},
      {"@e[distance=0..]", de("@e[rm=0]")},
      {"@e[distance=5]", de("@e[rm=5,r=5]")},
      {"@e[distance=0]", de("@e[r=0]")},
      {"@a[level=10..]", de("@a[lm=10]")},
      {"@a[level=3]", de("@a[lm=3,l=3]")},
      {"@a[gamemode=!creative]", de("@a[m=!creative]")},
      {"@a[x_rotation=-90..0]", de("@a[rxm=-90,rx=0]")},
      {"@a[y_rotation=45]", de("@a[rym=45,ry=45]")},
      {"@a[team=red]", de("@a")},
      {"@a[]", de("@a")},
      {"@a[ , ]", de("@a")},
      {"@a[ tag = x , limit = 2 ]", de("@a[tag=x,c=2]")},
      {"@e[scores={k=1..},tag=!a]", de("@e[scores={k=1..},tag=!a]")},
      {"@e[type=!minecraft:player]", de("@e[type=!player]")},
      {"@e[type=!!evoker]", de("@e[type=!evocation_illager]")},
      {"@e[type=marker]", marcador},
      {"@e[type=!marker]", de("@e[type=!marker]")},
      {"@n", de("@e")},
      {"@n[limit=1]", de("@e[c=1]")},
      {"@n[name=Alex]", eu("@s")},
      {"@a[nbt=!{Health:0.0f}]", vivo},
      {"@a[nbt={Inventory:[{Slot:103b}]}]", cabeca},
      {"@a[nbt={Inventory:[{id:\"minecraft:bread\"}]}]", pao},
      {"@a[distance=..5,nbt=!{Health:0.0f},nbt={Inventory:[{Slot:102b}]}]", vivo_peito},
      {"@a[nbt={Health:0.0f}]", de("condição 'morto'"), true},
      {"@a[nbt={Inventory:[{Slot:0b}]}]", de("condição de NBT"), true},
      {"@a[nbt=!{Inventory:[{Slot:103b}]}]", de("condição de NBT"), true},
      {"@a[nbt={SelectedItem:{}}]", de("condição de NBT"), true},
      {"@a[name=Alex,nbt={DeathTime:0s}]", de("condição de NBT"), true},
      {"@a[predicate=x:y]", de("filtro 'predicate' do seletor"), true},
      {"@a[c=1]", de("filtro 'c' do seletor"), true},
      {"@a[foo]", de("filtro 'foo' do seletor"), true},
      {"@a[=5]", de("filtro '' do seletor"), true},
      {"@x", de("seletor '@x'"), true},
      {"@", de("seletor '@'"), true},
      {"@ab", de("seletor '@ab'"), true},
      {"@a[tag=x", de("seletor '@a[tag=x'"), true},
      {"@a[tag=abcdefghijklmnopqrstuvwxyz1", de("seletor '@a[tag=abcdefghijklmnopqrstuvw'"), true},
      {"@é[tag=x]", de("seletor '@é'"), true},
      {"player.name.that.is.long", de("alvo 'player.name.that.is.'"), true},
      // A quoted name is one word of either game; the streamer's becomes @s.
      {"\"Steve\"", de("Steve")},
      {"\"Alex\"", eu("@s")},
      {"\"Steve Rocha\"", de("\"Steve Rocha\"")},
      {"\"Steve\" @a\"", de("alvo '\"Steve\" @a\"'"), true},
      {"", de("alvo ''"), true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alvo);
    if (c.recusa) {
      try {
        TR::seletor(c.alvo, "Alex");
        // Reached when nothing was thrown; without it a refusal row that translates would pass
        // unnoticed.
        ADD_FAILURE() << "não recusou";
      } catch (const TR::NaoTraduz& e) {
        EXPECT_EQ(e.what(), c.esperado.texto);
      }
    } else {
      // The whole record is compared, so a condition or flag that should not be there fails as
      // well as a wrong text.
      EXPECT_EQ(TR::seletor(c.alvo, "Alex"), c.esperado);
    }
  }
}

TEST(TradutorBedrock, AlvoSimplesENicksQueNaoServem) {
  // _alvo returns text alone, for places that cannot carry conditions. A target whose meaning
  // would be lost that way throws.
  EXPECT_EQ(TR::_alvo("@a[tag=x]", "Alex"), "@a[tag=x]");
  EXPECT_EQ(TR::_alvo("Alex", "Alex"), "@s");
  // Conditions are looked at before the marker.
  for (const char* c : {"@a[nbt=!{Health:0.0f}]", "@e[type=marker,nbt=!{Health:0.0f}]", "@s[nbt={Inventory:[{Slot:103b}]}]"})
    EXPECT_THROW(TR::_alvo(c, "Alex"), TR::NaoTraduz) << c;
  // A marker throws another type than a refused condition, so callers can tell a command to ignore
  // from one that cannot be translated.
  EXPECT_THROW(TR::_alvo("@e[type=marker]", "Alex"), TR::Ignorar);

  // Nicks that are no player's name, by the one rule every setter of the nick follows: none is the
  // streamer, and none becomes a word of the command.
  for (const char* nick : {"", "SEU_NICK_AQUI", "Al  ex", "Al\"ex", "Al ex\\", "@a", "@a[c=1]", "Al\nex", "Al,ex",
                           "Al ex]", "Álex", "Alexandre o grande da silva 12345"}) {
    // A refused nick becomes empty, meaning that no streamer is known. Two blanks in a row, a
    // quote, a comma, an accent or 33 characters are enough for that.
    EXPECT_EQ(TR::_nick_ok(nick), "") << nick;
    EXPECT_EQ(TR::_alvo("@a[name=Alex]", nick), "@a[name=Alex]") << nick;
    // Searching for an empty string always succeeds at position 0, so the empty nick is swapped
    // for a character that the line does not hold.
    EXPECT_EQ(TB::traduzir("give @p diamond", nick)[0].linha.find(nick[0] ? nick : "\x01"), std::string::npos) << nick;
  }
  // Java names and Bedrock gamertags (blanks between words) are the streamer's; a quoted name is
  // one word in either game.
  for (const char* nick : {"Al", "Al ex", "Alexandre_o_grande_1", "Ana Maria Silva"}) {
    EXPECT_EQ(TR::_nick_ok(nick), nick);
    // A name with a blank has to be quoted to stay one token, both as a target and as the value of
    // a name filter.
    const std::string palavra = std::string(nick).find(' ') == std::string::npos ? nick : "\"" + std::string(nick) + "\"";
    EXPECT_EQ(TR::_alvo(palavra, nick), "@s") << nick;
    EXPECT_EQ(TR::_alvo("@a[name=" + palavra + ",limit=1]", nick), "@s") << nick;
    // Run as someone else the nick stays the player's name, as one word.
    EXPECT_EQ(TR::_alvo(palavra, nick, false), palavra) << nick;
  }
  // Blanks at either end, the no-break space included, are trimmed before the nick is judged.
  EXPECT_EQ(TR::_nick_ok(" \u00a0Alex\t"), "Alex");
  // Another player's quoted gamertag passes as one word; a quote or a selector inside does not.
  EXPECT_EQ(TR::_alvo("\"Bob Rocha\"", "Alex"), "\"Bob Rocha\"");
  // The cases are a quote inside, an escaped closing quote, a selector, a line break, an empty
  // name and a lone quote. Each could otherwise end the word early or aim at other players.
  for (const char* alvo : {"\"Bob\" @a\"", "\"Bob\\\"", "\"@a\"", "\"Bob\nRocha\"", "\"\"", "\""})
    EXPECT_THROW(TR::_alvo(alvo, "Alex"), TR::NaoTraduz) << alvo;
}

// The kit's lines for a gamertag with blanks, given now and on respawn: the streamer's items,
// enchanted ones through the add-on, never refused as someone else's.
TEST(TradutorBedrock, KitDeUmGamertagComEspacos) {
  const char* nick = "Ana Silva";
  // The bracket is left open on purpose: each line below adds its own filters and closes it.
  const std::string eu = "@a[name=\"Ana Silva\",limit=1";
  const std::string encantada = "minecraft:diamond_sword{Enchantments:[{id:\"minecraft:sharpness\",lvl:2}]}";
  struct Caso {
    std::string java, tipo, trecho;
  };
  // An empty kind means that the row checks just the fragment of the line. Bread goes by a plain
  // give, while the enchanted sword and the lines with inventory conditions need an order to the
  // add-on.
  const Caso casos[] = {
      {"give \"Ana Silva\" minecraft:bread 8", "cmd", "give @s bread 8"},
      {"give \"Ana Silva\" " + encantada + " 1", "addon", "vantiro:item"},
      {"execute if entity " + eu + ",nbt=!{Health:0.0f}] unless entity " + eu +
           ",nbt={Inventory:[{id:\"minecraft:diamond_sword\"}]}] run give \"Ana Silva\" " + encantada + " 1",
       "addon", "vantiro:item"},
      {"execute if entity " + eu + ",nbt=!{Health:0.0f},tag=!qzv_kit_ok] unless entity " + eu +
           ",nbt={Inventory:[{Slot:103b}]}] run item replace entity \"Ana Silva\" armor.head with minecraft:iron_helmet",
       "addon", "vantiro:item"},
      {"execute if entity " + eu + ",nbt=!{Health:0.0f},tag=!qzv_kit_ok] run tag \"Ana Silva\" add qzv_kit_ok", "",
       "tag @s add qzv_kit_ok"},
      {"tag \"Ana Silva\" remove qzv_kit_ok", "cmd", "tag @s remove qzv_kit_ok"},
  };
  for (const auto& c : casos) {
    const auto p = TB::traduzir(c.java, nick)[0];
    if (!c.tipo.empty()) { EXPECT_EQ(p.tipo, c.tipo) << c.java << " -> " << TB::texto_passo(p); }
    EXPECT_NE(p.linha.find(c.trecho), std::string::npos) << c.java << " -> " << TB::texto_passo(p);
  }
  // Run as the streamer by the quoted name; a quote closed early is no name.
  EXPECT_EQ(TB::traduzir("execute as \"Ana Silva\" run say oi", nick)[0].linha, "execute as @s run say oi");
  // The backslash keeps the quote from closing, so this is one token with a quote and a selector
  // inside, and it is refused as a name.
  EXPECT_EQ(TB::traduzir("give \"Ana Silva\\\" @a\" diamond", nick)[0].tipo, "nao");
  // Letters glued to the closing quote make the token neither a quoted name nor a plain one.
  EXPECT_EQ(TB::traduzir("give \"Ana Silva\"x diamond", nick)[0].tipo, "nao");
  // The same nick from the kit's own lines, however the setting spells it: blanks around it, a
  // no-break space, a tab inside (no name: no player's word in the line), 32 letters.
  struct Nick {
    const char* nick;
    const char* bedrock;
  };
  // A nick that passes turns the line's target into @s. One that does not, through an inner tab or
  // a quote, leaves the general target @a[c=1], with no piece of the nick in the line. 32
  // characters are still a name.
  const Nick nicks[] = {{" Ana Silva\t", "tag @s remove qzv_kit_ok"},
                        {"Ana Silva\u00a0", "tag @s remove qzv_kit_ok"},
                        {"Ana\tSilva", "tag @a[c=1] remove qzv_kit_ok"},
                        {"Ana Maria Silva Souza Lima Costa", "tag @s remove qzv_kit_ok"},
                        {"Ana Silva\" @a", "tag @a[c=1] remove qzv_kit_ok"}};
  for (const auto& n : nicks) {
    // The same raw nick goes to the line's maker and to the translator. Both have to clean it by
    // the same rule, or the name in the line would not be recognised as the streamer.
    const auto p = TB::traduzir(programa::kits_logica::comando_liberar_kit(n.nick), n.nick)[0];
    EXPECT_EQ(p.linha, n.bedrock) << n.nick << " -> " << TB::texto_passo(p);
  }
}

// ---- text components

TEST(TradutorBedrock, TextoJson) {
  // Styles become § codes, colour before bold or italic. An object child starts with §r and
  // repeats what it inherits, so "bold":false leaves just §r; a plain string child gets the
  // inherited codes without the reset. An empty text writes no codes. Hex colours, "reset" and
  // underline have no code here. A translate key shows its fallback, or the key itself if that is
  // empty. Selectors, scores and bare numbers give nothing, and what does not parse as JSON is
  // shown as text.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"  Oi mundo ", "Oi mundo"},
      {R"("Oi")", "Oi"},
      {R"("a\qb")", R"(a\qb)"},
      {R"({"text":"Oi","color":"red","bold":true})", "§r§c§lOi"},
      {R"([{"text":"A","color":"gold"},{"text":"B"}])", "§r§6A§r§6B"},
      {R"([{"text":"A","bold":true},"B"])", "§r§lA§lB"},
      {R"({"text":"A","bold":true,"extra":[{"text":"B","bold":false}]})", "§r§lA§rB"},
      {R"({"text":"A","italic":true,"color":"aqua","extra":[{"text":"B"},"C"]})", "§r§b§oA§r§b§oB§b§oC"},
      {R"({"translate":"chave.x","fallback":"Olá"})", "Olá"},
      {R"({"translate":"chave.x","fallback":""})", "chave.x"},
      {R"({"translate":"chave.x"})", "chave.x"},
      {R"({"selector":"@p"})", ""},
      {R"({"score":{"name":"@s","objective":"x"}})", ""},
      {"5", ""},
      {"true", ""},
      {"null", ""},
      {R"({"text":""})", ""},
      {R"({"text":"Oi","color":"#ff0000"})", "Oi"},
      {R"({"text":"Oi","color":"reset","underlined":true})", "Oi"},
      {R"({"text":5})", "5"},
      {R"({"text":"","extra":[{"text":"B","color":"green"}]})", "§r§aB"},
      {R"([])", ""},
      {"\xEF\xBB\xBF\"Oi\"", "\xEF\xBB\xBF\"Oi\""},
  };
  for (const auto& [bruto, txt] : casos) EXPECT_EQ(TR::texto_json(bruto), txt) << bruto;
  // These parse as JSON but hold a field of the wrong type, so they are refused as badly written
  // instead of being shown as text.
  for (const char* ruim : {R"({"text":"a","extra":1})", R"({"text":"a","color":{"x":1}})"})
    EXPECT_THROW(TR::texto_json(ruim), TR::LinhaMalEscrita) << ruim;
  EXPECT_EQ(TR::rawtext("Diz \"oi\" à §6Ana"), R"({"rawtext":[{"text":"Diz \"oi\" à §6Ana"}]})");
  // The line break is written as an escape, which keeps the command on one line.
  EXPECT_EQ(TR::rawtext("a\nb"), R"({"rawtext":[{"text":"a\nb"}]})");
}

// ---- item, block and coordinate arguments

TEST(TradutorBedrock, LerItem) {
  using E = std::vector<std::pair<std::string, std::int64_t>>;
  struct Caso {
    std::string texto;
    std::string id;
    E encantos;
    std::string nome;
    // Tells whether anything but blanks followed the id, even data that could not be read.
    bool resto;
  };
  // Enchantments come from the NBT list or from the component, with or without "levels"; when both
  // are present the component's 4 replaces the NBT's 1. A repeated one keeps its last level. Names
  // are changed to Bedrock's, so binding_curse becomes binding, and sweeping_edge is left out. In
  // the last row the bracket never closes: no enchantment is read, yet the rest is still reported.
  const std::vector<Caso> casos = {
      {R"(minecraft:netherite_helmet{Enchantments:[{id:"minecraft:protection",lvl:4s}]})", "netherite_helmet",
       {{"protection", 4}}, "", true},
      {R"(diamond_sword[enchantments={levels:{"minecraft:sharpness":5}}])", "diamond_sword", {{"sharpness", 5}}, "", true},
      {R"(diamond_sword[enchantments={sharpness:5}])", "diamond_sword", {{"sharpness", 5}}, "", true},
      {R"(diamond_sword[enchantments={sharpness:5,sharpness:2,show_in_tooltip:false}])", "diamond_sword",
       {{"sharpness", 2}}, "", true},
      {R"(x{Enchantments:[{id:"binding_curse",lvl:1},{id:"sweeping_edge",lvl:3}]})", "x", {{"binding", 1}}, "", true},
      {R"(x{Enchantments:[{id:"sharpness",lvl:1}]}[enchantments={sharpness:4}])", "x", {{"sharpness", 4}}, "", true},
      {R"(diamond_sword{display:{Name:'{"text":"Espada","color":"gold"}'}})", "diamond_sword", {}, "§r§6Espada", true},
      {R"(diamond_sword[custom_name='{"text":"Espada","color":"gold"}'])", "diamond_sword", {}, "§r§6Espada", true},
      {"stone", "stone", {}, "", false},
      {"stone   ", "stone", {}, "", false},
      {"minecraft:stone\n{Name:'a\nb'}", "stone", {}, "a\nb", true},
      {R"(x[enchantments={sharpness:5])", "x", {}, "", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const TR::Item i = TR::ler_item(c.texto);
    EXPECT_EQ(i.id, c.id);
    EXPECT_EQ(i.encantos, c.encantos);
    EXPECT_EQ(i.nome, c.nome);
    EXPECT_EQ(i.tem_resto, c.resto);
  }
  // Upper case, an item tag and a blank text all fail as an id, with the same short reason.
  for (const char* recusado : {"DIAMOND", "#minecraft:logs", "", "  "}) {
    try {
      TR::ler_item(recusado);
      ADD_FAILURE() << recusado;
    } catch (const TR::NaoTraduz& e) {
      // Both sides are C strings, so EXPECT_EQ would compare their addresses instead of their
      // letters.
      EXPECT_STREQ(e.what(), "item");
    }
  }
}

TEST(TradutorBedrock, ComponenteBlocoRelativo) {
  // The value is cut where its braces balance, so the inner closing brace does not end it, and
  // blanks around "=" are allowed.
  EXPECT_EQ(TR::_componente("[enchantments = {a:{b:1}},x={}]", "enchantments"), "{a:{b:1}}");
  EXPECT_EQ(TR::_componente("[custom_name='x']", "enchantments"), "");
  // Three braces open and two close here, so there is no value to return.
  EXPECT_EQ(TR::_componente("[enchantments={a:{b:1}]", "enchantments"), "");

  // State and NBT are dropped along with the blanks and one "minecraft:"; another mod's prefix and
  // its capitals stay.
  EXPECT_EQ(TR::_bloco(" minecraft:oak_stairs[facing=north]{x:1} "), "oak_stairs");
  EXPECT_EQ(TR::_bloco("mod:Pedra{a:[1]}"), "mod:Pedra");
  EXPECT_EQ(TR::_bloco("minecraft:minecraft:stone"), "minecraft:stone");
  EXPECT_THROW(TR::_bloco("#minecraft:logs[x=1]"), TR::NaoTraduz);
  // Cut as the pattern [\[{].*$ cuts: "." stops at a line break, "$" matches before a final one.
  const std::vector<std::pair<std::string, std::string>> cortes = {
      {"stone[a=1]", "stone"}, {"a{x}[y", "a"},       {"a[b\nc", "a[b\nc"}, {"a[b\n", "a\n"},
      {"a[b\nc{d", "a[b\nc"}, {"a\n[b\n", "a\n\n"}, {"plain", "plain"},
  };
  // In "a[b\nc{d" the match fails at "[", because the break is not the last one, and succeeds at
  // "{", which leaves "a[b\nc". In "a\n[b\n" the cut stops before the final break, so both breaks
  // remain.
  for (const auto& [t, r] : cortes) EXPECT_EQ(TR::sem_dados(t), r) << t;

  using D = TR::Deslocamento;
  // The flag tells which number holds the offset: the integer for whole values, "2.0" and "1e3"
  // included, or the real one for fractions. A whole value too large for 64 bits stops at the
  // maximum. A word without "~", or with something that is no number after it, gives no value.
  const std::vector<std::pair<std::string, std::optional<D>>> casos = {
      {"~", D{}},
      {"~5", D{true, 5, 0.0}},
      {"~-1.5", D{false, 0, -1.5}},
      {"~2.0", D{true, 2, 0.0}},
      {"~1e3", D{true, 1000, 0.0}},
      {"~1e300", D{true, std::numeric_limits<std::int64_t>::max(), 0.0}},
      {"5", std::nullopt},
      {"^1", std::nullopt},
      {"~x", std::nullopt},
  };
  for (const auto& [v, d] : casos) EXPECT_EQ(TR::_relativo(v), d) << v;
  // These do read as numbers but are not finite, so they throw instead of returning an empty
  // result.
  for (const char* nao_finito : {"~inf", "~-infinity", "~nan"}) EXPECT_THROW(TR::_relativo(nao_finito), TR::LinhaMalEscrita);
}

TEST(TradutorBedrock, NumerosDasPalavras) {
  // Blanks around the number are trimmed, and a single underscore is allowed between digits.
  EXPECT_EQ(TR::inteiro(" 1_000 "), 1000);
  EXPECT_EQ(TR::inteiro("-7"), -7);
  EXPECT_EQ(TR::inteiro("\u0663"), 3);  // any script's decimal digits, as the game's own readers
  // Values beyond 64 bits stop at the nearest limit and do not wrap or fail.
  EXPECT_EQ(TR::inteiro("99999999999999999999"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(TR::inteiro("-99999999999999999999"), std::numeric_limits<std::int64_t>::min());
  for (const char* ruim : {"", "+", "1_", "_1", "1__0", "1.0", "0x10", "dois"})
    EXPECT_THROW(TR::inteiro(ruim), TR::LinhaMalEscrita) << ruim;
  // The cut is towards zero; rounding down would give -4.
  EXPECT_EQ(TR::real_truncado("-3.9"), -3);
  EXPECT_EQ(TR::real_truncado("-1e99"), std::numeric_limits<std::int64_t>::min());
  // Unlike inteiro, this reader returns no value for a bad word, so the caller decides what to do
  // with it.
  for (const char* ruim : {"inf", "nan", "~", "x"}) EXPECT_EQ(TR::real_truncado(ruim), std::nullopt) << ruim;
}

TEST(TradutorBedrock, TabelasDoVocabulario) {
  // Counts the rows that have a name, so a blank row in a table shows up as a lower total.
  const auto cheias = [](const auto& t) {
    std::size_t n = 0;
    for (const auto& l : t) {
      // The branch is picked at compile time: a row with a "first" is tested by that name, any
      // other row is taken as the name itself.
      if constexpr (requires { l.first; }) n += !l.first.empty();
      else n += !l.empty();
    }
    return n;
  };
  // The totals are exact, so adding or removing a vocabulary entry means changing its number here
  // too.
  EXPECT_EQ(cheias(TR::TRADUTORES), 36u);
  EXPECT_EQ(cheias(TR::IGNORAR_CMD), 20u);
  EXPECT_EQ(cheias(TR::NAO_CMD), 19u);
  EXPECT_EQ(cheias(TR::REGRAS_BEDROCK), 37u);
  EXPECT_EQ(cheias(TR::SONS), 23u);
  // No command is in two of the dispatch tables.
  for (const auto& [nome, _] : TR::TRADUTORES) {
    // A name found in two tables would make the result depend on which one is looked at first.
    EXPECT_FALSE(TR::contem(TR::IGNORAR_CMD, nome)) << nome;
    EXPECT_EQ(TR::linha_de(TR::NAO_CMD, nome), nullptr) << nome;
  }
}

}  // namespace
