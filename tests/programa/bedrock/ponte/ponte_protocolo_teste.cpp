// What the bridge reads and writes: reply tags and chat lines, event texts, the game's answers,
// targets, the Java answer texts, order lines and ids, home addresses and pairing codes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "programa/bedrock/ponte/ponte_protocolo.hpp"

namespace {

namespace pb = programa::bedrock;
using json = nlohmann::ordered_json;

// The game's tag list mixes a player's own tags with the add-on's replies, as
// vzo.<id>.<state>[.<extra>]. Colour codes around a tag are dropped from its name, and the
// trailing comma leaves no empty tag behind.
TEST(PonteProtocolo, TagsDaListaDoJogador) {
  const auto t = pb::ler_tags(
      "Ana tem 4 tags: §avzo.b0a10001.ok.v=0_3_0§r, vip, vzo.morte.evento.causa=lava,x=1, vzo.b2.erro,"
      " VZO.b3.ok, vzo.b4.ok.n=2,");
  // Of the six tags, vip has another form and VZO.b3.ok is in upper case, so four remain. The
  // assertion stops the test here because the indexes below would run past a shorter vector.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].resposta, (pb::RespostaAddon{"b0a10001", "ok", "v=0_3_0"}));
  EXPECT_EQ(t[0].nome, "vzo.b0a10001.ok.v=0_3_0");
  // The extra may hold commas; the one the game puts between tags is not part of it.
  EXPECT_EQ(t[1].resposta, (pb::RespostaAddon{"morte", "evento", "causa=lava,x=1"}));
  EXPECT_EQ(t[2].resposta, (pb::RespostaAddon{"b2", "erro", ""}));
  EXPECT_EQ(t[2].nome, "vzo.b2.erro");
  EXPECT_EQ(t[3].nome, "vzo.b4.ok.n=2");
  // The removal command takes the full name as read, extra included, and quotes it so that it
  // stays one argument.
  EXPECT_EQ(pb::comando_remover_tag(t[3].nome), "tag @s remove \"vzo.b4.ok.n=2\"");
  EXPECT_TRUE(pb::ler_tags("").empty());
}

TEST(PonteProtocolo, LinhasDoChatEEventos) {
  // In chat the marker is upper case and blanks part the fields. The extra is a single word, and
  // with two replies in one line the first is returned.
  EXPECT_EQ(pb::ler_linha_chat("§8VZO b1 ok v=0_3_0 e VZO b2 erro"), (pb::RespostaAddon{"b1", "ok", "v=0_3_0"}));
  // The marker may follow a sender's name, and a missing extra reads as an empty string.
  EXPECT_EQ(pb::ler_linha_chat("<Ana> VZO b9 erro"), (pb::RespostaAddon{"b9", "erro", ""}));
  EXPECT_FALSE(pb::ler_linha_chat("vzo b1 ok").has_value());

  // A non-empty body.message wins, then body.properties.Message, where a number is turned into its
  // digits. A body, properties or event of another shape gives an empty text instead of an
  // exception.
  const std::pair<json, std::string> eventos[] = {
      {json::parse(R"({"body":{"message":"oi"}})"), "oi"},
      {json::parse(R"({"body":{"message":"","properties":{"Message":"do outro campo"}}})"), "do outro campo"},
      {json::parse(R"({"body":{"properties":{"Message":42}}})"), "42"},
      {json::parse(R"({"body":"texto"})"), ""},
      {json::parse(R"({"body":{"properties":[1]}})"), ""},
      {json::parse(R"({"header":{}})"), ""},
      {json::parse(R"([1,2])"), ""},
  };
  for (const auto& [ev, texto] : eventos) EXPECT_EQ(pb::texto_do_evento(ev), texto) << ev.dump();
}

TEST(PonteProtocolo, RespostaDoJogoAUmComando) {
  struct Caso {
    json corpo;
    bool ok, sintaxe;
    std::string texto;
  };
  // Success needs the integer 0: a missing code or the string "0" is a failure. The wording is
  // looked at for a syntax error just on failure, so "Syntax error" with code 0 is still ok. The
  // match ignores case, accented letters included, and covers several languages.
  const Caso casos[] = {
      {{{"statusCode", 0}, {"statusMessage", "§aGave diamond"}}, true, false, "Gave diamond"},
      {{{"statusCode", 0}, {"statusMessage", "Syntax error"}}, true, false, "Syntax error"},
      {{{"statusCode", -2147483648LL}, {"statusMessage", "No targets matched selector"}}, false, false,
       "No targets matched selector"},
      {{{"statusCode", 1}, {"statusMessage", "§cUnknown command: foo"}}, false, true, "Unknown command: foo"},
      {{{"statusCode", 1}, {"statusMessage", "Argumento INVÁLIDO"}}, false, true, "Argumento INVÁLIDO"},
      {{{"statusCode", 1}, {"statusMessage", "isto não é um número"}}, false, true, "isto não é um número"},
      {{{"statusCode", 1}, {"statusMessage", "Comando desconocido"}}, false, true, "Comando desconocido"},
      {{{"statusCode", 1}}, false, false, ""},
      {{{"statusMessage", "ok"}}, false, false, "ok"},
      {{{"statusCode", "0"}}, false, false, ""},
  };
  for (const auto& c : casos) {
    const auto l = pb::resposta_bedrock(c.corpo);
    EXPECT_EQ(l.ok, c.ok) << c.corpo.dump();
    EXPECT_EQ(l.sintaxe, c.sintaxe) << c.corpo.dump();
    EXPECT_EQ(l.texto, c.texto) << c.corpo.dump();
  }
}

TEST(PonteProtocolo, AlvoDoQuerytarget) {
  // The details field is a string that itself holds JSON, so a well-formed answer can still carry
  // unreadable details.
  const auto corpo = [](const std::string& detalhes) { return json{{"statusCode", 0}, {"details", detalhes}}; };
  EXPECT_EQ(pb::dimensao_de(corpo(R"([{"dimension":0}])")), "overworld");
  EXPECT_EQ(pb::dimensao_de(corpo(R"([{"dimension":1}])")), "nether");
  EXPECT_EQ(pb::dimensao_de(corpo(R"([{"dimension":2}])")), "the_end");
  // A number outside 0 to 2 passes as its digits, and a string passes unchanged.
  EXPECT_EQ(pb::dimensao_de(corpo(R"([{"dimension":7}])")), "7");
  EXPECT_EQ(pb::dimensao_de(corpo(R"([{"dimension":"x"}])")), "x");
  // Broken JSON, deep nesting, an empty list and a null or list-valued dimension all end as an
  // empty string, with no exception to the caller.
  for (const char* ruim : {R"([{"dimension":[0]}])", R"([{"dimension":null}])", "[]", "[1]", "{", "", R"([{}])",
                           R"([[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]])"})
    EXPECT_EQ(pb::dimensao_de(corpo(ruim)), "") << ruim;
  EXPECT_EQ(pb::dimensao_de(json{{"statusCode", 0}}), "");

  const auto p = pb::posicao_de(corpo(R"([{"position":{"x":10.5,"y":64,"z":-3.25}}])"));
  ASSERT_TRUE(p.has_value());
  // The answer is worded as Java words it: each coordinate is a double with at least one decimal
  // and a "d", so 64 becomes 64.0d.
  EXPECT_EQ(pb::resposta_posicao("Ana", *p), "Ana has the following entity data: [10.5d, 64.0d, -3.25d]");
  // A position needs x, y and z as numbers. The string "2" is not converted, and a list of three
  // is refused.
  for (const char* ruim : {R"([{"position":{"x":1,"y":2}}])", R"([{"position":{"x":1,"y":"2","z":3}}])",
                           R"([{"position":[1,2,3]}])", "[]", "nada"})
    EXPECT_FALSE(pb::posicao_de(corpo(ruim)).has_value()) << ruim;
  // Health is known here only as alive or dead, written as 20.0f or 0.0f. An empty name is
  // replaced by "Jogador".
  EXPECT_EQ(pb::resposta_vida("", true), "Jogador has the following entity data: 20.0f");
  EXPECT_EQ(pb::resposta_vida("Ana", false), "Ana has the following entity data: 0.0f");
}

TEST(PonteProtocolo, ParesEVersao) {
  // A repeated key keeps its first place and takes its last value, so blocos stays in front with
  // 4. A word without "=" is dropped, and the split is at the first "=", which leaves "a=b" whole.
  EXPECT_EQ(pb::ler_pares("blocos=3,ms=12,sem,blocos=4,x=a=b"),
            (std::vector<std::pair<std::string, std::string>>{{"blocos", "4"}, {"ms", "12"}, {"x", "a=b"}}));
  EXPECT_EQ(pb::valor_do_par("causa=lava,x=1", "causa"), "lava");
  EXPECT_EQ(pb::valor_do_par("x=1", "causa"), "");
  // The version travels with underscores, which become dots here; without a v key the result is
  // empty.
  EXPECT_EQ(pb::versao_do_ping("v=0_3_0"), "0.3.0");
  EXPECT_EQ(pb::versao_do_ping("v="), "");
  EXPECT_EQ(pb::versao_do_ping("s=3"), "");
}

TEST(PonteProtocolo, LinhaDeOrdemEJaula) {
  EXPECT_EQ(pb::linha_ordem("parar", "b0010002", json::object()), R"(scriptevent vantiro:parar {"i":"b0010002"})");
  json dados = json::object();
  dados["q"] = "Alguém";
  // This key is added after "q", yet it comes first in the line and its value takes the place of
  // the id "b1".
  dados["i"] = "meu";
  dados["o"] = json::array({0, 1, 0});
  EXPECT_EQ(pb::linha_ordem("jaula", "b1", dados), "scriptevent vantiro:jaula {\"i\":\"meu\",\"q\":\"Alguém\",\"o\":[0,1,0]}");
  // Quotes and line breaks inside a value are escaped, so the order stays on one line.
  EXPECT_EQ(pb::linha_ordem("cmd", "b1", json{{"c", "say \"a\"\n"}}), R"(scriptevent vantiro:cmd {"i":"b1","c":"say \"a\"\n"})");

