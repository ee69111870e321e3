#include "apoio/espera.hpp"
#include "programa/minecraft/mod_vantiro.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "nucleo/relogio.hpp"
#include "pares/mod_vantiro_falso.hpp"
#include "pares/servidor_http.hpp"
#include "programa/auxiliar.hpp"

namespace {

using namespace programa::mod_vantiro;
// By its own name: a batch also sees minecraft_processo's Cliente.
using ClienteDoMod = programa::mod_vantiro::Cliente;
using pares::Pedido;
using pares::Resposta;
namespace fs = std::filesystem;

Resposta corpo(std::string c, int status = 200) {
  Resposta r;
  r.status = status;
  r.corpo = std::move(c);
  r.tipo = "application/json";
  return r;
}

std::string mensagem_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErroMod& e) {
    return e.what();
  }
  return "(sem ErroMod)";
}

// ---- the client's requests

TEST(ClienteMod, PedidosComoOModEspera) {
  pares::ServidorHttp srv([](const Pedido& p) {
    if (p.alvo == "/vantiro/v1/exec") return corpo(R"({"ok":true,"resultados":[{"comando":"a","resposta":"OK"}]})");
    if (p.alvo == "/vantiro/v1/parar") return corpo(R"({"canceladas":3})");
    if (p.alvo == "/vantiro/v1/acoes") return corpo(R"({"acoes":[{"id":1,"estado":"feita"}]})");
    if (p.alvo == "/vantiro/v1/acao") return corpo(R"({"ok":true,"id":7})");
    return corpo(R"({"ok":false,"mundo":false})");
  });
  ClienteDoMod cli(srv.base() + "//", "chave-0123456789abcdef");
  EXPECT_EQ(cli.base(), srv.base());
  EXPECT_DOUBLE_EQ(cli.tempo(), 15.0);

  EXPECT_EQ(cli.executar({"a", "b"}), nlohmann::ordered_json::parse(R"([{"comando":"a","resposta":"OK"}])"));
  EXPECT_EQ(cli.parar(), 3);
  EXPECT_EQ(cli.acoes().size(), 1u);
  EXPECT_EQ(cli.info()["ok"], false);  // a success answer is never a failure of info
  EXPECT_EQ(cli.estado()["mundo"], false);
  EXPECT_EQ(cli.acao({{"tipo", "drops"}, {"item", "ação"}})["id"], 7);

  auto pedidos = srv.pedidos();
  ASSERT_EQ(pedidos.size(), 6u);
  struct Esperado {
    const char* metodo;
    const char* alvo;
    const char* corpo;
  } esperado[] = {
      {"POST", "/vantiro/v1/exec", R"({"comandos": ["a", "b"], "exigir_jogador": false})"},
      {"POST", "/vantiro/v1/parar", "{}"},
      {"GET", "/vantiro/v1/acoes", ""},
      {"GET", "/vantiro/v1/info", ""},
      {"GET", "/vantiro/v1/estado", ""},
      {"POST", "/vantiro/v1/acao", "{\"tipo\": \"drops\", \"item\": \"ação\"}"},
  };
  for (std::size_t i = 0; i < pedidos.size(); ++i) {
    const auto& p = pedidos[i];
    EXPECT_EQ(p.metodo, esperado[i].metodo);
    EXPECT_EQ(p.alvo, esperado[i].alvo);
    EXPECT_EQ(p.corpo, esperado[i].corpo);
    EXPECT_EQ(p.cabecalhos.at("x-vantiro-chave"), "chave-0123456789abcdef");
    const bool com_corpo = *esperado[i].corpo != '\0';
    EXPECT_EQ(p.cabecalhos.count("content-type") > 0, com_corpo) << p.alvo;
    if (com_corpo) {
      EXPECT_EQ(p.cabecalhos.at("content-type"), "application/json");
    }
  }
}

