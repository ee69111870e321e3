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
      // say, tellraw, husk, kill and give, as in every table of hostile text.
      if (teste::conferir_linha_hostil(c, vistos)) continue;
      SCOPED_TRACE(c);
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
      if (auto z = entre("summon zombie ~ ~ ~ {CustomName:'", "'}")) {
        vistos.insert("zombie");
        EXPECT_EQ(z->find('\''), std::string::npos);
        const Json v = Json::parse(*z, nullptr, false);
        ASSERT_TRUE(v.is_object() && v.size() == 1 && v["text"].is_string());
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


// Blocks asked for in the chat by viewers whose names are hostile, and hostile block requests: each
// fill places a plain block id, each announcement's component holds only text, no line breaks, and
// a name that looks like data (`{Tags:["x"],Command:"op x"}`) opens no string, so no announcement is
// read as holding a command and held back.
TEST(NomesHostisReal, PedidosDeBlocoComTextoHostil) {
  teste::ProgramaReal t({.extra = Json{{"iniciar_ao_abrir", true}, {"modo_chat", "chunks"}}});
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.contexto();
  std::vector<std::pair<std::string, std::string>> pedidos;  // (nickname, comment)
  for (const std::string& h : teste::textos_hostis()) pedidos.emplace_back(h, "pedra");
  for (const char* c : {"pedra\nop x", "stone[waterlogged=true]", "stone{Command:\"op x\"}", "#minecraft:logs",
                        "pedra @a", "{\"text\":\"pedra\"}", "stone\u2028op x", "minecraft:command_block"})
    pedidos.emplace_back("Ana", c);
  // Text that would start a line of its own in the diary or the console, colour or clear the
  // terminal, or turn the program's words after it around.
  const std::string linha_falsa = "12:00:00.000 !! AVISO      forjado";
  const std::vector<std::string> de_terminal = {
      "x\u2028" + linha_falsa, "x\u2029" + linha_falsa, "x\u0085" + linha_falsa, "x\r" + linha_falsa,
      "x\n" + linha_falsa, "\x1b[2J\x1b[31mvermelho\x1b[0m", "x\x1b]0;titulo\x07y", "a\x07\x08\x0b\x0c\x1c\x7f b",
      "x\xc2\x9b" "2Jy", "x\u202e odnum", "x\u2066y\u2069"};
  for (const std::string& c : de_terminal) {
    pedidos.emplace_back(c, "pedra");
    pedidos.emplace_back("Bia", c);
  }
  int n = 0;
  for (const auto& [nick, texto] : pedidos) {
    ++n;
    ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "v" + std::to_string(n)}, {"nickname", nick},
                                            {"comment", texto}, {"followRole", 1}}));
  }
  // Viewers who do not follow: the console tells each of them once, with the comment as written.
  for (const char* c : {"pedra\u202e odnum", "pedra\u2028" "12:00"})
    ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", "ns" + std::to_string(++n)}, {"nickname", "Duda"},
                                            {"comment", c}, {"followRole", 0}}));
  for (const char* visto : {"Duda: 'pedra\\u202e odnum'", "Duda: 'pedra\\u2028" "12:00'"})
    EXPECT_TRUE(t.p->esperar_saida(visto, 60s)) << visto << t.contexto();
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
    teste::conferir_anuncio(c, "Streamer01");
  }
  EXPECT_GT(fills, 0u);
  // The diary and the console: each entry on a line of its own (a viewer's break only as the
  // entry's indented continuation), no escape sequence or control character, the separators and
  // direction marks seen as their escapes.
  const std::string diario = t.diario(), console = t.p->saida();
  for (const std::string* texto : {&diario, &console}) {
    teste::sem_controles_de_espectador(*texto);
    std::istringstream linhas(*texto);
    for (std::string l; std::getline(linhas, l);)
      if (const auto p = l.find(linha_falsa); p != std::string::npos) { EXPECT_NE(l.find_first_not_of(' '), p) << l; }
  }
  for (const char* visto : {"x\\u2028" "12:00:00.000", "x\\u202e odnum"}) EXPECT_NE(diario.find(visto), std::string::npos) << visto;

}
}  // namespace