  // Halves round to the even neighbour: 2.5 gives 2 while 3.5 gives 4.
  const std::pair<double, long long> segundos[] = {{29.6, 30}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {10, 10}};
  for (const auto& [s, n] : segundos) EXPECT_EQ(pb::chaves_jaula(s, "", "")["s"], n) << s;
  const json k = pb::chaves_jaula(5, std::string(30, 'x'), "Rosa");
  EXPECT_EQ(k.dump(), "{\"s\":5,\"q\":\"" + std::string(24, 'x') + "\",\"p\":\"Rosa\"}");
  // The limit of 24 counts letters, not bytes. Each of these letters takes two bytes in UTF-8, so
  // a cut at 24 bytes would keep just 12 of them.
  EXPECT_EQ(pb::chaves_jaula(5, "ÁéíóúÁéíóúÁéíóúÁéíóúÁéíóúÁé", "")["q"], "ÁéíóúÁéíóúÁéíóúÁéíóúÁéíó");
  // NaN has no whole number to round to, so it is refused by exception.
  EXPECT_THROW(pb::chaves_jaula(std::nan(""), "", ""), std::domain_error);
}

TEST(PonteProtocolo, IdsComLarguraFixa) {
  EXPECT_EQ(pb::formatar_id(0, 1), "b0000001");
  // Three hex digits for the first number and four for the second: 1295 is 50f and 46655 is b63f.
  EXPECT_EQ(pb::formatar_id(1295, 46655), "b50fb63f");
  // Unpadded, these two would both read "b123".
  EXPECT_NE(pb::formatar_id(0x12, 0x3), pb::formatar_id(0x1, 0x23));
}

