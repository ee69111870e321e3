// The game command runner: which failures are tried again (only when nothing reached the game),
// what is answered, and the in-flight table and measuring list.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <variant>

#include "apoio/codificacoes.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/guarda.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/jogo/run_cmd.hpp"

namespace {

using json = nlohmann::ordered_json;
using plataforma::ErroHttp;

// A scripted game: each attempt takes the next outcome (a reply, or an error to raise).
using RespostaOuErro = std::variant<std::string, ErroHttp>;
struct JogoRoteiro {
  std::mutex m;
  std::deque<RespostaOuErro> roteiro;
  std::vector<std::string> recebidos;
  JogoRoteiro() {
    principal::definir_enviador([this](const json&, const std::string& cmd) -> std::string {
      std::lock_guard lk(m);
      recebidos.push_back(cmd);
      RespostaOuErro s = roteiro.empty() ? RespostaOuErro(std::string("OK")) : roteiro.front();
      if (!roteiro.empty()) roteiro.pop_front();
      if (auto* e = std::get_if<ErroHttp>(&s)) throw *e;
      return std::get<std::string>(s);
    });
  }
  ~JogoRoteiro() { principal::definir_enviador(nullptr); }
};

ErroHttp recusada() {
  return ErroHttp(ErroHttp::Tipo::conexao,
                  "Failed to connect to 127.0.0.1 port 4567 after 0 ms: Couldn't connect to server");
}
ErroHttp tempo() { return ErroHttp(ErroHttp::Tipo::tempo, "timed out (nada recebido em 15000 ms)"); }
ErroHttp caiu_depois() { return ErroHttp(ErroHttp::Tipo::conexao, "Recv failure: Connection reset by peer"); }

std::optional<std::string> rodar_comando(nucleo::Laco& laco, const json& cfg, const std::string& cmd,
                                 int retries = 1) {
  return nucleo::rodar_ate(laco, principal::run_cmd(cfg, cmd, retries));
}

TEST(RunCmd, RepeteSoQuandoNadaChegouAoJogo) {
  struct Caso {
    const char* nome;
    std::vector<RespostaOuErro> roteiro;
    int retries;
    std::size_t tentativas;
    std::optional<std::string> resposta;
  };
  const std::vector<Caso> casos = {
      {"recusada e depois OK", {recusada(), std::string("OK 1")}, 1, 2, "OK 1"},
      {"recusada duas vezes", {recusada(), recusada()}, 1, 2, std::nullopt},
      {"recusada sem repetir", {recusada()}, 0, 1, std::nullopt},
      {"tempo esgotado", {tempo(), std::string("OK 1")}, 1, 1, std::nullopt},
      {"caiu depois de enviar", {caiu_depois(), std::string("OK 1")}, 1, 1, std::nullopt},
      {"ocupado 503 duas vezes", {std::string("HTTP 503 erro: ocupado"), std::string("HTTP 503 erro: ocupado")}, 1, 2, "HTTP 503 erro: ocupado"},
      {"ocupado 429 e depois OK", {std::string("HTTP 429 erro: calma"), std::string("OK 2")}, 1, 2, "OK 2"},
      {"503 sem repetir", {std::string("HTTP 503 erro: x")}, 0, 1, "HTTP 503 erro: x"},
      {"500 pode ter rodado", {std::string("HTTP 500 erro: falhou"), std::string("OK")}, 1, 1, "HTTP 500 erro: falhou"},
      {"404", {std::string("HTTP 404 erro: ?"), std::string("OK")}, 1, 1, "HTTP 404 erro: ?"},
      {"erro do jogo", {std::string("ERRO Unknown command"), std::string("OK")}, 1, 1, "ERRO Unknown command"},
      {"resposta com brancos", {std::string("  OK 0\r\n")}, 1, 1, "OK 0"},
      {"resposta vazia", {std::string("")}, 1, 1, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    JogoRoteiro jogo;
    jogo.roteiro.assign(c.roteiro.begin(), c.roteiro.end());
    nucleo::Laco laco;
    auto r = rodar_comando(laco, json{{"jogador", "Ze"}}, "summon minecraft:zombie", c.retries);
    EXPECT_EQ(jogo.recebidos.size(), c.tentativas);
    EXPECT_EQ(r, c.resposta);
    EXPECT_TRUE(principal::em_voo().empty());
  }
}

TEST(RunCmd, TransienteSegueARegraDoEnvio) {
  auto e = [](ErroHttp x) { return std::make_exception_ptr(x); };
  EXPECT_TRUE(principal::_transient("", e(recusada())));
  EXPECT_TRUE(principal::_transient("", e(ErroHttp(ErroHttp::Tipo::conexao, "Could not resolve host: x"))));
  EXPECT_FALSE(principal::_transient("", e(tempo())));
  EXPECT_FALSE(principal::_transient("", e(caiu_depois())));
  EXPECT_FALSE(principal::_transient("", std::make_exception_ptr(std::runtime_error("ponte caiu"))));
  EXPECT_TRUE(principal::_transient("HTTP 503 erro: x", nullptr));
  EXPECT_TRUE(principal::_transient("HTTP 429", nullptr));
  EXPECT_FALSE(principal::_transient("HTTP 5031 erro", nullptr));
  EXPECT_FALSE(principal::_transient("xHTTP 503", nullptr));
  EXPECT_FALSE(principal::_transient("OK", nullptr));
}

TEST(RunCmd, ClassesDaResposta) {
  using namespace std::string_literals;
  struct Caso {
    std::string out;
    bool real;
  };
  const std::vector<Caso> casos = {
      {"OK 1", false}, {"OK", false}, {"", false},
      {"Could not set the block", false}, {"No entity was found", false},
      {"Unknown bossbar", false},  // holds "nknown" but is only a bar already gone
      {"Unknown or incomplete command", true}, {"ERRO sem permissão", true},
      {"SEM_JOGADOR", true}, {"SEM_MUNDO", true}, {"TEMPO", true},
      {"HTTP 404 erro: nada", true}, {"Expected whitespace", true}, {"Invalid name", true},
      // Without a lower-case letter only the starts can tell a failure.
      {"OK 12", false}, {"HTTP 404", true}, {"ERRO 500", true}, {"TEMPO ESGOTADO", true}, {"A B: 1", false},
      {"OK: error", true}, {"OK, Nothing changed", false}, {"No player was found", true},
      // A game in Portuguese or Spanish: the same nothing-to-do and the same refusals.
      {"Nenhuma entidade foi encontrada", false}, {"No se ha encontrado ninguna entidad", false},
      {"<!doctype html><title>Login</title>", true}, {"\xEF\xBB\xBF<html><body>Login</body></html>", true}, {"Nenhum jogador foi encontrado", true}, {"\xC2\xA7" "cNo player was found", true},
      // The game took the command and its reply stopped halfway: a failure to tell, never "OK".
      {"CORTADA a resposta veio cortada (partial message)", true}, {"CORTADA", true},
      // A refusal in UTF-16 or Latin-1; bytes that are not text; a page or a document that says it
      // failed, also in capitals only.
      {apoio::utf16("No player was found", apoio::Ordem::le, true), true},
      {apoio::utf16("Unknown or incomplete command", apoio::Ordem::be, false), true},
      {apoio::latin1("Você não tem permissão para usar este comando"), true},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"s, true}, {"\x01\x02\x03\xFF\xFE\x80\x81"s, true},
      {"{\"status\":\"failed\"}", true}, {"{\"ok\":false}", true}, {"{\"STATUS\":\"FAILED\"}", true},
      {"<HTML><BODY>SERVICE UNAVAILABLE</BODY></HTML>", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(principal::classificar_resposta(c.out).real(), c.real);
  }
}

// Each measured call takes two attempts (a refused connection, then the answer): still one pair per
// call, not one per attempt.
TEST(RunCmd, MedidorGuardaUmParPorChamada) {
  JogoRoteiro jogo;
  jogo.roteiro = {std::string("OK 0"), recusada(), std::string("OK 1"), recusada(), std::string("OK 2")};
  nucleo::Laco laco;
  EXPECT_FALSE(principal::medidor_desligar().has_value());
  rodar_comando(laco, json::object(), "a");  // nothing measured while off
  principal::medidor_ligar();
  rodar_comando(laco, json::object(), "b");
  rodar_comando(laco, json::object(), "c");
  auto m = principal::medidor_desligar();
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ((*m)[0].second, "b");
  EXPECT_EQ((*m)[1].second, "c");
  EXPECT_GE((*m)[0].first, 0.0);
  EXPECT_EQ(jogo.recebidos.size(), 5u);
  EXPECT_TRUE(jogo.roteiro.empty());
}

// Through the real channel and the fake game mod.
TEST(RunCmd, PeloModFalso) {
  pares::ModJogo mod;
  nucleo::Laco laco;
  json cfg = {{"minecraft_api", mod.base()}, {"jogador", "Streamer01"}};
  // Busy once: one more try, then the game's answer.
  mod.responder("give", pares::ModJogo::texto("ocupado", 503), 1);
  mod.responder("give", pares::ModJogo::ok("1"));
  EXPECT_EQ(rodar_comando(laco, cfg, "/give Streamer01 minecraft:stone"), "OK 1");
  EXPECT_EQ(mod.textos().size(), 2u);
  // The game's own refusal is answered as text and not repeated.
  mod.limpar();
  mod.responder("summon", pares::ModJogo::erro("Unknown entity"));
  EXPECT_EQ(rodar_comando(laco, cfg, "summon minecraft:xyz"), "ERRO Unknown entity");
  EXPECT_EQ(mod.textos().size(), 1u);
  // A command behind the stronghold guard has the distance measured first.
  mod.limpar();
  principal::sh_vivo_esquecer();
  rodar_comando(laco, cfg, "execute as Streamer01 at @s unless score #tfsh tfsh matches 1.. run seed");
  auto t = mod.textos();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], "scoreboard objectives add tfsh dummy");
  EXPECT_EQ(t[2], "execute as Streamer01 at @s unless score #tfsh tfsh matches 1.. run seed");
  // Nobody listening: no answer, no exception.
  json fechado = cfg;
  fechado["minecraft_api"] = "http://127.0.0.1:" + std::to_string(pares::porta_livre());
  EXPECT_EQ(rodar_comando(laco, fechado, "time set 6000"), std::nullopt);
  // ... and that failure, raised by the channel on the loop, counts as "nothing was sent".
  std::exception_ptr recusa;
  try {
    nucleo::rodar_ate(laco, principal::enviar_jogo_no_laco(std::make_shared<const json>(fechado), "say"));
  } catch (...) {
    recusa = std::current_exception();
  }
  EXPECT_TRUE(principal::_transient("", recusa));
  EXPECT_TRUE(principal::em_voo().empty());
}

// One command through the fake game mod answering `resposta`, on the loop's client or on
// libcurl's (the channel's blocking call on the worker pool), with the console emptied first: the
// runner's answer and the commands the mod received.
struct PeloMod {
  std::optional<std::string> resposta;
  std::vector<std::string> recebidos;
};
PeloMod pelo_mod(pares::Resposta resposta, bool curl, const std::string& cmd) {
  pares::ModJogo mod;
  mod.responder("give", std::move(resposta));
  if (curl) principal::definir_enviador([](const json& cfg, const std::string& cmd) { return principal::mc_exec(cfg, cmd); });
  struct Tirar {
    ~Tirar() { principal::definir_enviador(nullptr); }
  } tirar;
  principal::PN.console.limpar();
  nucleo::Laco laco;
  const json cfg = {{"minecraft_api", mod.base()}, {"jogador", "Streamer01"}};
  PeloMod p{rodar_comando(laco, cfg, cmd, 1), {}};
  p.recebidos = mod.textos();
  return p;
}

// The mod's reply cut short after the game took the command, on the loop's client and on
// libcurl's: answered as a cut reply (not as the game's silence), told in the card's words on the
// console, and never sent again, since the game may have run it.
TEST(RunCmd, RespostaCortadaNaoEhSilencioNemSeRepete) {
  const auto cortada = [](std::string cabecalho, std::string corpo) {
    pares::Resposta r;
    r.cabecalhos = {{cabecalho.substr(0, cabecalho.find(':')), cabecalho.substr(cabecalho.find(':') + 2)}};
    r.fluxo = [corpo](pares::Fluxo& f) { f.escrever(corpo); };  // the connection closes on return
    return r;
  };
  struct Caso {
    const char* nome;
    pares::Resposta resposta;
  };
  const Caso casos[] = {
      {"menos bytes que o tamanho dito", cortada("Content-Length: 40", "Gave 1 [Diamond] to Str")},
      {"só a cabeça", cortada("Content-Length: 12", "")},
      {"em partes sem a última", cortada("Transfer-Encoding: chunked", "7\r\nGave 1 \r\n")},
      // Past the program's bound on a reply (16 MB) the rest is not read: the game took the command.
      {"maior que o limite", pares::ModJogo::texto(std::string(17u << 20, 'x'))},
  };
  const std::string texto = "a resposta do jogo veio cortada (o comando pode ter rodado)";
  for (const bool curl : {false, true}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (curl ? " (libcurl)" : " (laço)"));
      const auto [r, recebidos] = pelo_mod(c.resposta, curl, "give Streamer01 minecraft:diamond 1");
      ASSERT_TRUE(r.has_value());
      EXPECT_TRUE(r->starts_with("CORTADA")) << *r;
      EXPECT_TRUE(principal::classificar_resposta(*r).real()) << *r;
      EXPECT_EQ(recebidos, std::vector<std::string>{"give Streamer01 minecraft:diamond 1"});
      bool linha = false;
      for (const auto& [t, l] : principal::PN.console.copia())
        linha = linha || l == "[mc] give Streamer01 minecraft:diamond 1 -> " + texto;
      EXPECT_TRUE(linha);
      EXPECT_TRUE(principal::em_voo().empty());
    }
  }
}