TEST(ClienteMod, RespostasDeErroViramErroMod) {
  std::string resposta;
  int status = 200;
  std::mutex m;
  pares::ServidorHttp srv([&](const Pedido&) {
    std::lock_guard lk(m);
    return corpo(resposta, status);
  });
  ClienteDoMod cli(srv.base(), "chave-0123456789abcdef");
  auto responder = [&](std::string c, int s) {
    std::lock_guard lk(m);
    resposta = std::move(c);
    status = s;
  };
  struct Caso {
    std::string corpo;
    int status;
    std::string msg;
  } casos[] = {
      {R"({"ok":false,"erro":"chave inválida"})", 401, "chave inválida"},
      {"", 404, "o mod respondeu com erro (HTTP 404)"},
      {R"(["x"])", 500, "o mod respondeu com erro (HTTP 500)"},
      {R"({"erro":""})", 400, "o mod respondeu com erro (HTTP 400)"},
      {"não é json", 503, "o mod respondeu com erro (HTTP 503)"},
  };
  for (auto& c : casos) {
    responder(c.corpo, c.status);
    EXPECT_EQ(mensagem_de([&] { cli.estado(); }), c.msg);
  }
  // The mod refusing an order with a success status.
  responder(R"({"ok":false,"erro":"bloco desconhecido: minecraft:xyz"})", 200);
  EXPECT_EQ(mensagem_de([&] { cli.acao({{"tipo", "trocar_chunk"}}); }), "bloco desconhecido: minecraft:xyz");
  // An order whose reply passes the bound on a reply: the mod took it, so it is a cut reply; a
  // question's reply past it keeps the bound's words.
  responder(std::string(5u << 20, ' '), 200);
  try {
    cli.acao({{"tipo", "trocar_chunk"}});
    ADD_FAILURE() << "uma resposta grande demais passou";
  } catch (const ErroMod& e) {
    EXPECT_TRUE(e.cortada());
    EXPECT_EQ(e.motivo(), "a resposta do jogo veio cortada (o comando pode ter rodado)");
  }
  try {
    cli.estado();
    ADD_FAILURE() << "uma resposta grande demais passou";
  } catch (const ErroMod& e) {
    EXPECT_FALSE(e.cortada());
  }
  // A success body that is not JSON.
  responder("<html>", 200);
  EXPECT_EQ(mensagem_de([&] { cli.estado(); }).rfind("ErroJson", 0), 0u);
  // An empty success body is {}: no actions, none cancelled, and executar cannot go on.
  responder("", 200);
  EXPECT_TRUE(cli.acoes().empty());
  EXPECT_EQ(cli.parar(), 0);
  EXPECT_THROW(cli.executar({"a"}), std::runtime_error);
  try {
    cli.executar({"a"});
  } catch (const ErroMod&) {
    ADD_FAILURE() << "executar sem resultados não é um ErroMod";
  } catch (...) {
  }
}

TEST(ClienteMod, PortaFechadaETempoEsgotado) {
  ClienteDoMod fechado("http://127.0.0.1:" + std::to_string(pares::porta_livre()), "chave-0123456789abcdef");
  EXPECT_EQ(mensagem_de([&] { fechado.info(); }).rfind("ErroHttp: ", 0), 0u);

  pares::ServidorHttp srv([](const Pedido&) {
    Resposta r;
    r.pendurar = true;
    return r;
  });
  ClienteDoMod lento(srv.base(), "chave-0123456789abcdef", 0.3);
  auto t0 = std::chrono::steady_clock::now();
  std::string msg = mensagem_de([&] { lento.estado(); });
  EXPECT_NE(msg.find("timed out"), std::string::npos) << msg;
  // Its own 0.3 s ended it, not the client's usual time, which a fault would have it sit out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0,
            std::chrono::duration<double>(ClienteDoMod(srv.base(), "chave-0123456789abcdef").tempo() / 2));
  EXPECT_EQ(srv.pedidos().size(), 1u);  // never tried twice
}

