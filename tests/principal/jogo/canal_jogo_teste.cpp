#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <mutex>
#include <thread>

#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "programa/minecraft/mod_vantiro.hpp"

namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

json cfg_para(const pares::ModJogo& mod, std::string chave = "") {
  return {{"minecraft_api", mod.base() + "//"}, {"minecraft_api_key", chave}, {"jogador", "Streamer01"}};
}

TEST(CanalJogo, ComandoSemBarrasComCorrecaoEResposta) {
  pares::ModJogo mod;
  mod.responder("damage", pares::ModJogo::ok("1,0"));
  json cfg = cfg_para(mod);
  EXPECT_EQ(principal::mc_exec(cfg, "/say hi"), "OK");
  EXPECT_EQ(principal::mc_exec(cfg, "//say   a&b=c+d á"), "OK");
  EXPECT_EQ(principal::mc_exec(cfg, "damage @e 5"), "OK 1,0");
  EXPECT_EQ(mod.textos(), (std::vector<std::string>{"say hi", "say   a&b=c+d á", "damage @e[limit=1] 5"}));
  for (const auto& p : mod.servidor().pedidos()) {
    EXPECT_EQ(p.metodo, "POST");
    EXPECT_EQ(p.alvo, "/v1/server/exec");  // trailing "/" of the address dropped
    EXPECT_EQ(p.cabecalhos.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(p.cabecalhos.count("key"), 0u);
  }
}

TEST(CanalJogo, ChaveNoGetENoPost) {
  pares::ModJogo mod;
  mod.exigir_chave("s3gredo");
  json cfg = cfg_para(mod, "s3gredo");
  EXPECT_EQ(principal::mc_exec(cfg, "seed"), "OK");
  EXPECT_EQ(principal::mc_request(cfg, "/v1/server"), R"({"name": "FakeMod", "version": "1.20.1"})");
  auto pedidos = mod.servidor().pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  for (const auto& p : pedidos) EXPECT_EQ(p.cabecalhos.at("key"), "s3gredo");
  // Without the key the mod refuses, and the refusal comes back as a reply, not a failure.
  EXPECT_EQ(principal::mc_exec(cfg_para(mod), "seed"), "HTTP 401 erro: unauthorized");
}

TEST(CanalJogo, SondaSemCorpoEComandoVazio) {
  pares::ModJogo mod;
  json cfg = cfg_para(mod);
  principal::mc_request(cfg, "/v1/server");
  EXPECT_EQ(principal::mc_request(cfg, "/v1/server/exec", std::string()), "OK");
  auto pedidos = mod.servidor().pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].metodo, "GET");
  EXPECT_EQ(pedidos[0].alvo, "/v1/server");
  EXPECT_TRUE(pedidos[0].corpo.empty());
  EXPECT_EQ(pedidos[0].cabecalhos.count("content-type"), 0u);
  EXPECT_EQ(pedidos[1].metodo, "POST");
  EXPECT_EQ(pedidos[1].corpo, "command=");
  EXPECT_EQ(mod.textos(), std::vector<std::string>{""});
}

TEST(CanalJogo, RespostasRoteirizadas) {
  pares::ModJogo mod;
  mod.responder("a", pares::ModJogo::texto("nope", 404));
  mod.responder("b", pares::ModJogo::texto("", 500));
  mod.responder("c", pares::ModJogo::texto("ocupado", 503));
  mod.responder("d", pares::ModJogo::erro("Unknown command"));
  mod.responder("e", pares::ModJogo::json(R"({"ok":true,"resultado":1})"));
  mod.responder("f", pares::ModJogo::texto("OK 1\xc3\x28 \xff fim"));
  mod.responder("g", pares::ModJogo::texto("  SEM_JOGADOR\n"));
  // A redirect is not the mod's answer; a 2xx with nothing to say is.
  mod.responder("h", pares::ModJogo::texto("<a href=\"/login\">Found</a>", 302));
  mod.responder("i", pares::ModJogo::texto("", 204));
  json cfg = cfg_para(mod);
  EXPECT_EQ(principal::mc_exec(cfg, "a"), "HTTP 404 erro: nope");
  EXPECT_EQ(principal::mc_exec(cfg, "b"), "HTTP 500 erro: ");
  EXPECT_EQ(principal::mc_exec(cfg, "c"), "HTTP 503 erro: ocupado");
  EXPECT_EQ(principal::mc_exec(cfg, "d"), "ERRO Unknown command");
  EXPECT_EQ(principal::mc_exec(cfg, "e"), R"({"ok":true,"resultado":1})");
  EXPECT_EQ(principal::mc_exec(cfg, "f"), "OK 1\xEF\xBF\xBD( \xEF\xBF\xBD fim");
  EXPECT_EQ(principal::mc_exec(cfg, "g"), "  SEM_JOGADOR\n");  // neither trimmed nor cut
  EXPECT_EQ(principal::mc_exec(cfg, "h"), "HTTP 302 erro: <a href=\"/login\">Found</a>");
  EXPECT_EQ(principal::mc_exec(cfg, "i"), "");
}

