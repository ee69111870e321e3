// The real program in the Commands chat mode, with the fake game mod and the fake TikFinity: the
// viewers' requests reach the game as the program's own lines, in order and paced; forbidden or
// hostile comments reach nothing; the console word runs a test at once; the game's version picks
// the item-data form; the block list's changes from the panel land in config.json.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "nucleo/texto.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/servidor_http.hpp"
#include "programa/dados/config_padrao.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/navegador_apoio.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "tests/principal/apoio/textos_hostis.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

teste::OpcoesProgramaReal opcoes_modo_comandos(const Json& mais = Json::object()) {
  teste::OpcoesProgramaReal o;
  o.extra = Json{{"iniciar_ao_abrir", true},
                 {"modo_chat", "Comandos"},
                 {"comandos_segundos", 1},
                 {"comandos_cooldown_segundos", 0}};
  for (auto& [k, v] : mais.items()) o.extra[k] = v;
  return o;
}

struct ProgramaComandos : teste::ProgramaReal {
  explicit ProgramaComandos(const teste::OpcoesProgramaReal& o = opcoes_modo_comandos()) : ProgramaReal(o) {}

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
  ASSERT_TRUE(t.esperar("weather rain 600", 2, 60s)) << t.tudo();
  ASSERT_TRUE(t.p->esperar_saida("COMANDOS (teste): ", 60s)) << t.tudo();
}

// A streamer whose name is a gamertag with blanks gets the viewers' requests, with the name quoted
// as one word, never whichever player is first.
TEST(ModoComandosReal, GamertagComEspacosRecebeOsPedidos) {
  ProgramaComandos t(opcoes_modo_comandos({{"jogador", "Ana Maria"}}));
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
  t.comentar("v1", "Bia", "tp 100 70 -300");
  t.comentar("v2", "Caio", "/give @s diamond 64");
  ASSERT_TRUE(t.esperar("minecraft:diamond", 1)) << t.tudo();
  ASSERT_EQ(t.com("run tp @s 100 70 -300").size(), 1u) << t.tudo();
  EXPECT_EQ(t.com("run tp @s 100 70 -300")[0].comando, "execute as \"Ana Maria\" at @s run tp @s 100 70 -300");
  EXPECT_EQ(t.com("minecraft:diamond")[0].comando, "give \"Ana Maria\" minecraft:diamond 64");
  EXPECT_TRUE(t.com("@a[limit=1]").empty()) << t.tudo();
}