TEST(ClienteMod, EsperarAcaoComparaIdsComoJson) {
  pares::ServidorHttp srv([](const Pedido&) {
    return corpo(R"({"acoes":[{"id":7,"estado":"andando"},{"id":"7","estado":"feita","trocados":12}]})");
  });
  ClienteDoMod cli(srv.base(), "chave-0123456789abcdef");
  auto fim = cli.esperar_acao("7", 5.0, 0.01);
  ASSERT_TRUE(fim);
  EXPECT_EQ((*fim)["trocados"], 12);
  EXPECT_EQ(srv.pedidos().size(), 1u);  // ended at the first poll, without sleeping
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(cli.esperar_acao(7, 0.3, 0.02));  // the number 7 never ends
  auto passou = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(passou, std::chrono::milliseconds(290));
  EXPECT_GT(srv.pedidos().size(), 3u);
}

// The wait's limit follows time as it passes: each poll here moves the monotonic clock 0.1 s and the
// computer's clock back 100 s, and the wait still ends after about its one second.
TEST(ClienteMod, EsperarAcaoAtravessaUmAcertoDoRelogio) {
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  std::atomic<int> polls{0};
  pares::ServidorHttp srv([&](const Pedido&) {
    manual->acertar_parede(-100);
    manual->avancar(0.1);
    // A wait that never ends would hang the test: past 100 polls the action ends, and the test fails.
    const bool basta = ++polls > 100;
    return corpo(basta ? R"({"acoes":[{"id":"7","estado":"feita"}]})" : R"({"acoes":[{"id":"7","estado":"andando"}]})");
  });
  ClienteDoMod cli(srv.base(), "chave-0123456789abcdef");
  EXPECT_FALSE(cli.esperar_acao("7", 1.0, 0.0));
  EXPECT_LE(polls.load(), 12);
}

// ---- the stream

// A stop flag that records the pauses and sets itself after `n` of them.
struct ParadaContada : Parada {
  std::atomic<bool> d{false};
  std::vector<double> pausas;
  std::size_t n;
  explicit ParadaContada(std::size_t n_) : n(n_) {}
  bool definida() const override { return d; }
  void definir() override { d = true; }
  void esperar(double s) override {
    pausas.push_back(s);
    if (pausas.size() >= n) d = true;
  }
};