TEST(PonteProtocolo, EnderecosDeCasaComoOPythonDecide) {
  std::ifstream f(std::string(VANTIRO_TESTES_FIXTURES) + "/bedrock/ip_de_casa.tsv");
  ASSERT_TRUE(f) << "rode tests/fixtures/bedrock/gerar.py";
  std::string linha;
  int n = 0;
  while (std::getline(f, linha)) {
    // The split is at the last tab, so the address column may itself hold tabs. The verdict after
    // it is 1 for a home address.
    const auto tab = linha.rfind('\t');
    ASSERT_NE(tab, std::string::npos) << linha;
    EXPECT_EQ(pb::ip_de_casa(linha.substr(0, tab)), linha.substr(tab + 1) == "1") << "'" << linha.substr(0, tab) << "'";
    ++n;
  }
  // An empty fixture would skip the loop and pass without checking anything.
  EXPECT_GT(n, 0);
}

TEST(PonteProtocolo, CodigoDoCaminho) {
  // The query is cut, slashes at both ends are stripped and letters are lowered. An inner slash or
  // a fifth letter stays, because judging the code is left to codigo_valido.
  const std::pair<const char*, const char*> casos[] = {
      {"/ABCD?x=1", "abcd"}, {"/abcd/", "abcd"}, {"//abcd//", "abcd"}, {"/", ""}, {"", ""},
      {"/abcd/x", "abcd/x"}, {"/abcde", "abcde"}, {"/?abcd", ""},
  };
  for (const auto& [c, codigo] : casos) EXPECT_EQ(pb::codigo_do_caminho(c), codigo) << c;
  for (const char* bom : {"abcd", "a1b2c3d4e5f6", "0000"}) EXPECT_TRUE(pb::codigo_valido(bom)) << bom;
  // Lengths 4 and 12 pass above, 3 and 13 fail here. Upper case is refused too, so a path must go
  // through codigo_do_caminho first.
  for (const char* ruim : {"abc", "abcdefghijklm", "ABCD", "ab-d", "", "abcé"}) EXPECT_FALSE(pb::codigo_valido(ruim)) << ruim;
}

}  // namespace