// Viewers whose nicknames and comments are hostile in every way a command reads syntax, through
// the Commands mode: a hostile nickname asking for a zombie names the mob with letters, digits,
// blanks and "_-." only, inside the one string the line opens; a hostile comment, bare or after
// a request, is refused or becomes the program's own line; every announcement holds plain text.
TEST(ModoComandosReal, TextoHostilDoChatGuardaAFormaDasLinhas) {
  ProgramaComandos t(opcoes_modo_comandos({{"comandos_fila_maxima", 200}, {"comandos_por_pessoa", 5}}));
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
  const std::vector<std::string> hostis = teste::textos_hostis();
  int n = 0;
  for (const std::string& h : hostis) {
    t.comentar("n" + std::to_string(++n), h, "zumbi");
    t.comentar("c" + std::to_string(n), "Ana", h);
    t.comentar("d" + std::to_string(n), "Bia", "zumbi " + h);
    t.comentar("e" + std::to_string(n), "Caio", h + " zumbi");
  }
  t.comentar("fim", "Fim", "chuva");
  ASSERT_TRUE(t.esperar("weather rain 600", 1, 240s)) << t.tudo();
  const std::string cabeca = "execute as Streamer01 at @s run summon minecraft:zombie ";
  std::size_t zumbis = 0;
  for (const auto& c : t.jogo.textos()) {
    SCOPED_TRACE(c);
    EXPECT_EQ(c.find_first_of("\n\r"), std::string::npos);
    for (const char* sep : {"\u2028", "\u2029", "\u0085", "\u202e", "\u00a7"}) EXPECT_EQ(c.find(sep), std::string::npos);
    // Outside the name and the announcements' text, no command syntax of the viewers'.
    const bool anuncio = c.find("tellraw Streamer01 ") != std::string::npos || c.find("title Streamer01 ") != std::string::npos;
    if (!anuncio && c.find("summon") == std::string::npos) {
      for (const char* fora : {" op ", "Command:", "clickEvent", "rawtext", "selector"})
        EXPECT_EQ(c.find(fora), std::string::npos) << fora;
    }
    if (c.find("summon") != std::string::npos) {
      ASSERT_EQ(c.rfind(cabeca, 0), 0u);
      // The name as a plain string (26.x) or inside the one JSON text of the old numbering.
      const bool nova = c.find("{CustomName:\"") != std::string::npos;
      const std::string abre = nova ? "{CustomName:\"" : "{CustomName:'{\"text\":\"";
      const std::string fecha = nova ? "\",CustomNameVisible:1b}" : "\"}',CustomNameVisible:1b}";
      const auto ini = c.find(abre);
      const auto fim = c.find(fecha);
      ASSERT_TRUE(ini != std::string::npos && fim != std::string::npos && fim > ini) << c;
      EXPECT_TRUE(c.ends_with(fecha)) << c;
      const std::string nome = c.substr(ini + abre.size(), fim - ini - abre.size());
      EXPECT_EQ(nome.find_first_of("\"'\\{}[]@:,=;/"), std::string::npos) << nome;
      EXPECT_FALSE(nome.empty() || nome[0] == ' ' || nome.back() == ' ') << nome;
      ++zumbis;
    }
    teste::conferir_anuncio(c, "Streamer01");
  }
  // Every hostile nickname got its zombie; no nickname or comment reached the diary or the
  // console as it was sent.
  EXPECT_GE(zumbis, hostis.size()) << t.tudo();
  teste::sem_controles_de_espectador(t.diario());
  teste::sem_controles_de_espectador(t.p->saida());
}

// The version the companion mod reports at start-up picks how a request's item data is written:
// components on 26.x, the old tag form on 1.20.
TEST(ModoComandosReal, VersaoDoJogoEscolheAFormaDosDadosDoItem) {
  struct Caso {
    const char* versao;
    const char* linha;
  };
  const Caso casos[] = {
      {"26.1", R"(give Streamer01 minecraft:diamond_sword[minecraft:enchantments={"minecraft:sharpness":5}] 1)"},
      {"1.20.1", R"(give Streamer01 minecraft:diamond_sword{Enchantments:[{id:"minecraft:sharpness",lvl:5s}]} 1)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.versao);
    teste::OpcoesProgramaReal o = opcoes_modo_comandos();
    o.jogo_info = Json{{"name", "Vantiro"}, {"version", c.versao}, {"vantiro", "2.0"}}.dump();
    ProgramaComandos t(o);
    ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.tudo();
    ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
    t.comentar("v1", "Ana", "espada de diamante afiação 5");
    ASSERT_TRUE(t.esperar("minecraft:diamond_sword", 1)) << t.tudo();
    EXPECT_EQ(t.com("minecraft:diamond_sword")[0].comando, c.linha) << t.tudo();
  }
}

// Each change of the block list from the panel is one save: config.json holds it at once.
TEST(ModoComandosReal, ListaDeBlocosDoPainelFicaNoConfig) {
  const int porta = pares::porta_livre();
  ProgramaComandos t(opcoes_modo_comandos(Json{{"painel_modo", "janela"}, {"painel_porta", porta}}));
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.tudo();
  const Json padrao = programa::DEFAULT_CONFIG().at("blocos_regras");
  Json com_pedra = padrao;
  com_pedra["stone"] = {{"nether", false}};
  Json com_lote = com_pedra;
  for (const char* b : {"diamond_block", "gold_block"}) com_lote[b] = {{"overworld", false}, {"nether", false}, {"end", false}};
  struct Caso {
    const char* rota;
    Json corpo;
    Json regras;  // blocos_regras in config.json afterwards
  };
  const Caso casos[] = {
      {"definir", {{"id", "stone"}, {"ativo", false}, {"dimensoes", {"nether"}}}, com_pedra},
      {"lote", {{"ids", {"diamond_block", "gold_block", "diamond_block"}}, {"ativo", false}}, com_lote},
      {"padrao", Json::object(), padrao},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.rota);
    teste::Resposta r = teste::bruto(
        porta, teste::pedido("POST", std::string("/api/modulos/blocos/") + c.rota, "X-Painel: 1\r\n", c.corpo.dump()));
    ASSERT_EQ(r.status, 200) << r.bruto;
    EXPECT_EQ(Json::parse(r.corpo).value("ok", false), true) << r.corpo;
    const Json regras = Json::parse(nucleo::ler_bytes(t.dados.caminho() / "config.json")).value("blocos_regras", Json());
    EXPECT_EQ(regras, c.regras) << regras.dump();
  }
}