TEST(Eventos, PausasCrescemAte10EVoltamA1AoConectar) {
  pares::ModVantiroFalso mod;
  ClienteDoMod errado(mod.base(), "chave-errada-0123456789");  // every attempt: 401
  ParadaContada parada(7);
  int conectou = 0;
  errado.ouvir([](const nlohmann::ordered_json&) {}, parada, [&] { ++conectou; });
  EXPECT_EQ(parada.pausas, (std::vector<double>{1, 2, 4, 8, 10, 10, 10}));
  EXPECT_EQ(conectou, 0);

  // A reply that opens and ends at once, again and again: 1 s each time.
  pares::ServidorHttp vazio([](const Pedido&) { return corpo(""); });
  ClienteDoMod cli(vazio.base(), "chave-0123456789abcdef");
  ParadaContada outra(3);
  cli.ouvir([](const nlohmann::ordered_json&) {}, outra, [&] { ++conectou; });
  EXPECT_EQ(outra.pausas, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(conectou, 3);
  EXPECT_EQ(vazio.pedidos().front().alvo, "/vantiro/v1/eventos");  // no desde at first
}

TEST(Eventos, RetomaDoMaiorIdSemPerderNada) {
  pares::ModVantiroFalso mod;
  ClienteDoMod cli(mod.base(), mod.chave());
  SinalParada parada;
  std::mutex m;
  std::vector<nlohmann::ordered_json> recebidos;
  std::condition_variable cv;
  std::atomic<int> conexoes{0};
  std::thread t([&] {
    cli.ouvir(
        [&](const nlohmann::ordered_json& a) {
          std::lock_guard lk(m);
          recebidos.push_back(a);
          cv.notify_all();
          if (a.value("tipo", "") == "explode") throw std::runtime_error("falha do tratador");
        },
        parada, [&] { ++conexoes; });
  });
  auto esperar = [&](std::size_t n) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::seconds(10), [&] { return recebidos.size() >= n; });
  };
  ASSERT_TRUE(mod.esperar_conexoes(1, std::chrono::seconds(10)));
  mod.linha_crua("   data:  {\"id\":5,\"tipo\":\"morreu\",\"nick\":\"Zé\"}   \n");
  mod.linha_crua(": comentário\n");
  mod.linha_crua("\n");
  mod.linha_crua("event: outra\n");
  mod.linha_crua("data: {quebrado\n");
  mod.linha_crua("data: {\"id\":3,\"tipo\":\"explode\"}\n");
  mod.linha_crua("data: {\"id\":9,\"tipo\":\"pulso\"}\n");
  mod.linha_crua("data: {\"tipo\":\"sem id\",\"bytes\":\"\xff\"}\n");
  ASSERT_TRUE(esperar(4));
  {
    std::lock_guard lk(m);
    EXPECT_EQ(recebidos[0]["nick"], "Zé");
    EXPECT_EQ(recebidos[1]["tipo"], "explode");  // its handler failed; the next ones still came
    EXPECT_EQ(recebidos[3]["bytes"], "\xEF\xBF\xBD");
  }
  mod.derrubar();
  ASSERT_TRUE(mod.esperar_conexoes(2, std::chrono::seconds(10)));
  EXPECT_EQ(mod.pedidos_eventos()[1], "/vantiro/v1/eventos?desde=9");
  // A valid JSON line that is not an object drops the connection; the same desde comes back.
  mod.linha_crua("data: [1,2]\n");
  ASSERT_TRUE(mod.esperar_conexoes(3, std::chrono::seconds(10))) << mod.pedidos_eventos().size() << " " << mod.streams_abertos();
  EXPECT_EQ(mod.pedidos_eventos()[2], "/vantiro/v1/eventos?desde=9");
  EXPECT_EQ(mod.pedidos_eventos()[0], "/vantiro/v1/eventos");
  apoio::ate_que([&] { return conexoes.load() >= 3; });
  EXPECT_EQ(conexoes.load(), 3);
  // Stopping while the stream is open and silent ends the listener without waiting for a line.
  auto t0 = std::chrono::steady_clock::now();
  parada.definir();
  t.join();
  // Well within the stream's 40 s wait for a line, which a listener that missed the stop sits out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

TEST(Eventos, LeitorNuncaBaixaOUltimoId) {
  LeitorAvisos l;
  EXPECT_EQ(l.caminho(), "/vantiro/v1/eventos");
  for (const char* linha : {"data: {\"id\":5}", "data: {\"id\":3}", "data: {\"id\":\"99\"}", "data: {\"id\":9.5}",
                            "data: {\"id\":18446744073709551615}", "data:{\"id\":9}"})
    EXPECT_TRUE(l.linha(linha)) << linha;
  EXPECT_EQ(l.ultimo, 9);
  EXPECT_EQ(l.caminho(), "/vantiro/v1/eventos?desde=9");
  EXPECT_FALSE(l.linha("dados: {\"id\":100}"));
  EXPECT_THROW(l.linha("data: 42"), std::runtime_error);
  EXPECT_EQ(l.ultimo, 9);
}

// ---- link settings and identification

TEST(LigacaoMod, LerConfig) {
  auto raiz = fs::temp_directory_path() / ("cfgmod-" + std::to_string(::getpid()));
  EXPECT_FALSE(ler_config(std::nullopt));
  EXPECT_FALSE(ler_config(fs::path()));
  EXPECT_FALSE(ler_config(raiz));
  struct Caso {
    std::string arquivo;
    std::optional<long long> porta;  // none: no settings
  } casos[] = {
      {"\xEF\xBB\xBF{\"chave\":\"0123456789abcdef\"}", 4567},
      {"{\"chave\":\"0123456789abcde\"}", std::nullopt},  // 15 characters
      {"{\"chave\":\"çççççççççççççççç\",\"porta\":\"25565\"}", 25565},
      {"{\"chave\":\"0123456789abcdef\",\"porta\":\"x\"}", std::nullopt},
      {"{\"chave\":\"0123456789abcdef\",\"porta\":0}", 4567},
      {"{\"chave\":\"0123456789abcdef\",\"porta\":25566.9}", 25566},
      {"[\"0123456789abcdef\"]", std::nullopt},
      {"42", std::nullopt},
      {"{\"chave\":\"0123456789abcdef\"", std::nullopt},
  };
  for (auto& c : casos) {
    teste::escrever(raiz / "config" / "vantiro.json", c.arquivo);
    auto r = ler_config(raiz);
    EXPECT_EQ(r.has_value(), c.porta.has_value()) << c.arquivo;
    if (r && c.porta) {
      EXPECT_EQ(r->porta, *c.porta) << c.arquivo;
    }
  }
  fs::remove_all(raiz);
}

