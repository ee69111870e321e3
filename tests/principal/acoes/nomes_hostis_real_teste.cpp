// A gift from a viewer whose display name is command syntax, end to end with the real program:
// the fake game receives the action's lines with the name as a plain word, or as text inside the
// JSON string it stands in, and never as a selector, a second word or the streamer's nick.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "tests/principal/apoio/textos_hostis.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

TEST(NomesHostisReal, PresenteDeUmNomeQueEhComandoChegaComoNome) {
  teste::ProgramaReal t({.acoes = "[Rosa]\n"
                                  "kill {nickname}\n"
                                  "say obrigado {nickname}\n"
                                  "tellraw @a {\"text\":\"{nickname}\",\"color\":\"gold\"}\n"
                                  "say fim da rosa {id}\n",
                         .jogo_padrao = pares::ModJogo::ok("1")});
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  struct Caso {
    std::string nome, kill, say, texto;
  };
  // The review's name (cut to 24 where it stays text, like every display name; reduced first where
  // it is a word), and a short one that keeps its placeholder whole.
  const Caso casos[] = {
      {"@e[type=!player] {jogador}", "kill etypeplayer_jogador", "say obrigado etypeplayer jogador",
       "@e[type=!player] {jogado"},
      {"@a {jogador}", "kill a_jogador", "say obrigado a jogador", "@a {jogador}"},
  };
  int msg = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::size_t antes = t.jogo.textos().size();
    ++msg;
    ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "hostil" + std::to_string(msg)}, {"nickname", c.nome},
                                            {"giftName", "Rosa"}, {"repeatCount", 1}, {"giftType", 1},
                                            {"repeatEnd", true}, {"diamondCount", 1}, {"msgId", msg}}));
    const auto fim = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> cs;  // the game's commands; the action's own are checked whole below
    auto acabou = [&] {
      cs = t.jogo.textos();
      for (std::size_t i = antes; i < cs.size(); ++i)
        if (cs[i].rfind("say fim da rosa", 0) == 0) return true;
      return false;
    };
    while (!acabou() && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(acabou()) << t.contexto();

    bool kill = false, say = false, tellraw = false;
    for (std::size_t i = antes; i < cs.size(); ++i) {
      const std::string& cmd = cs[i];
      SCOPED_TRACE(cmd);
      if (cmd.rfind("kill ", 0) == 0) {
        EXPECT_EQ(cmd, c.kill);
        kill = true;
      }
      if (cmd.rfind("say obrigado", 0) == 0) {
        EXPECT_EQ(cmd, c.say);
        say = true;
      }
      if (cmd.rfind("tellraw @a {", 0) == 0) {
        EXPECT_EQ(Json::parse(cmd.substr(11)), (Json{{"text", c.texto}, {"color", "gold"}}));
        tellraw = true;
      }
    }
    EXPECT_TRUE(kill && say && tellraw) << t.contexto();
  }
}