// A reply in UTF-16 or Latin-1 reaches the callers and the console as its text, on the loop's
// client and on libcurl's; bytes that are not text and a document that says it failed are a failed
// command whose console line gives the reason in words.
TEST(RunCmd, RespostaEmOutraCodificacaoPeloModFalso) {
  using namespace std::string_literals;
  struct Caso {
    const char* nome;
    std::string corpo;
    std::optional<std::string> resposta;  // what run_cmd answers, when the case says
    bool falhou;
    std::string linha;  // the console line's words; empty: no line
  };
  const std::string cmd = "give Streamer01 minecraft:diamond 1";
  const Caso casos[] = {
      {"UTF-16 com marca", apoio::utf16("No player was found", apoio::Ordem::le, true), "No player was found", true,
       "No player was found"},
      {"UTF-16 sem marca", apoio::utf16("Gave 1 [Diamond] to Streamer01", apoio::Ordem::be, false),
       "Gave 1 [Diamond] to Streamer01", false, ""},
      {"Latin-1", apoio::latin1("Você não tem permissão para usar este comando"),
       "Você não tem permissão para usar este comando", true, "Você não tem permissão para usar este comando"},
      {"não é texto", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10x"s, std::nullopt, true,
       "o endereço do jogo respondeu algo que não é texto: confira o endereço do jogo na aba Conexão"},
      {"documento que falhou", "{\"status\":\"failed\"}", "{\"status\":\"failed\"}", true, "o mod do jogo deu erro"},
      {"Windows-1252", apoio::windows1252("Você não tem permissão para usar “give”"),
       "Você não tem permissão para usar “give”", true, "Você não tem permissão para usar “give”"},
      {"falha dentro do documento", "{\"data\":{\"ok\":0,\"message\":\"mundo fechado\"}}", std::nullopt, true,
       "o mod do jogo deu erro: mundo fechado"},
      {"exceção do Java", "java.lang.IllegalStateException: Not on the server thread", std::nullopt, true,
       "o mod do jogo deu erro"},
      {"XML de erro", "<?xml version=\"1.0\"?><error>Forbidden</error>", std::nullopt, true,
       "o endereço do jogo respondeu uma página da web, não o mod: confira o endereço do jogo na aba Conexão"},
  };
  for (const bool curl : {false, true}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (curl ? " (libcurl)" : " (laço)"));
      const auto r = pelo_mod(pares::ModJogo::texto(c.corpo), curl, cmd).resposta;
      ASSERT_TRUE(r.has_value());
      if (c.resposta) { EXPECT_EQ(*r, *c.resposta); }
      EXPECT_EQ(principal::classificar_resposta(*r).real(), c.falhou) << testing::PrintToString(*r);
      std::vector<std::string> linhas;
      for (const auto& [t, l] : principal::PN.console.copia())
        if (l.starts_with("[mc] ")) linhas.push_back(l);
      if (c.linha.empty()) EXPECT_TRUE(linhas.empty());
      else EXPECT_EQ(linhas, std::vector<std::string>{"[mc] " + cmd + " -> " + c.linha});
    }
  }
}