std::string no_laco(nucleo::Laco& laco, const json& cfg, std::string cmd,
                    std::chrono::milliseconds tempo = principal::TEMPO_CANAL) {
  return nucleo::rodar_ate(laco, principal::mc_exec_no_laco(std::make_shared<const json>(cfg), std::move(cmd), tempo));
}

// The loop's road answers every reply as the blocking one and sends the mod the same request.
TEST(CanalJogo, NoLacoComoOBloqueante) {
  pares::ModJogo mod;
  mod.responder("a", pares::ModJogo::texto("nope", 404));
  mod.responder("c", pares::ModJogo::texto("ocupado", 503));
  mod.responder("d", pares::ModJogo::erro("Unknown command"));
  mod.responder("f", pares::ModJogo::texto("OK 1\xc3\x28 \xff fim"));
  mod.responder("g", pares::ModJogo::texto("  SEM_JOGADOR\n"));
  mod.responder("damage", pares::ModJogo::ok("1,0"));
  mod.exigir_chave("s3gredo");
  json cfg = cfg_para(mod, "s3gredo");
  nucleo::Laco laco;
  for (const char* cmd : {"/say hi", "//say   a&b=c+d á", "damage @e 5", "a", "c", "d", "f", "g"}) {
    mod.servidor().limpar_pedidos();
    const std::string bloqueante = principal::mc_exec(cfg, cmd);
    const pares::Pedido visto_bloqueante = mod.servidor().pedidos().at(0);
    mod.servidor().limpar_pedidos();
    EXPECT_EQ(no_laco(laco, cfg, cmd), bloqueante) << cmd;
    const pares::Pedido visto = mod.servidor().pedidos().at(0);
    EXPECT_EQ(visto.alvo, visto_bloqueante.alvo);
    EXPECT_EQ(visto.corpo, visto_bloqueante.corpo) << cmd;
    EXPECT_EQ(visto.cabecalhos.at("key"), "s3gredo");
    EXPECT_EQ(visto.cabecalhos.at("content-type"), visto_bloqueante.cabecalhos.at("content-type"));
  }
  EXPECT_EQ(no_laco(laco, cfg_para(mod), "seed"), "HTTP 401 erro: unauthorized");

  // A hung game and a closed port fail as on the blocking road; the loop goes on afterwards.
  mod.responder("travar", pares::ModJogo::pendurar());
  try {
    no_laco(laco, cfg, "travar", 300ms);
    FAIL() << "a hung game must raise";
  } catch (const plataforma::ErroHttp& e) {
    EXPECT_EQ(e.tipo(), plataforma::ErroHttp::Tipo::tempo);
  }
  EXPECT_EQ(no_laco(laco, cfg, "say ok", 2s), "OK");
  json recusado = {{"minecraft_api", "http://127.0.0.1:" + std::to_string(pares::porta_livre())}};
  EXPECT_THROW(no_laco(laco, recusado, "say"), plataforma::ErroHttp);
  // An address that is not this computer's network keeps the blocking road (and its failures).
  json ruim = {{"minecraft_api", "nao eh endereco"}};
  EXPECT_THROW(no_laco(laco, ruim, "say"), plataforma::ErroHttp);
}

TEST(CanalJogo, TravadoViraTempoEsgotado) {
  pares::ModJogo mod;
  mod.responder("travar", pares::ModJogo::pendurar());
  json cfg = cfg_para(mod);
  auto inicio = std::chrono::steady_clock::now();
  try {
    principal::mc_exec(cfg, "travar", 300ms);
    FAIL() << "a hung game must raise";
  } catch (const plataforma::ErroHttp& e) {
    EXPECT_EQ(e.tipo(), plataforma::ErroHttp::Tipo::tempo);
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
  }
  // Its own limit ended it, not the channel's usual one (the only other that could).
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, principal::TEMPO_CANAL / 2);
  // The channel still works afterwards.
  EXPECT_EQ(principal::mc_exec(cfg, "say ok"), "OK");
}