// Text a viewer chose, hostile in every way a command reads syntax, in every placeholder the
// actions file offers for it (display name, handle, gift name) and in every place of a line it can
// stand: a bare word, a chat message, a JSON string, a JSON text inside an SNBT string, a name or a
// sign's line the game may read as a text component. Each line the game receives keeps the shape
// the streamer wrote: one word stays one word, a string stays one string, a component stays the
// same component, and nothing opens an object, a list, a selector or a second line.
TEST(NomesHostisReal, TextoDoEspectadorNuncaViraSintaxe) {
  teste::ProgramaReal t({.acoes = "[moedas 7]\n"
                                  "say n={nickname} u={username} p={presente}\n"
                                  "tellraw @a {\"text\":\"{nickname}|{username}|{presente}\"}\n"
                                  "summon zombie ~ ~ ~ {CustomName:'{\"text\":\"{nickname}\"}'}\n"
                                  "summon husk ~ ~ ~ {CustomName:\"{nickname}\"}\n"
                                  "setblock ~ ~ ~ oak_sign{front_text:{messages:['{nickname}','{presente}','\"\"','\"\"']}}\n"
                                  "kill {nickname}\n"
                                  "give {username} stone 1\n"
                                  "say fim da rosa {id}\n",
                         .jogo_padrao = pares::ModJogo::ok("1")});
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  const std::vector<std::string> hostis = teste::textos_hostis();
  const std::regex palavra("[A-Za-z0-9_.\\-]+");
  const std::regex sem_quebra("[^\\n\\r]*");
  int msg = 0;
  for (const std::string& h : hostis) {
    SCOPED_TRACE(h);
    const std::size_t antes = t.jogo.textos().size();
    ++msg;
    ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", h + std::to_string(msg)}, {"nickname", h}, {"giftName", h.empty() ? "Rosa" : h}, {"repeatCount", 1},
                                            {"giftType", 1}, {"repeatEnd", true}, {"diamondCount", 7},
                                            {"msgId", 100 + msg}}));
    std::vector<std::string> cs;
    ASSERT_TRUE(teste::esperar_que(
        [&] {
          cs = t.jogo.textos();
          for (std::size_t i = antes; i < cs.size(); ++i)
            if (cs[i].rfind("say fim da rosa", 0) == 0) return true;
          return false;
        },
        60s))
        << t.contexto();
    std::set<std::string> vistos;
    for (std::size_t i = antes; i < cs.size(); ++i) {
      const std::string& c = cs[i];
      SCOPED_TRACE(c);
      EXPECT_TRUE(std::regex_match(c, sem_quebra));
      for (const char* sep : {"\u2028", "\u2029", "\u0085"}) EXPECT_EQ(c.find(sep), std::string::npos);
      auto entre = [&](const std::string& ini, const std::string& fim) {
        if (c.rfind(ini, 0) != 0 || c.size() < ini.size() + fim.size() || !c.ends_with(fim)) return std::optional<std::string>();
        return std::optional(c.substr(ini.size(), c.size() - ini.size() - fim.size()));
      };
      // The same after the protection's own guard in front of the line.
      auto entre_depois = [&](const std::string& ini, const std::string& fim) {
        const auto p = c.find(ini);
        if (p == std::string::npos || !c.ends_with(fim) || c.size() < p + ini.size() + fim.size())
          return std::optional<std::string>();
        return std::optional(c.substr(p + ini.size(), c.size() - p - ini.size() - fim.size()));
      };
      if (auto m = entre("kill ", "")) {
        vistos.insert("kill");
        EXPECT_TRUE(std::regex_match(*m, palavra));
      } else if (auto g = entre("give ", " stone 1")) {
        vistos.insert("give");
        EXPECT_TRUE(std::regex_match(*g, palavra));
      } else if (c.rfind("say n=", 0) == 0) {
        vistos.insert("say");
        EXPECT_EQ(c.find('@'), std::string::npos);
      } else if (auto j = entre("tellraw @a ", "")) {
        vistos.insert("tellraw");
        const Json v = Json::parse(*j, nullptr, false);
        ASSERT_TRUE(v.is_object() && v.size() == 1 && v["text"].is_string());
      } else if (auto z = entre("summon zombie ~ ~ ~ {CustomName:'", "'}")) {
        vistos.insert("zombie");
        EXPECT_EQ(z->find('\''), std::string::npos);
        const Json v = Json::parse(*z, nullptr, false);
        ASSERT_TRUE(v.is_object() && v.size() == 1 && v["text"].is_string());
      } else if (auto n = entre("summon husk ~ ~ ~ {CustomName:\"", "\"}")) {
        vistos.insert("husk");
        EXPECT_EQ(n->find_first_of("\"\\"), std::string::npos);
        // A name the game may read as a text component never opens one.
        EXPECT_TRUE(n->empty() || ((*n)[0] != '{' && (*n)[0] != '[' && (*n)[0] != ' ')) << *n;
      } else if (auto p = entre_depois("run setblock ~ ~ ~ oak_sign{front_text:{messages:['", "','\"\"','\"\"']}}")) {
        vistos.insert("placa");
        const auto meio = p->find("','");
        ASSERT_NE(meio, std::string::npos);
        EXPECT_EQ(p->find("','", meio + 1), std::string::npos);
        for (const std::string& linha : {p->substr(0, meio), p->substr(meio + 3)}) {
          EXPECT_EQ(linha.find_first_of("'\\"), std::string::npos) << linha;
          EXPECT_TRUE(linha.empty() || (linha[0] != '{' && linha[0] != '[' && linha[0] != ' ')) << linha;
        }
      }
    }
    std::string recebidos;
    for (std::size_t i = antes; i < cs.size(); ++i) recebidos += cs[i] + "\n";
    EXPECT_EQ(vistos.size(), 7u) << recebidos;
  }
}

}  // namespace