TEST(LigacaoMod, IdentificarEVersao) {
  struct Caso {
    std::string resposta;
    bool vantiro;
    std::string versao;
  } casos[] = {
      {R"({"name":"Vantiro","vantiro":"0.1.1"})", true, "0.1.1"},
      {R"({"name":"TikFinity Mod","vantiro":"0.1.1"})", false, "0.1.1"},
      {R"({"name":"vantiro"})", false, ""},
      {R"({"name":["Vantiro"],"vantiro":2})", false, "2"},
      {R"(["Vantiro"])", false, ""},
      {"", false, ""},
      {"não json", false, ""},
      {R"({"name":"Vantiro","vantiro":false})", true, ""},
  };
  for (auto& c : casos) {
    EXPECT_EQ(eh_vantiro(c.resposta), c.vantiro) << c.resposta;
    EXPECT_EQ(versao_do_mod(c.resposta), c.versao) << c.resposta;
  }
}

// ---- the swap order

TEST(PedidoTroca, Formas) {
  using J = nlohmann::ordered_json;
  EXPECT_EQ(pedido_troca(J::object(), "dirt").dump(),
            R"({"tipo":"trocar_chunk","bloco":"minecraft:dirt","jogador":"","fisica":false,"area":"chunk","filtros":[]})");
  struct Caso {
    J cfg;
    const char* bid;
    bool centro;
    std::string esperado;
  } casos[] = {
      {{{"modo_blocos", "COLUNA"}, {"altura_acima", 3}, {"profundidade_abaixo", 24}, {"jogador", "Zé"}}, "stone", false,
       R"({"tipo":"trocar_chunk","bloco":"minecraft:stone","jogador":"Zé","fisica":false,"area":"chunk","filtros":[],"incluir_ar":true,"abaixo":24,"acima":2})"},
      {{{"modo_blocos", "coluna"}, {"altura_acima", 0}, {"profundidade_abaixo", -5}}, "stone", false,
       R"({"tipo":"trocar_chunk","bloco":"minecraft:stone","jogador":"","fisica":false,"area":"chunk","filtros":[],"incluir_ar":true,"abaixo":1,"acima":-1})"},
      {{{"chunk_inteira", false}, {"fisica_na_troca", 1}}, "minecraft:stone", false,
       R"({"tipo":"trocar_chunk","bloco":"minecraft:stone","jogador":"","fisica":true,"area":"chunk","filtros":[],"acima":15,"abaixo":100000})"},
      {{{"chunk_inteira", false}, {"ate_a_bedrock", false}}, "stone", false,
       R"({"tipo":"trocar_chunk","bloco":"minecraft:stone","jogador":"","fisica":false,"area":"chunk","filtros":[],"acima":15,"abaixo":24})"},
      {{{"modo_area", "Centro"}}, "stone", false,
       R"({"tipo":"trocar_chunk","bloco":"minecraft:stone","jogador":"","fisica":false,"area":"centro","filtros":[],"acima":15,"abaixo":24})"},
      {{{"modo_area", "chunk"}, {"profundidade_abaixo", "30"}}, "stone", true,
       R"({"tipo":"trocar_chunk","bloco":"minecraft:stone","jogador":"","fisica":false,"area":"centro","filtros":[],"acima":15,"abaixo":30})"},
      {{{"jogador", nullptr}, {"modo_area", nullptr}}, "mod:x", false,
       R"({"tipo":"trocar_chunk","bloco":"minecraft:mod:x","jogador":"","fisica":false,"area":"chunk","filtros":[]})"},
  };
  for (auto& c : casos) EXPECT_EQ(pedido_troca(c.cfg, c.bid, {}, c.centro).dump(), c.esperado) << c.cfg.dump();
  EXPECT_THROW(pedido_troca({{"modo_blocos", "coluna"}, {"altura_acima", "três"}}, "stone"), std::invalid_argument);
  EXPECT_THROW(pedido_troca({{"profundidade_abaixo", "x"}}, "stone"), std::invalid_argument);
}