TEST(CanalJogo, FalhasDeTransporteSobem) {
  json recusado = {{"minecraft_api", "http://127.0.0.1:" + std::to_string(pares::porta_livre())}};
  EXPECT_THROW(principal::mc_exec(recusado, "say"), plataforma::ErroHttp);
  json ruim = {{"minecraft_api", "nao eh endereco"}};
  EXPECT_THROW(principal::mc_request(ruim, "/v1/server"), plataforma::ErroHttp);
}

TEST(CanalJogo, PosicaoDoJogador) {
  struct Caso {
    std::string resposta;
    std::optional<principal::Posicao> pos;
  } casos[] = {
      {"Streamer01 has the following entity data: [12.5d, 64.0d, -3.25d]", principal::Posicao{12.5, 64.0, -3.25}},
      {"x [12d, 64d, -3d] y", principal::Posicao{12.0, 64.0, -3.0}},
      {"[ 1.5d ,2d,  3d ]", principal::Posicao{1.5, 2.0, 3.0}},
      {"[1e3d, 2d, 3d]", std::nullopt},
      {"[1.0, 2.0, 3.0]", std::nullopt},
      {"[+1d, 2d, 3d]", std::nullopt},
      {"[1.d, 2d, 3d]", std::nullopt},
      {"ERRO sem posição", std::nullopt},
      {"SEM_JOGADOR", std::nullopt},
      {"OK", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(principal::ler_posicao(c.resposta), c.pos) << c.resposta;

  pares::ModJogo mod;
  mod.responder("data get entity Streamer01 Pos",
                pares::ModJogo::texto("Streamer01 has the following entity data: [-37.4d, 71.0d, 18.9d]"));
  json cfg = cfg_para(mod);
  EXPECT_EQ(principal::get_player_pos(cfg), (principal::Posicao{-37.4, 71.0, 18.9}));
  mod.padrao(pares::ModJogo::texto("HTTP 500", 500));
  cfg["jogador"] = "Outro";
  EXPECT_EQ(principal::get_player_pos(cfg), std::nullopt);
  EXPECT_EQ(mod.textos().back(), "data get entity Outro Pos");
}

TEST(CanalJogo, PonteBedrockAtivaDesviaTudo) {
  pares::ModJogo mod;
  json cfg = cfg_para(mod);
  cfg["usar_mod_vantiro"] = false;
  std::vector<std::string> na_ponte;
  bool ativa = true;
  principal::ponte_bedrock.ligar([&] {
    return std::make_shared<const principal::PonteBedrock>(principal::PonteBedrock{
        [&] { return ativa; },
        [] { return std::string(R"({"name": "Vantiro", "edicao": "bedrock"})"); },
        [&](const json&, const std::string& l) {
          na_ponte.push_back(l);
          return std::string("OK 1");
        },
        [] { return std::shared_ptr<principal::ClienteMod>(); },
        [] { return std::optional<double>(); },
        {},  // no exec_comecado: exec on a worker
    });
  });
  principal::servicos_protecao.ligar([] {
    principal::ServicosProtecao s;
    s.protecao_ok = [] { return true; };
    s.protecao_reescrever = [](const std::string& c) { return "reescrito " + c; };
    return std::make_shared<const principal::ServicosProtecao>(std::move(s));
  });
  EXPECT_EQ(principal::mc_request(cfg, "/v1/server"), R"({"name": "Vantiro", "edicao": "bedrock"})");
  EXPECT_EQ(principal::mc_exec(cfg, "//damage @e 5"), "OK 1");
  EXPECT_EQ(na_ponte, std::vector<std::string>{"damage @e 5"});  // no limit added, no rewrite
  nucleo::Laco laco;
  EXPECT_EQ(no_laco(laco, cfg, "/say pela ponte"), "OK 1");
  EXPECT_EQ(na_ponte.back(), "say pela ponte");
  EXPECT_TRUE(mod.servidor().pedidos().empty());

  // The bridge gone: the Java route, with the protection rewrite and the damage correction.
  ativa = false;
  EXPECT_EQ(principal::mc_exec(cfg, "/damage @e 5"), "OK");
  EXPECT_EQ(no_laco(laco, cfg, "/damage @e 6"), "OK");
  EXPECT_EQ(mod.textos(), (std::vector<std::string>{"reescrito damage @e[limit=1] 5", "reescrito damage @e[limit=1] 6"}));
  EXPECT_EQ(principal::mod_vantiro(cfg), nullptr);  // usar_mod_vantiro false

  // A protection that fails or refuses keeps the line from the game: the caller gets the reason.
  const std::size_t antes = mod.textos().size();
  for (int caso = 0; caso < 2; ++caso) {
    principal::servicos_protecao.ligar([caso] {
      principal::ServicosProtecao s;
      if (caso == 0) s.protecao_ok = []() -> bool { throw std::runtime_error("quebrou"); };
      else {
        s.protecao_ok = [] { return true; };
        s.protecao_reescrever = [](const std::string&) -> std::string { throw std::runtime_error("clone recusado"); };
      }
      return std::make_shared<const principal::ServicosProtecao>(std::move(s));
    });
    EXPECT_THROW(principal::proteger_cmd("fill a"), principal::ComandoRecusado);
    const std::string r = principal::mc_exec(cfg, "/clone 0 0 0 1 1 1 5 5 5");
    EXPECT_EQ(r, caso == 0 ? "ERRO a proteção não enviou o comando: quebrou"
                           : "ERRO a proteção não enviou o comando: clone recusado");
    EXPECT_EQ(no_laco(laco, cfg, "/clone 0 0 0 1 1 1 5 5 5"), r);
  }
  EXPECT_EQ(mod.textos().size(), antes);
  // Not alive: the rewriting with the game's own commands, which may refuse too; without one, the
  // line goes as written.
  principal::servicos_protecao.ligar([] {
    principal::ServicosProtecao s;
    s.protecao_ok = [] { return false; };
    s.protecao_reescrever = [](const std::string&) -> std::string { throw std::runtime_error("nunca"); };
    s.protecao_sem_pacote = [](const std::string& c) -> std::string {
      if (c.starts_with("clone")) throw std::runtime_error("clone recusado");
      return "sem pacote " + c;
    };
    return std::make_shared<const principal::ServicosProtecao>(std::move(s));
  });
  EXPECT_EQ(principal::proteger_cmd("fill a"), "sem pacote fill a");
  EXPECT_EQ(principal::mc_exec(cfg, "/clone 0 0 0 1 1 1 5 5 5"), "ERRO a proteção não enviou o comando: clone recusado");
  EXPECT_EQ(mod.textos().size(), antes);
  principal::servicos_protecao.ligar([] {
    principal::ServicosProtecao s;
    s.protecao_ok = [] { return false; };
    s.protecao_reescrever = [](const std::string&) -> std::string { throw std::runtime_error("nunca"); };
    return std::make_shared<const principal::ServicosProtecao>(std::move(s));
  });
  EXPECT_EQ(principal::proteger_cmd("fill a"), "fill a");
  principal::servicos_protecao.desligar();
  principal::ponte_bedrock.desligar();
  EXPECT_EQ(principal::proteger_cmd("fill a"), "fill a");
}

// On the loop the bridge's command starts where the loop runs (the line goes out from there) and
// only its wait for the answer goes to a worker; what the first half throws reaches the caller.
TEST(CanalJogo, PonteComecaNoLacoEEsperaNoTrabalhador) {
  json cfg = {{"jogador", "Streamer01"}};
  std::mutex m;
  std::vector<std::string> inteiros, comecados;
  std::thread::id onde_comecou, onde_terminou;
  principal::PonteBedrock b{
      [] { return true; },
      [] { return std::string("{}"); },
      [&](const json&, const std::string& l) {
        std::lock_guard g(m);
        inteiros.push_back(l);
        return std::string("OK 1");
      },
      [] { return std::shared_ptr<principal::ClienteMod>(); },
      [] { return std::optional<double>(); },
      {},  // exec_comecado, set below
  };
  b.exec_comecado = [&](const json& c, const std::string& l) -> std::function<std::string()> {
    if (l == "falha") throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::conexao, "Minecraft Bedrock desconectado");
    {
      std::lock_guard g(m);
      comecados.push_back(l + " " + c.value("jogador", ""));
      onde_comecou = std::this_thread::get_id();
    }
    return [&, l] {
      std::lock_guard g(m);
      onde_terminou = std::this_thread::get_id();
      return "OK 1 " + l;
    };
  };
  principal::ponte_bedrock.ligar([p = std::make_shared<const principal::PonteBedrock>(std::move(b))] { return p; });
  nucleo::Laco laco;
  EXPECT_EQ(no_laco(laco, cfg, "//say oi"), "OK 1 say oi");
  {
    std::lock_guard g(m);
    EXPECT_EQ(comecados, std::vector<std::string>{"say oi Streamer01"});
    EXPECT_EQ(onde_comecou, std::this_thread::get_id()) << "the loop runs on the test's thread";
    EXPECT_NE(onde_terminou, std::this_thread::get_id());
  }
  try {
    no_laco(laco, cfg, "falha");
    ADD_FAILURE() << "a falha da primeira metade não chegou";
  } catch (const plataforma::ErroHttp& e) {
    EXPECT_STREQ(e.what(), "Minecraft Bedrock desconectado");
  }
  // The blocking road keeps the whole call.
  EXPECT_EQ(principal::mc_exec(cfg, "/say inteiro"), "OK 1");
  EXPECT_EQ(inteiros, std::vector<std::string>{"say inteiro"});
  principal::ponte_bedrock.desligar();
}

TEST(CanalJogo, ModVantiroPerguntaAoDetector) {
  pares::ModJogo mod;
  json cfg = cfg_para(mod);
  std::optional<std::string> visto_info;
  std::string vista_base;
  std::optional<std::filesystem::path> vista_raiz;
  principal::detector_mod.ligar([&] {
    return std::make_shared<const principal::DetectorMod>(principal::DetectorMod{
        [](const json&) -> std::optional<std::filesystem::path> { throw std::runtime_error("sem pasta"); },
        [&](const std::string& base, const std::optional<std::filesystem::path>& raiz,
            const std::optional<std::string>& info) {
          vista_base = base;
          vista_raiz = raiz;
          visto_info = info;
          return std::shared_ptr<principal::ClienteMod>();
        },
        {},  // em_cache, fresco and decidir: none
        {},
        {},
    });
  });
  principal::mod_vantiro(cfg, std::string("{}"));
  EXPECT_EQ(vista_base, cfg["minecraft_api"].get<std::string>());
  EXPECT_FALSE(vista_raiz);  // the folder search failed: none
  EXPECT_EQ(visto_info, std::string("{}"));
  // A detector without a kept decision: the answer without waiting is unknown.
  EXPECT_FALSE(principal::mod_vantiro_sem_espera(cfg));
  principal::detector_mod.desligar();
  EXPECT_FALSE(principal::mod_vantiro_sem_espera(cfg));
}

// Kept fresh from outside the requests: decided again (the folder searched, the game probed) only
// once the kept decision is 20 s old, never while it is younger, nor with the mod turned off.
TEST(CanalJogo, RenovarModVantiroSoComADecisaoEnvelhecendo) {
  pares::ModJogo mod;
  json cfg = cfg_para(mod);
  bool fresco = true;
  double idade_pedida = -1;
  int pastas = 0;
  std::vector<std::string> decididas;
  principal::detector_mod.ligar([&] {
    principal::DetectorMod d;
    d.pasta_jogo = [&](const json&) -> std::optional<std::filesystem::path> {
      ++pastas;
      return std::filesystem::path("/jogo");
    };
    d.fresco = [&](double idade) {
      idade_pedida = idade;
      return fresco;
    };
    d.decidir = [&](const std::string& base, const std::optional<std::filesystem::path>& raiz) {
      decididas.push_back(base + " " + (raiz ? raiz->generic_string() : "-"));
    };
    return std::make_shared<const principal::DetectorMod>(std::move(d));
  });
  principal::renovar_mod_vantiro(cfg);
  EXPECT_EQ(idade_pedida, principal::RENOVAR_MOD_VANTIRO_S);
  EXPECT_EQ(pastas, 0);
  EXPECT_TRUE(decididas.empty());
  fresco = false;
  principal::renovar_mod_vantiro(cfg);
  EXPECT_EQ(pastas, 1);
  ASSERT_EQ(decididas.size(), 1u);
  EXPECT_TRUE(decididas[0].starts_with(mod.base()) && decididas[0].ends_with(" /jogo")) << decididas[0];
  cfg["usar_mod_vantiro"] = false;
  principal::renovar_mod_vantiro(cfg);
  EXPECT_EQ(decididas.size(), 1u);
  principal::detector_mod.desligar();
}

TEST(CanalJogo, ModVantiroSemEsperaSoComDecisaoGuardada) {
  pares::ModJogo mod;
  json cfg = cfg_para(mod);
  std::shared_ptr<principal::ClienteMod> cli =
      std::make_shared<programa::mod_vantiro::Cliente>("http://127.0.0.1:1", "chave-0123456789abcdef");
  std::optional<std::shared_ptr<principal::ClienteMod>> guardado;
  int pastas = 0, sondas = 0;
  principal::detector_mod.ligar([&] {
    principal::DetectorMod d;
    d.pasta_jogo = [&](const json&) -> std::optional<std::filesystem::path> {
      ++pastas;
      return std::nullopt;
    };
    d.cliente = [&](const std::string&, const std::optional<std::filesystem::path>&,
                    const std::optional<std::string>&) {
      ++sondas;
      return std::shared_ptr<principal::ClienteMod>();
    };
    d.em_cache = [&] { return guardado; };
    return std::make_shared<const principal::DetectorMod>(std::move(d));
  });
  // Nothing kept: unknown, and nothing was searched or probed.
  EXPECT_FALSE(principal::mod_vantiro_sem_espera(cfg));
  // A kept client, and a kept "none", are answers.
  guardado = cli;
  ASSERT_TRUE(principal::mod_vantiro_sem_espera(cfg));
  EXPECT_EQ(*principal::mod_vantiro_sem_espera(cfg), cli);
  guardado = std::shared_ptr<principal::ClienteMod>();
  ASSERT_TRUE(principal::mod_vantiro_sem_espera(cfg));
  EXPECT_FALSE(*principal::mod_vantiro_sem_espera(cfg));
  // The mod turned off in the settings: none, whatever is kept.
  guardado = cli;
  cfg["usar_mod_vantiro"] = false;
  ASSERT_TRUE(principal::mod_vantiro_sem_espera(cfg));
  EXPECT_FALSE(*principal::mod_vantiro_sem_espera(cfg));
  // A Bedrock game on the bridge: the bridge's own client at once, the one mod_vantiro gives,
  // with nothing kept and the Java mod turned off; without the game, the kept answer again.
  std::shared_ptr<principal::ClienteMod> da_ponte =
      std::make_shared<programa::mod_vantiro::Cliente>("http://127.0.0.1:2", "chave-fedcba9876543210");
  bool ativa = true;
  int feitos = 0;
  principal::ponte_bedrock.ligar([&] {
    return std::make_shared<const principal::PonteBedrock>(principal::PonteBedrock{
        [&] { return ativa; }, [] { return std::string(); },
        [](const json&, const std::string&) { return std::string("OK 1"); },
        [&] {
          ++feitos;
          return da_ponte;
        },
        [] { return std::optional<double>(); }, {}});
  });
  guardado = std::nullopt;
  ASSERT_TRUE(principal::mod_vantiro_sem_espera(cfg));
  EXPECT_EQ(*principal::mod_vantiro_sem_espera(cfg), da_ponte);
  EXPECT_EQ(principal::mod_vantiro(cfg), da_ponte);
  EXPECT_EQ(feitos, 3);
  ativa = false;
  guardado = cli;
  ASSERT_TRUE(principal::mod_vantiro_sem_espera(cfg));
  EXPECT_FALSE(*principal::mod_vantiro_sem_espera(cfg));  // usar_mod_vantiro false
  cfg.erase("usar_mod_vantiro");
  ASSERT_TRUE(principal::mod_vantiro_sem_espera(cfg));
  EXPECT_EQ(*principal::mod_vantiro_sem_espera(cfg), cli);
  principal::ponte_bedrock.desligar();
  EXPECT_EQ(pastas, 0);
  EXPECT_EQ(sondas, 0);
  principal::detector_mod.desligar();
}

TEST(CanalJogo, ComandosSimultaneosEmConexoesProprias) {
  pares::ModJogo mod;
  mod.responder("lento", [] {
    pares::Resposta r = pares::ModJogo::ok("1");
    r.atraso = 200ms;
    return r;
  }());
  json cfg = cfg_para(mod);
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) ts.emplace_back([&] { EXPECT_EQ(principal::mc_exec(cfg, "lento"), "OK 1"); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(mod.servidor().maximo_em_andamento(), 4);
  int maximo = 0;
  for (const auto& c : mod.comandos()) maximo = std::max(maximo, c.em_andamento);
  EXPECT_EQ(maximo, 4);
}

}  // namespace
