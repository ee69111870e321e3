#include <gtest/gtest.h>

#include "comandos_apoio.hpp"
#include "programa/modos/comandos/assistente_acoes.hpp"

namespace {

namespace AA = programa::assistente_acoes;
namespace CL = programa::comandos_logica;
using nucleo::json;
using comandos_teste::itens;
using comandos_teste::mobs;

class Assistente : public comandos_teste::Base {
 protected:
  json montar(std::string_view texto, bool avisar = true) {
    CL::FonteSemente rng(7);
    return AA::montar(texto, avisar, &itens(), &mobs(), &rng);
  }
  static std::vector<std::string> nomes(const json& r) {
    std::vector<std::string> v;
    for (const auto& p : r["passos"]) v.push_back(p["nome"].get<std::string>());
    return v;
  }
};

TEST_F(Assistente, ExemploDoEditor) {
  const json r = montar("mensagem: Boa sorte!, 3 bombas");
  ASSERT_EQ(r["passos"].size(), 3u);
  EXPECT_EQ(nomes(r), (std::vector<std::string>{"Mensagem no chat", "Mensagem no chat", "3 TNT"}));
  EXPECT_EQ(r["passos"][0]["linhas"][0],
            "tellraw @a [{\"text\":\"\",\"color\":\"yellow\"},{\"text\":\"{nickname}\",\"bold\":true,\"color\":\"gold\"},"
            "{\"text\": \" mandou: Mensagem no chat, 3 TNT!\", \"color\": \"yellow\"}]");
  EXPECT_EQ(r["passos"][1]["linhas"][0],
            "tellraw @a [{\"text\":\"\",\"color\":\"yellow\"},{\"text\":\"{nickname}\",\"bold\":true,\"color\":\"gold\"},"
            "{\"text\": \" Boa sorte!\", \"color\": \"yellow\"}]");
  EXPECT_EQ(r["passos"][2]["linhas"], json::array({"summon minecraft:tnt ~-1 ~12 ~-1 {Fuse:80}",
                                                   "summon minecraft:tnt ~1 ~12 ~-1 {Fuse:80}",
                                                   "summon minecraft:tnt ~-1 ~12 ~1 {Fuse:80}"}));
  EXPECT_EQ(r["nao_entendi"], json::array());
  EXPECT_EQ(r["linhas"].size(), 5u);
  EXPECT_EQ(r["linhas"][0], r["passos"][0]["linhas"][0]);
  // Members in this order: the route adds `ok` after them.
  std::vector<std::string> chaves;
  for (auto& [k, v] : r.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"passos", "nao_entendi", "linhas"}));
}

TEST_F(Assistente, TntContagensEQuadrado) {
  struct Caso {
    const char* texto;
    const char* nome;
  };
  for (const Caso& c : {Caso{"tnt", "1 TNT"}, Caso{"0 tnt", "1 TNT"}, Caso{"cinco dinamites", "5 TNT"},
                        Caso{"Dez Bombas do céu", "10 TNT"}, Caso{"  20 tnts acesas ", "20 TNT"}}) {
    const json r = montar(c.texto, false);
    ASSERT_EQ(r["passos"].size(), 1u) << c.texto;
    EXPECT_EQ(r["passos"][0]["nome"], c.nome) << c.texto;
  }
  EXPECT_EQ(montar("tnt", false)["linhas"], json::array({"summon minecraft:tnt ~0 ~12 ~0 {Fuse:80}"}));

  // 999999 is limited to 100000, on a square of side 317 filled row by row.
  const auto linhas = AA::_tnt(100000);
  ASSERT_EQ(linhas.size(), 100000u);
  EXPECT_EQ(linhas.front(), "summon minecraft:tnt ~-316 ~12 ~-316 {Fuse:80}");
  EXPECT_EQ(linhas[316], "summon minecraft:tnt ~316 ~12 ~-316 {Fuse:80}");
  EXPECT_EQ(linhas.back(), "summon minecraft:tnt ~" + std::to_string(2 * (144) - 316) + " ~12 ~314 {Fuse:80}");
  const json grande = montar("999999 bombas", false);
  EXPECT_EQ(grande["passos"][0]["nome"], "100000 TNT");

  // Seven digits are no TNT count; "vinte e cinco tnt" splits at "e".
  const json sete = montar("1234567 tnt", false);
  for (const auto& p : sete["passos"])
    for (const auto& l : p["linhas"]) EXPECT_FALSE(l.get<std::string>().starts_with("summon minecraft:tnt")) << l;
  const json vinte = montar("vinte e cinco tnt", false);
  EXPECT_EQ(vinte["nao_entendi"], json::array({"vinte"}));
  EXPECT_EQ(nomes(vinte), (std::vector<std::string>{"5 TNT"}));
}

