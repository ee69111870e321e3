// The real program in the Commands chat mode, with the fake game mod and the fake TikFinity: the
// viewers' requests reach the game as the program's own lines, in order and paced; forbidden or
// hostile comments reach nothing; the console word runs a test at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pares/mod_jogo.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

teste::OpcoesProgramaReal opcoes_modo_comandos() {
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"iniciar_ao_abrir", true},
                 {"modo_chat", "Comandos"},
                 {"comandos_segundos", 1},
                 {"comandos_cooldown_segundos", 0}};
  return o;
}

struct ProgramaComandos : teste::ProgramaReal {
  ProgramaComandos() : ProgramaReal(opcoes_modo_comandos()) {}

  std::string diario() const { return teste::ler(dados.caminho() / "registro.txt"); }
  void comentar(const std::string& user, const std::string& nick, const std::string& texto) {
    ASSERT_TRUE(tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", nick}, {"comment", texto}, {"followRole", 1}}));
  }
  // The game commands that hold `parte`, with their arrival times.
  std::vector<pares::ComandoRecebido> com(const std::string& parte) const {
    std::vector<pares::ComandoRecebido> r;
    for (const auto& c : jogo.comandos())
      if (c.comando.find(parte) != std::string::npos) r.push_back(c);
    return r;
  }
  bool esperar(const std::string& parte, std::size_t n, std::chrono::milliseconds limite = 60s) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      if (com(parte).size() >= n) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  std::string tudo() const {
    std::string cmds;
    for (const auto& c : jogo.textos()) cmds += c + "\n";
    return "\n--- jogo:\n" + cmds + contexto() + "\n--- diário:\n" + diario();
  }
};

TEST(ModoComandosReal, PedidosDoChatViramComandosDoPrograma) {
  ProgramaComandos t;
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();

  // In arrival order; the hostile and forbidden ones in between reach nothing.
  t.comentar("v1", "Ana", "tp 100 70 -300");
  t.comentar("v2", "Bia", "chuva");
  t.comentar("v3", "Caio", "/give @s command_block 64");
  t.comentar("v4", "Duda", "tp 1 2 3; op Hacker");
  t.comentar("v5", "Edu", "/execute run op Hacker");
  t.comentar("v6", "Fabi", "/give @s diamond 64");
  t.comentar("v7", "x\"}',Command:\"op x", "zombie");
  ASSERT_TRUE(t.esperar("summon minecraft:zombie", 1)) << t.tudo();

  const char* esperados[] = {"execute as Streamer01 at @s run tp @s 100 70 -300", "weather rain 600",
                             "give Streamer01 minecraft:diamond 64", "summon minecraft:zombie"};
  std::vector<std::chrono::steady_clock::time_point> quando;
  for (const char* e : esperados) {
    auto achados = t.com(e);
    ASSERT_EQ(achados.size(), 1u) << e << t.tudo();
    quando.push_back(achados[0].quando);
  }
  EXPECT_EQ(t.com("summon minecraft:zombie")[0].comando.find("execute as Streamer01 at @s run summon"), 0u);
  EXPECT_NE(t.com("summon minecraft:zombie")[0].comando.find("xCommandop x"), std::string::npos) << t.tudo();
  EXPECT_EQ(t.com("run tp @s 100 70 -300")[0].comando, esperados[0]);
  EXPECT_EQ(t.com("weather")[0].comando, esperados[1]);
  EXPECT_EQ(t.com("minecraft:diamond")[0].comando, esperados[2]);
  for (std::size_t i = 1; i < quando.size(); ++i)
    EXPECT_GE(std::chrono::duration<double>(quando[i] - quando[i - 1]).count(), 0.95) << i;

  EXPECT_NE(t.diario().find("item proibido ("), std::string::npos) << t.tudo();
  EXPECT_TRUE(t.com("command_block").empty()) << t.tudo();
  EXPECT_TRUE(t.com("Hacker").empty()) << t.tudo();
  EXPECT_TRUE(t.com(" op ").empty()) << t.tudo();
  EXPECT_TRUE(t.com("tp @s 1 2 3").empty()) << t.tudo();

  // The console word runs a test at once, skipping the queue's wait.
  t.p->escrever("comandoteste chuva\n");
  ASSERT_TRUE(t.esperar("weather rain 600", 2, 10s)) << t.tudo();
  ASSERT_TRUE(t.p->esperar_saida("COMANDOS (teste): ", 10s)) << t.tudo();
}

}  // namespace