TEST(PedidoTroca, Filtros) {
  using J = nlohmann::ordered_json;
  J cfg = {{"filtros_relevo", {"GRASS_BLOCK", "#logs", "#minecraft:mineable/pickaxe", "mod:coisa", "   ", "com espaco",
                               "grass_block", "minecraft:DIRT", "minecraft:bedrock", "bedrock", "end_gateway",
                               "#minecraft:bedrock", "minecraft:lava", "#minecraft:lava", 42}},
           {"filtros_relevo_extra", {"stone", "stone"}}};
  EXPECT_EQ(filtros_relevo(cfg, "dirt", {"sand", "minecraft:gravel"}),
            (std::vector<std::string>{"minecraft:grass_block", "#minecraft:logs", "#minecraft:mineable/pickaxe",
                                      "mod:coisa", "#minecraft:bedrock", "minecraft:lava", "#minecraft:lava",
                                      "minecraft:42", "minecraft:stone", "minecraft:sand"}));
  auto com_lava = filtros_relevo(cfg, "DIRT", {}, true);
  EXPECT_EQ(std::count(com_lava.begin(), com_lava.end(), "minecraft:lava"), 0);
  EXPECT_EQ(std::count(com_lava.begin(), com_lava.end(), "#minecraft:lava"), 1);
  EXPECT_EQ(std::count(com_lava.begin(), com_lava.end(), "minecraft:dirt"), 1);  // the bid is not lower-cased
  EXPECT_TRUE(filtros_relevo({{"filtros_relevo", nullptr}}, "dirt").empty());
  EXPECT_EQ(pedido_troca({{"filtros_relevo", {"sand"}}}, "dirt", {"gravel"})["filtros"],
            J::parse(R"(["minecraft:sand","minecraft:gravel"])"));
}

// ---- the detector