// A command waiting for the game counts among the waiting commands (the frozen game's sign), from
// the runner and from the watches' own road alike, and the first one tells the watch of the waits.
TEST(RunCmd, ComandoQueEsperaContaPelosDoisCaminhos) {
  std::vector<std::size_t> esperando;
  principal::definir_enviador_no_laco(
      [&esperando](std::shared_ptr<const json>, std::string) -> boost::asio::awaitable<std::string> {
        esperando.push_back(principal::em_voo().size());
        co_return "OK";
      });
  int saidas = 0;
  principal::comando_saiu.ligar([&saidas] { ++saidas; });
  struct Desligar {
    ~Desligar() {
      principal::comando_saiu.desligar();
      principal::definir_enviador_no_laco(nullptr);
    }
  } desligar;
  nucleo::Laco laco;
  const json cfg = {{"jogador", "Streamer01"}};
  EXPECT_EQ(rodar_comando(laco, cfg, "say oi"), "OK");
  EXPECT_EQ(nucleo::rodar_ate(laco, principal::enviar_jogo_no_laco(std::make_shared<const json>(cfg), "say oi")), "OK");
  EXPECT_EQ(esperando, (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(saidas, 2);
  EXPECT_TRUE(principal::em_voo().empty());
}

// A command tried again: each attempt's answer (a busy game's 503) is the watch's news as it comes,
// with that attempt's departure, and the command's wait is the attempt's own: a game that answers
// every attempt late is not one silence from the first attempt on.
TEST(RunCmd, CadaTentativaContaAoVigiaComASuaSaida) {
  std::vector<std::pair<bool, double>> vistos;
  principal::jogo_mostrou.ligar([&vistos](bool respondeu, const std::string&, double saiu) {
    vistos.emplace_back(respondeu, saiu);
  });
  std::vector<double> esperas;
  principal::definir_enviador([&esperas](const json&, const std::string&) -> std::string {
    const auto voo = principal::em_voo();
    esperas.push_back(voo.empty() ? -1.0 : voo.begin()->second.first);
    return esperas.size() == 1 ? "HTTP 503 erro: ocupado" : "OK";
  });
  struct Desligar {
    ~Desligar() {
      principal::jogo_mostrou.desligar();
      principal::definir_enviador(nullptr);
    }
  } desligar;
  nucleo::Laco laco;
  EXPECT_EQ(rodar_comando(laco, json{{"jogador", "Streamer01"}}, "say oi", 1), "OK");
  ASSERT_EQ(esperas.size(), 2u);
  ASSERT_EQ(vistos.size(), 2u);
  EXPECT_TRUE(vistos[0].first);
  EXPECT_TRUE(vistos[1].first);
  EXPECT_EQ(vistos[0].second, esperas[0]);
  EXPECT_EQ(vistos[1].second, esperas[1]);
  EXPECT_GT(esperas[1], esperas[0]);
  EXPECT_TRUE(principal::em_voo().empty());
}

// Each command tells the game's watch what it showed: an answer, or a connection the game refused
// (the outage begins at once); a dropped answer is left to the watch's probe. The same for the
// watches' own commands, sent straight to the channel: a game whose probe route hangs while it
// answers them is a game up. The console line of a runner's failure gives the reason in
// Portuguese; the library's words stay in the diary.
TEST(RunCmd, RespostaOuRecusaChegaAoVigiaEALinhaFalaPortugues) {
  std::vector<std::pair<bool, std::string>> vistos;
  principal::jogo_mostrou.ligar([&vistos](bool respondeu, const std::string& motivo, double) {
    vistos.emplace_back(respondeu, motivo);
  });
  struct Desligar {
    ~Desligar() { principal::jogo_mostrou.desligar(); }
  } desligar;
  pares::ModJogo mod;
  pares::Resposta cai;
  cai.fechar_sem_resposta = true;
  mod.responder("kill", cai);
  pares::Resposta ocupado;
  ocupado.status = 503;
  ocupado.corpo = "ocupado";
  mod.responder("weather", ocupado);
  nucleo::Laco laco;
  json cfg = {{"minecraft_api", mod.base()}, {"jogador", "Streamer01"}};
  const std::string porta = std::to_string(pares::porta_livre());
  json fechado = cfg;
  fechado["minecraft_api"] = "http://127.0.0.1:" + porta;
  const auto direto = [&](const json& c, const std::string& cmd) -> std::optional<std::string> {
    try {
      return nucleo::rodar_ate(laco, principal::enviar_jogo_no_laco(std::make_shared<const json>(c), cmd));
    } catch (const ErroHttp&) {
      return std::nullopt;
    }
  };
  for (const bool pelo_executor : {true, false}) {
    SCOPED_TRACE(pelo_executor ? "run_cmd" : "direto ao canal");
    vistos.clear();
    principal::PN.console.limpar();
    const auto mandar = [&](const json& c, const std::string& cmd) {
      return pelo_executor ? rodar_comando(laco, c, cmd, 0) : direto(c, cmd);
    };
    EXPECT_EQ(mandar(cfg, "say oi"), "OK");
    EXPECT_EQ(mandar(cfg, "kill @e[type=zombie]"), std::nullopt);
    // A busy mod answered: the game is up.
    mandar(cfg, "weather clear");
    EXPECT_EQ(mandar(fechado, "time set 6000"), std::nullopt);
    ASSERT_EQ(vistos.size(), 3u);
    EXPECT_EQ(vistos[0], std::make_pair(true, std::string()));
    EXPECT_EQ(vistos[1], std::make_pair(true, std::string()));
    EXPECT_FALSE(vistos[2].first);
    // What the watch is told shows on screen: the reason alone, no type name nor the library's words.
    EXPECT_EQ(vistos[2].second, "não consegui conectar a 127.0.0.1:" + porta);
    if (!pelo_executor) continue;
    bool linha = false;
    for (const auto& [t, texto] : principal::PN.console.copia()) {
      EXPECT_EQ(texto.find("Failed to connect"), std::string::npos) << texto;
      EXPECT_EQ(texto.find("Recv failure"), std::string::npos) << texto;
      linha = linha || texto == "[mc] time set 6000 -> não consegui conectar a 127.0.0.1:" + porta;
    }
    EXPECT_TRUE(linha);
  }
}

}  // namespace