// A command switched off from the panel's list is refused at the viewer's next request, and comes
// back when it is switched on again.
TEST(ModoComandosReal, ComandoDesligadoNoPainelValeNoProximoPedido) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  if (std::string falta = teste::preparar_navegador(); !falta.empty()) {
    if (falta == "VANTIRO_NAVEGADOR=0") GTEST_SKIP() << falta;
    FAIL() << falta;
  }
  const int porta = pares::porta_livre();
  ProgramaComandos t(opcoes_modo_comandos(Json{{"painel_modo", "janela"}, {"painel_porta", porta}}));
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.tudo();
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
  const std::string url = "'http://127.0.0.1:" + std::to_string(porta) + "/'";
  auto [rc, saida] = teste::rodar_roteiro("abas_navegador.mjs " + url + " comando clima nao");
  ASSERT_EQ(rc, 0) << teste::falhas_do_roteiro(saida) << saida << t.tudo();
  t.comentar("v1", "Ana", "chuva");
  t.comentar("v2", "Bia", "zumbi");  // a request after it, to know the first one was judged
  ASSERT_TRUE(t.esperar("summon minecraft:zombie", 1)) << t.tudo();
  EXPECT_TRUE(t.com("weather").empty()) << t.tudo();
  auto [rc2, saida2] = teste::rodar_roteiro("abas_navegador.mjs " + url + " comando clima sim");
  ASSERT_EQ(rc2, 0) << teste::falhas_do_roteiro(saida2) << saida2 << t.tudo();
  t.comentar("v3", "Caio", "chuva");
  ASSERT_TRUE(t.esperar("weather rain 600", 1)) << t.tudo();
}