TEST(Detector, DecideEGuardaPorTrintaSegundos) {
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  pares::ModVantiroFalso mod;
  Ponte ponte;

  // The game answers as the companion mod, and its key is in the game folder.
  auto cli = ponte.cliente(mod.base() + "/", mod.pasta_jogo());
  ASSERT_TRUE(cli);
  EXPECT_EQ(cli->chave(), mod.chave());
  EXPECT_EQ(dynamic_cast<ClienteDoMod&>(*cli).base(), mod.base());
  EXPECT_TRUE(ponte.ativo());
  EXPECT_EQ(ponte.versao(), "0.1.1");
  EXPECT_EQ(cli->info()["vantiro"], "0.1.1");
  manual->avancar(29);
  EXPECT_EQ(ponte.cliente(mod.base(), mod.pasta_jogo()), cli);  // the same object, no probe
  EXPECT_EQ(mod.jogo().servidor().pedidos().size(), 2u);        // the probe and info
  ASSERT_TRUE(ponte.em_cache());
  EXPECT_EQ(*ponte.em_cache(), cli);
  EXPECT_FALSE(ponte.em_cache(29));  // older than asked: a call would probe
  // The computer's clock set back an hour changes nothing: 29 s have passed, not minus an hour.
  manual->acertar_parede(-3600);
  EXPECT_FALSE(ponte.em_cache(29));

  // TikFinity's mod on the port: none, without reading the settings.
  mod.jogo().info(R"({"name":"TikFinity Mod"})");
  manual->avancar(2);
  EXPECT_FALSE(ponte.em_cache());  // 31 s: stale
  EXPECT_FALSE(ponte.cliente(mod.base(), mod.pasta_jogo()));
  EXPECT_FALSE(ponte.ativo());
  EXPECT_EQ(ponte.versao(), "");
  ASSERT_TRUE(ponte.em_cache());  // a kept "none" is an answer too
  EXPECT_FALSE(*ponte.em_cache());

  // A negative decision is kept too.
  mod.jogo().info(R"({"name":"Vantiro","vantiro":"0.2"})");
  EXPECT_FALSE(ponte.cliente(mod.base(), mod.pasta_jogo()));
  // A caller's reply text decides at once, without a probe, and is kept.
  std::size_t antes = mod.jogo().servidor().pedidos().size();
  EXPECT_TRUE(ponte.cliente(mod.base(), mod.pasta_jogo(), R"({"name":"Vantiro","vantiro":"0.3"})"));
  EXPECT_EQ(ponte.versao(), "0.3");
  EXPECT_TRUE(ponte.cliente(mod.base(), mod.pasta_jogo()));
  EXPECT_EQ(mod.jogo().servidor().pedidos().size(), antes);
  // esquecer: off at once, the version stays, the next call probes.
  ponte.esquecer();
  EXPECT_FALSE(ponte.em_cache());
  EXPECT_FALSE(ponte.ativo());
  EXPECT_EQ(ponte.versao(), "0.3");
  EXPECT_TRUE(ponte.cliente(mod.base(), mod.pasta_jogo()));
  EXPECT_EQ(ponte.versao(), "0.2");
  // No game folder, or a short key: none.
  EXPECT_FALSE(ponte.cliente(mod.base(), std::nullopt, R"({"name":"Vantiro"})"));
  teste::escrever(mod.pasta_jogo() / "config" / "vantiro.json", R"({"chave":"0123456789abcde"})");
  EXPECT_FALSE(ponte.cliente(mod.base(), mod.pasta_jogo(), R"({"name":"Vantiro"})"));
  teste::escrever(mod.pasta_jogo() / "config" / "vantiro.json", R"({"chave":"0123456789abcdef"})");
  EXPECT_TRUE(ponte.cliente(mod.base(), mod.pasta_jogo(), R"({"name":"Vantiro"})"));
  // validade 0: every call probes.
  antes = mod.jogo().servidor().pedidos().size();
  ponte.cliente(mod.base(), mod.pasta_jogo(), std::nullopt, 0);
  ponte.cliente(mod.base(), mod.pasta_jogo(), std::nullopt, 0);
  EXPECT_EQ(mod.jogo().servidor().pedidos().size(), antes + 2);
}

TEST(Detector, JogoFechadoOuLonge) {
  Ponte ponte;
  EXPECT_FALSE(ponte.cliente("http://127.0.0.1:" + std::to_string(pares::porta_livre()), fs::path("/nao/existe")));
  EXPECT_FALSE(ponte.ativo());

  // The key never goes to an address off this computer; the user is told once.
  pares::ModVantiroFalso mod;
  std::vector<std::string> avisos;
  AVISO_MOD.ligar([&](std::string_view t) { avisos.emplace_back(t); });
  const std::string info = R"({"name":"Vantiro"})";
  for (const char* base : {"http://192.0.2.10:4567", "http://127.0.0.1.exemplo.com:4567", "http://usuario@127.0.0.1:1",
                           "ftp://127.0.0.1:4567"})
    EXPECT_FALSE(ponte.cliente(base, mod.pasta_jogo(), info)) << base;
  EXPECT_FALSE(ponte.cliente("ftp://127.0.0.1:4567", mod.pasta_jogo(), info));  // the same: not again
  AVISO_MOD.desligar();
  ASSERT_EQ(avisos.size(), 4u);
  EXPECT_NE(avisos[0].find("192.0.2.10"), std::string::npos);
  for (const char* base : {"http://127.0.0.1:4567", "http://localhost:1/", "http://[::1]:4567", "https://127.8.9.10"})
    EXPECT_TRUE(endereco_local(base)) << base;
}

}  // namespace