TEST_F(Assistente, TntDaFraseInteiraTemTeto) {
  // The phone may ask too: the sentence's TNT stays within MAX_TNT in total.
  const json r = montar("99999 tnt, 5 tnt, 3 tnt", false);
  EXPECT_EQ(nomes(r), (std::vector<std::string>{"99999 TNT", "1 TNT"}));
  EXPECT_EQ(r["nao_entendi"], json::array({"3 tnt"}));
  EXPECT_EQ(r["linhas"].size(), 100000u);
}

TEST_F(Assistente, MensagensESeparadores) {
  const json r = montar("mensagem: oi, tudo bem", false);
  EXPECT_NE(r["passos"][0]["linhas"][0].get<std::string>().find("{\"text\": \" oi\""), std::string::npos);
  EXPECT_EQ(r["nao_entendi"], json::array({"tudo bem"}));

  const json ola = montar("MSG - Olá \"amigo\" {jogador}", false);
  const std::string linha = ola["passos"][0]["linhas"][0];
  EXPECT_NE(linha.find("{\"text\": \" Olá \\\"amigo\\\" {jogador}\", \"color\": \"yellow\"}]"), std::string::npos) << linha;
  // The message line is JSON after the command's name.
  const json lido = nucleo::ler_json(linha.substr(std::string("tellraw @a ").size()));
  EXPECT_EQ(lido[2]["text"], " Olá \"amigo\" {jogador}");

  EXPECT_EQ(nomes(montar("texto: 5 tnt", false)), (std::vector<std::string>{"Mensagem no chat"}));
  const json longa = montar("say: " + std::string(300, 'x'), false);
  const json parte = nucleo::ler_json(longa["passos"][0]["linhas"][0].get<std::string>().substr(11));
  EXPECT_EQ(parte[2]["text"], " " + std::string(200, 'x'));

  // Separator words are whole words only, in any case, with their blanks.
  EXPECT_EQ(AA::_partes("Tnt E 2 tnt; 3 tnt & 4 tnt + chuva\nsol depois chuva y luego sol and then dia"),
            (std::vector<std::string>{"Tnt", "2 tnt", "3 tnt", "4 tnt", "chuva", "sol", "chuva", "sol", "dia"}));
  EXPECT_EQ(AA::_partes("pedra e ferro"), (std::vector<std::string>{"pedra", "ferro"}));
  EXPECT_EQ(AA::_partes("peixe"), (std::vector<std::string>{"peixe"}));
  EXPECT_EQ(AA::_partes("café e pão"), (std::vector<std::string>{"café", "pão"}));

  for (const char* vazio : {"", "   ", " , ; e and \n"}) {
    const json v = montar(vazio);
    EXPECT_EQ(v, json({{"passos", json::array()}, {"nao_entendi", json::array()}, {"linhas", json::array()}})) << vazio;
  }
}

TEST_F(Assistente, TrintaPartesEInterprete) {
  std::string frase;
  for (int i = 1; i <= 31; ++i) frase += (i > 1 ? ", " : "") + std::to_string(i) + " tnt";
  const json r = montar(frase, false);
  EXPECT_EQ(r["passos"].size(), 30u);
  EXPECT_EQ(r["passos"][29]["nome"], "30 TNT");

  // The real interpreter: a request becomes lines with the placeholders; a forbidden mob is listed as typed.
  const json pedidos = montar("5 zumbis, 64 diamantes, warden", false);
  ASSERT_EQ(pedidos["passos"].size(), 2u);
  for (const auto& p : pedidos["passos"])
    for (const auto& l : p["linhas"]) {
      const std::string s = l;
      EXPECT_EQ(s.find("JOGADORX"), std::string::npos) << s;
      EXPECT_EQ(s.find("NICKX"), std::string::npos) << s;
    }
  EXPECT_NE(pedidos["passos"][1]["linhas"][0].get<std::string>().find("{jogador}"), std::string::npos);
  EXPECT_EQ(pedidos["nao_entendi"], json::array({"warden"}));
  EXPECT_EQ(AA::_trocar({"execute as JOGADORX run say NICKX"}),
            std::vector<std::string>{"execute as {jogador} run say {nickname}"});
}

}  // namespace
