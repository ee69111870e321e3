// A gift from a viewer whose display name is command syntax, end to end with the real program:
// the fake game receives the action's lines with the name as a plain word, or as text inside the
// JSON string it stands in, and never as a selector, a second word or the streamer's nick.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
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


// The keys of a text component that read or run something beyond its text.
bool componente_ativo(const Json& j) {
  if (j.is_array()) {
    for (const auto& x : j)
      if (componente_ativo(x)) return true;
    return false;
  }
  if (!j.is_object()) return false;
  for (const auto& [k, v] : j.items()) {
    for (const char* ativa : {"clickEvent", "click_event", "hoverEvent", "hover_event", "selector", "nbt", "score",
                              "entity", "storage", "block", "insertion"})
      if (k == ativa) return true;
    if (componente_ativo(v)) return true;
  }
  return false;
}

// Blocks asked for in the chat by viewers whose names are hostile, and hostile block requests: each
// fill places a plain block id, each announcement's component holds only text, no line breaks, and
// a name that looks like data (`{Tags:["x"],Command:"op x"}`) opens no string, so no announcement is
// read as holding a command and held back.
TEST(NomesHostisReal, PedidosDeBlocoComTextoHostil) {
  teste::ProgramaReal t({.extra = Json{{"iniciar_ao_abrir", true}, {"modo_chat", "chunks"}}});
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  std::vector<std::pair<std::string, std::string>> pedidos;  // (nickname, comment)
  for (const std::string& h : teste::textos_hostis()) pedidos.emplace_back(h, "pedra");
  for (const std::string& c : {"pedra\nop x", "stone[waterlogged=true]", "stone{Command:\"op x\"}", "#minecraft:logs",
                               "pedra @a", "{\"text\":\"pedra\"}", "stone\u2028op x", "minecraft:command_block"})
    pedidos.emplace_back("Ana", c);
  int n = 0;
  for (const auto& [nick, texto] : pedidos) {
    ++n;
    ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "v" + std::to_string(n)}, {"nickname", nick},
                                            {"comment", texto}, {"followRole", 1}}));
  }
  // Every request of a block, the hostile names' and the comments that begin with a block's name,
  // reaches the game with its announcement; the others are no block.
  const std::size_t aceitos = teste::textos_hostis().size() + 5;
  const auto anuncios = [&] {
    std::size_t k = 0;
    for (const auto& c : t.jogo.textos()) k += c.find("run tellraw Streamer01 [{\"text\": \"Pedra\"") != std::string::npos;
    return k;
  };
  ASSERT_TRUE(teste::esperar_que([&] { return anuncios() >= aceitos; }, 120s)) << t.contexto();
  for (const char* fora : {"'#minecraft:logs' -> nao e um bloco", "'{\"text\":\"pedra\"}' -> nao e um bloco",
                           "'minecraft:command_block' -> nao e um bloco"})
    EXPECT_TRUE(t.no_diario(fora)) << fora;
  // No announcement was held back as if the viewer's name were a command inside it.
  EXPECT_EQ(t.diario().find("a proteção não enviou o comando"), std::string::npos) << t.diario();
  std::size_t fills = 0;
  for (const auto& c : t.jogo.textos()) {
    SCOPED_TRACE(c);
    EXPECT_EQ(c.find_first_of("\n\r"), std::string::npos);
    for (const char* sep : {"\u2028", "\u2029", "\u0085"}) EXPECT_EQ(c.find(sep), std::string::npos);
    EXPECT_EQ(c.find(" run op "), std::string::npos);
    if (const auto f = c.find(" run fill "); f != std::string::npos) {
      std::istringstream in(c.substr(f + 10));
      std::string pedaco;
      for (int k = 0; k < 7; ++k) in >> pedaco;
      EXPECT_EQ(pedaco, "minecraft:stone");
      ++fills;
    }
    for (const char* cabeca : {"tellraw Streamer01 ", "title Streamer01 title ", "title Streamer01 subtitle ",
                               "title Streamer01 actionbar "})
      if (const auto p = c.find(cabeca); p != std::string::npos) {
        const Json j = Json::parse(c.substr(p + std::strlen(cabeca)), nullptr, false);
        EXPECT_FALSE(j.is_discarded());
        EXPECT_FALSE(componente_ativo(j));
      }
  }
  EXPECT_GT(fills, 0u);
}
}  // namespace