// The game's failures as the Commands mode and its test tell them, on the real program: a player
// or a world missing and the mod's HTTP error say the request did not run and why; a time-out and
// a reply cut short say it may have run, and the recent list and the panel's feed mark it so, not
// as a failure. Neither says the game was silent.
TEST(ModoComandosReal, FalhasDoJogoNoCartaoENoTeste) {
  struct Caso {
    const char* nome;
    pares::Resposta resposta;
    std::string motivo;
    bool pode_ter_rodado;
  };
  pares::Resposta cortada;
  cortada.cabecalhos = {{"Content-Length", "40"}};
  cortada.fluxo = [](pares::Fluxo& f) { f.escrever("Changing to rain"); };  // closed on return
  const std::vector<Caso> casos = {
      {"sem jogador", pares::ModJogo::texto("SEM_JOGADOR"), "o jogador não está no mundo", false},
      {"sem mundo", pares::ModJogo::texto("SEM_MUNDO"), "não há mundo aberto no jogo", false},
      {"tempo esgotado", pares::ModJogo::texto("TEMPO"), "o jogo demorou demais para responder", true},
      {"erro HTTP", pares::ModJogo::texto("Internal Server Error", 500), "o mod do jogo deu erro (HTTP 500)", false},
      {"resposta cortada", cortada, std::string(programa::minecraft::TEXTO_CORTADA), true},
  };
  struct Roteiro {
    std::mutex m;
    std::optional<pares::Resposta> chuva;  // the answer to the weather line
  };
  auto roteiro = std::make_shared<Roteiro>();
  const int porta = pares::porta_livre();
  teste::OpcoesProgramaReal o = opcoes_modo_comandos(Json{{"painel_modo", "janela"}, {"painel_porta", porta}});
  o.preparar_jogo = [roteiro](pares::ModJogo& mod) {
    mod.responder_com([roteiro](const std::string& c) -> std::optional<pares::Resposta> {
      std::lock_guard g(roteiro->m);
      if (c.ends_with("weather rain 600")) return roteiro->chuva;
      return std::nullopt;
    });
  };
  ProgramaComandos t(o);
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << t.tudo();
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
  int n = 0;
  std::string roteiro_pagina;  // each request's nick and how the page must draw it
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    {
      std::lock_guard g(roteiro->m);
      roteiro->chuva = c.resposta;
    }
    const std::string nick = "Caso" + std::to_string(++n);
    const std::size_t antes = t.p->saida().size();
    const auto disse = [&](const std::string& linha, std::size_t vezes = 1) {
      return teste::esperar_que(
          [&] {
            const std::string s = t.p->saida().substr(antes);
            std::size_t k = 0;
            for (auto i = s.find(linha); i != std::string::npos; i = s.find(linha, i + 1)) ++k;
            return k >= vezes;
          },
          120s);
    };

    // The viewer's request: its console line, the recent list and the feed.
    t.comentar("u" + nick, nick, "chuva");
    const std::string card = "COMANDOS: o pedido de " + nick + " (Mudar o clima: Chuva) " +
                             (c.pode_ter_rodado ? "pode ter sido feito: " : "não foi feito: ") + c.motivo;
    ASSERT_TRUE(disse(card)) << card << t.tudo();
    // The mode's recent list and the panel's block column: the newest record is this request's.
    for (const auto& par : {std::pair<std::string, std::string>{"/api/modulos/comandos/estado", "recentes"},
                            std::pair<std::string, std::string>{"/api/estado", "blocos_feitos"}}) {
      const std::string& rota = par.first;
      const std::string& lista = par.second;
      SCOPED_TRACE(lista);
      const Json e = teste::get_ate(porta, rota, [&](const Json& e) {
        return e.contains(lista) && !e[lista].empty() && e[lista][0].value("nick", "") == nick;
      });
      ASSERT_TRUE(e.contains(lista) && !e[lista].empty()) << e.dump();
      const Json& r = e[lista][0];
      EXPECT_EQ(r.value("nick", ""), nick) << r.dump();
      EXPECT_EQ(r.value("ok", true), false) << r.dump();
      EXPECT_EQ(r.value("motivo", ""), c.motivo) << r.dump();
      EXPECT_EQ(r.value("estado", ""), c.pode_ter_rodado ? "pode_ter_rodado" : "") << r.dump();
    }

    // The test from the console word and from the panel's route: one line each.
    const std::string teste_linha = std::string("COMANDOS: o teste ") + (c.pode_ter_rodado ? "pode ter rodado: " : "não rodou: ") +
                                    c.motivo + ".";
    t.p->escrever("comandoteste chuva\n");
    ASSERT_TRUE(disse(teste_linha)) << teste_linha << t.tudo();
    const teste::Resposta r = teste::bruto(
        porta, teste::pedido("POST", "/api/modulos/comandos/testar", "X-Painel: 1\r\nContent-Type: application/json\r\n",
                             Json{{"texto", "chuva"}, {"executar", true}}.dump()));
    ASSERT_EQ(r.status, 200) << r.bruto;
    ASSERT_TRUE(disse(teste_linha, 2)) << teste_linha << t.tudo();
    // No line of the mode says the game was silent.
    for (const auto& linha : nucleo::split(t.p->saida().substr(antes), "\n"))
      if (linha.find("COMANDOS") != std::string::npos) { EXPECT_EQ(linha.find("não respondeu"), std::string::npos) << linha; }
    roteiro_pagina += " " + nick + (c.pode_ter_rodado ? "=talvez" : "=erro");
  }

  // The page draws each request as the program recorded it.
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  if (std::string falta = teste::preparar_navegador(); !falta.empty()) {
    if (falta == "VANTIRO_NAVEGADOR=0") GTEST_SKIP() << falta;
    FAIL() << falta;
  }
  auto [rc, saida] = teste::rodar_roteiro("abas_navegador.mjs 'http://127.0.0.1:" + std::to_string(porta) + "/' pedidos" +
                                          roteiro_pagina);
  EXPECT_EQ(rc, 0) << teste::falhas_do_roteiro(saida) << saida << t.tudo();
}

}  // namespace
