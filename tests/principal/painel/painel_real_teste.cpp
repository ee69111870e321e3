// The panel of the real program against its fakes: the page with its policy, the command box
// starting the run, the backup download, the console word, and the page in a real browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "nucleo/cripto.hpp"
#include "principal/config/config.hpp"

#include "nucleo/arquivos.hpp"
#include "pares/servidor_http.hpp"
#include "pares/streamerbot_falso.hpp"
#include "pares/tcp_roteirizado.hpp"
#include "principal/painel/painel.hpp"
#include "programa/dados/copia_seguranca.hpp"
#include "tests/principal/apoio/navegador_apoio.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/espera.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

struct PainelReal : teste::ProgramaReal {
  int porta;
  explicit PainelReal(int p, Json mais = Json::object(), std::function<void(pares::ModJogo&)> jogo = {})
      : ProgramaReal({.extra = [&] {
                        Json e{{"painel_modo", "janela"}, {"painel_porta", p}};
                        for (auto& [k, v] : mais.items()) e[k] = v;
                        return e;
                      }(),
                      .preparar_jogo = std::move(jogo)}),
        porta(p) {}
  std::string url() const { return "http://127.0.0.1:" + std::to_string(porta) + "/"; }
};

TEST(PainelReal, PaginaComandoCopiaEConsole) {
  PainelReal v(pares::porta_livre());
  ASSERT_TRUE(v.p->esperar_saida("Painel de controle: " + v.url() + "  (digite 'painel'", 60s)) << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 30s)) << v.contexto();
  // The page, with the policy that names its own inline scripts.
  teste::Resposta r = teste::bruto(v.porta, teste::pedido("GET", "/"));
  ASSERT_EQ(r.status, 200) << v.contexto();
  std::string pagina = nucleo::ler_bytes(std::filesystem::path(VANTIRO_PASTA_PROGRAMA) / "painel.html");
  // The page files of the program folder take the markers' places: the shared ones ("modulos.")
  // first, then the others in name order.
  std::vector<std::string> nomes;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(VANTIRO_PASTA_PROGRAMA) / "modulos" / "web"))
    nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
    const bool ca = a.rfind("modulos.", 0) == 0, cb = b.rfind("modulos.", 0) == 0;
    return ca != cb ? ca : a < b;
  });
  std::string css, js;
  for (const auto& n : nomes) {
    if (n.size() > 4 && n.substr(n.size() - 4) == ".css") css += "<link rel=\"stylesheet\" href=\"/modulos/web/" + n + "\">";
    if (n.size() > 3 && n.substr(n.size() - 3) == ".js") js += "<script src=\"/modulos/web/" + n + "\"></script>";
  }
  ASSERT_NE(js.find("modulos.painel.js"), std::string::npos);
  const auto c = pagina.find("<!--MODULOS-CSS-->"), j = pagina.find("<!--MODULOS-JS-->");
  EXPECT_EQ(r.corpo, pagina.substr(0, c) + css + pagina.substr(c + 18, j - c - 18) + js + pagina.substr(j + 17));
  std::string hashes = principal::hashes_scripts(pagina);
  ASSERT_FALSE(hashes.empty());
  EXPECT_NE(r.cab("Content-Security-Policy").find("script-src 'self'" + hashes + ";"), std::string::npos);
  // The command box starts the run.
  r = teste::bruto(v.porta, teste::pedido("POST", "/api/comando", "X-Painel: 1\r\n", "{\"texto\": \"iniciar\"}"));
  EXPECT_EQ(Json::parse(r.corpo).value("ok", false), true) << r.corpo;
  EXPECT_TRUE(v.p->esperar_saida("INICIANDO (painel): conectando ao TikFinity e ao Minecraft...", 30s)) << v.contexto();
  // The snapshot the page polls.
  const auto iniciado = [](const Json& f) { return f.value("inicio", Json::object()).value("iniciado", false); };
  const Json f = teste::get_ate(v.porta, "/api/estado", [&](const Json& e) {
    EXPECT_EQ(e.value("jogador", ""), "Streamer01");
    return iniciado(e);
  });
  EXPECT_TRUE(iniciado(f)) << v.contexto();
  // The action test runs the lines in the game and answers what happened.
  r = teste::bruto(v.porta, teste::pedido("POST", "/api/acoes/testar", "X-Painel: 1\r\n",
                                          "{\"linhas\": [\"say teste do painel\"], \"nome\": \"T\"}"));
  Json teste_acao = Json::parse(r.corpo);
  EXPECT_EQ(teste_acao.value("ok", false), true) << r.corpo;
  EXPECT_EQ(teste_acao.value("estado", ""), "feito") << r.corpo;
  EXPECT_EQ(teste_acao.value("total", 0), 1) << r.corpo;
  bool chegou = false;
  for (const auto& c : v.jogo.textos()) chegou |= c.find("say teste do painel") != std::string::npos;
  EXPECT_TRUE(chegou);
  // The backup download.
  r = teste::bruto(v.porta, teste::pedido("GET", "/api/copia/baixar"));
  EXPECT_EQ(r.cab("Content-Type"), "application/zip");
  EXPECT_EQ(r.corpo.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(r.cab("Content-Disposition").substr(0, 35), "attachment; filename=\"vantiro-copia");
  // The console word prints the address.
  v.p->escrever("painel\n");
  EXPECT_TRUE(v.p->esperar_saida("Painel de controle: " + v.url() + "\n", 30s)) << v.contexto();
  EXPECT_TRUE(std::filesystem::exists(v.dados.caminho() / "painel_porta.txt"));
  EXPECT_EQ(nucleo::ler_bytes(v.dados.caminho() / "painel_porta.txt"), std::to_string(v.porta));
}

// The mod's own HTTP failure in the console lines of an action and of "Proteger Stronghold", as
// the command box hands them back: the card's words, the status without the protocol's English
// phrase.
TEST(PainelReal, ConsoleDizAFalhaDoModEmPalavras) {
  PainelReal v(pares::porta_livre(), Json{{"iniciar_ao_abrir", true}},
               [](pares::ModJogo& j) { j.padrao(pares::ModJogo::texto("Internal Server Error", 500)); });
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 90s)) << v.contexto();
  const auto postar = [&](const std::string& rota, const Json& corpo) {
    const teste::Resposta r = teste::bruto(v.porta, teste::pedido("POST", rota, "X-Painel: 1\r\n", corpo.dump()));
    EXPECT_EQ(r.status, 200) << r.bruto;
    return Json::parse(r.corpo, nullptr, false);
  };
  const std::size_t antes = v.p->saida().size();
  struct Aperto {
    const char* nome;
    std::function<Json()> apertar;
  };
  const Aperto apertos[] = {
      {"Proteger Stronghold", [&] { return postar("/api/comando", Json{{"texto", "proteger stronghold"}}); }},
      {"Testar uma ação",
       [&] { return postar("/api/acoes/testar", Json{{"nome", "T"}, {"linhas", {"give @p minecraft:diamond 1"}}}); }},
  };
  for (const auto& a : apertos) {
    SCOPED_TRACE(a.nome);
    const Json r = a.apertar();
    EXPECT_EQ(r.dump().find("Internal Server Error"), std::string::npos) << r.dump();
  }
  ASSERT_TRUE(v.p->esperar_saida("FALHOU: give @p minecraft:diamond 1 -> o mod do jogo deu erro (HTTP 500)", 60s))
      << v.contexto();
  ASSERT_TRUE(v.p->esperar_saida("run locate structure minecraft:stronghold -> o mod do jogo deu erro (HTTP 500)", 60s))
      << v.contexto();
  const std::string console = v.p->saida().substr(antes);
  EXPECT_EQ(console.find("Internal Server Error"), std::string::npos) << console;
  EXPECT_NE(console.find("-> o mod do jogo deu erro (HTTP 500)"), std::string::npos) << console;
  // The diary keeps the mod's own words.
  EXPECT_TRUE(teste::esperar_que([&] {
    return teste::ler(v.dados.caminho() / "registro.txt").find("HTTP 500 erro: Internal Server Error") != std::string::npos;
  }, 30s)) << teste::ler(v.dados.caminho() / "registro.txt");
}

// The mod's reply cut short after the game took an action's command (fewer bytes than it
// declared, then the connection closed): the action test's card, its failed line and the console
// say the reply came cut and the command may have run, not that the game was silent, and the
// command reached the game once.
TEST(PainelReal, RespostaCortadaNoTesteDeAcao) {
  const std::string texto = "a resposta do jogo veio cortada (o comando pode ter rodado)";
  const auto diamante = [](const std::string& c) { return c.find("minecraft:diamond 7") != std::string::npos; };
  PainelReal v(pares::porta_livre(), Json{{"iniciar_ao_abrir", true}}, [&](pares::ModJogo& j) {
    j.responder_com([&](const std::string& c) -> std::optional<pares::Resposta> {
      if (!diamante(c)) return std::nullopt;
      pares::Resposta r;
      r.cabecalhos = {{"Content-Length", "40"}};
      r.fluxo = [](pares::Fluxo& f) { f.escrever("Gave 7 [Diamond] to Str"); };  // closed on return
      return r;
    });
  });
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", apoio::PRAZO_LONGO)) << v.contexto();
  const std::size_t antes = v.p->saida().size();
  const teste::Resposta r = teste::bruto(
      v.porta, teste::pedido("POST", "/api/acoes/testar", "X-Painel: 1\r\n",
                             Json{{"nome", "T"}, {"linhas", {"give @p minecraft:diamond 7"}}}.dump()));
  ASSERT_EQ(r.status, 200) << r.bruto;
  const Json t = Json::parse(r.corpo, nullptr, false);
  EXPECT_EQ(t.value("estado", ""), "cortada") << r.corpo;
  ASSERT_TRUE(t.contains("falhas") && t["falhas"].is_array() && t["falhas"].size() == 1u) << r.corpo;
  EXPECT_EQ(t["falhas"][0].value("saida", ""), texto) << r.corpo;
  ASSERT_TRUE(v.p->esperar_saida("FALHOU: give @p minecraft:diamond 7 -> " + texto, apoio::PRAZO_LONGO)) << v.contexto();
  const auto enviados = v.jogo.textos();
  EXPECT_EQ(std::count_if(enviados.begin(), enviados.end(), diamante), 1) << teste::juntar_linhas(enviados);
  const std::string console = v.p->saida().substr(antes);
  EXPECT_EQ(console.find("não respondeu"), std::string::npos) << console;
  EXPECT_EQ(console.find("sem resposta"), std::string::npos) << console;
}

// A console word refused (a wrong value, a name that is no player's, a word without what it
// needs) is a failure in the command box's answer, with the refusal's own words; a word that did
// its work is not.
TEST(PainelReal, RecusaDoConsoleEhFalhaNoCartao) {
  PainelReal v(pares::porta_livre());
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  struct Caso {
    const char* texto;
    bool ok;
    const char* erro;  // the start of the answer's `erro`
  };
  const Caso casos[] = {
      {"nick @a", false, "Nick inválido"},
      {"nick Ana\" @a", false, "Nick inválido"},
      {"nick Ana\u00a0Maria", false, "Nick inválido"},
      {"nick Ana\u2028Maria", false, "Nick inválido"},
      {"iniciar auto talvez", false, "Use: iniciar auto sim"},
      {"resetfila agora", false, "Use: resetfila"},
      {"profundidade muita", false, "Use um número"},
      {"bloco coisa_que_nao_existe", false, "Não achei o bloco"},
      {"bloco bedrock liberar", false, ""},
      {"desproteger 7", false, "Use: desproteger"},
      {"idiomas painel xx", false, "Use: idiomas painel"},
      {"painel", true, ""},
      {"nick Ana Maria", true, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const teste::Resposta r =
        teste::bruto(v.porta, teste::pedido("POST", "/api/comando", "X-Painel: 1\r\n", Json{{"texto", c.texto}}.dump()));
    ASSERT_EQ(r.status, 200) << r.bruto;
    const Json j = Json::parse(r.corpo);
    EXPECT_EQ(j.value("ok", !c.ok), c.ok) << r.corpo;
    if (!c.ok) {
      EXPECT_FALSE(j.value("erro", "").empty()) << r.corpo;
      EXPECT_EQ(j.value("erro", "").rfind(c.erro, 0), 0u) << r.corpo;
    }
  }
}

// "mundo" from the command box when the world cannot be made: the answer's reason (what the banner
// shows) is the whole sentence in the user's words, never a bare code or a type name; the diary
// keeps the failure's detail.
TEST(PainelReal, MundoQueNaoFoiCriadoDizPorQue) {
  apoio::PastaTemporaria jogo;
  const std::filesystem::path saves = jogo.caminho() / "mc" / "saves";
  PainelReal v(pares::porta_livre(), Json{{"pasta_saves", saves.string()}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    const char* inicio;  // how the reason starts
  };
  const Caso casos[] = {
      {"sem a pasta do jogo", [] {}, "Não achei a pasta do Minecraft. Abra o jogo uma vez"},
      {"modelo que não é NBT",
       [&] {
         std::filesystem::create_directories(saves / "modelo");
         std::ofstream(saves / "modelo" / "level.dat") << "isto não é NBT";
       },
       "Não consegui criar o mundo: "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    c.preparar();
    const teste::Resposta r =
        teste::bruto(v.porta, teste::pedido("POST", "/api/comando", "X-Painel: 1\r\n", "{\"texto\": \"mundo\"}"));
    ASSERT_EQ(r.status, 200) << r.bruto;
    const Json j = Json::parse(r.corpo);
    const std::string erro = j.value("erro", "");
    EXPECT_EQ(j.value("ok", true), false) << r.corpo;
    EXPECT_EQ(erro.rfind(c.inicio, 0), 0u) << r.corpo;
    EXPECT_GT(erro.size(), std::string(c.inicio).size() + 10) << r.corpo;
    EXPECT_EQ(erro.back(), '.') << r.corpo;
    for (const char* fora : {"_error", "Erro", "::", "não criou o mundo: pasta"}) EXPECT_EQ(erro.find(fora), std::string::npos) << r.corpo;
  }
  EXPECT_NE(teste::ler(v.dados.caminho() / "registro.txt").find("detalhe da falha ao criar o mundo: "), std::string::npos);
}

// "Instalar o mod corrigido" that cannot install (no game folder on this machine): the answer's
// reason is the installer's own words, so the page's banner and the card both show what happened
// rather than a generic failure first.
TEST(PainelReal, InstalarOModQueNaoSaiDizPorQueNaResposta) {
  PainelReal v(pares::porta_livre());
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  const teste::Resposta r = teste::bruto(v.porta, teste::pedido("POST", "/api/mod/instalar", "X-Painel: 1\r\n", "{}"));
  ASSERT_EQ(r.status, 200) << r.bruto;
  const Json j = Json::parse(r.corpo);
  ASSERT_EQ(j.value("ok", true), false) << r.corpo;
  const std::string erro = j.value("erro", "");
  EXPECT_GT(erro.size(), 10u) << r.corpo;
  EXPECT_EQ(erro, j.value("texto", "")) << r.corpo;
  for (const char* fora : {"_error", "::", "Exception"}) EXPECT_EQ(erro.find(fora), std::string::npos) << r.corpo;
}

// Sounds that together pass what a restore accepts: three that each take a third of the total, and
// one small one.
void sons_demais(const std::filesystem::path& d) {
  std::filesystem::create_directories(d / "sons_meus");
  const std::string grande(programa::copia_seguranca::MAX_TOTAL / 3 + 1, 'x');
  for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) std::ofstream(d / "sons_meus" / n) << grande;
  std::ofstream(d / "sons_meus" / "d.mp3") << "som pequeno";
}

// Sounds that together pass what a restore accepts: the backup leaves out those that do not fit
// and says so in the diary, and the restore's check takes the archive the panel handed out.
TEST(PainelReal, CopiaComSonsDemaisEAceitaPelaConferencia) {
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}},
                         .antes_de_abrir = sons_demais});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  teste::Resposta copia = teste::bruto(porta, teste::pedido("GET", "/api/copia/baixar"));
  ASSERT_EQ(copia.status, 200) << v.contexto();
  const std::string corpo = "{\"dados\": \"" + nucleo::base64_codificar(copia.corpo) + "\"}";
  teste::Resposta r = teste::bruto(porta, teste::pedido("POST", "/api/copia/conferir", "X-Painel: 1\r\n", corpo));
  const Json conferida = Json::parse(r.corpo, nullptr, false);
  EXPECT_EQ(conferida.value("ok", false), true) << r.corpo;
  EXPECT_TRUE(v.no_diario("1 som ficou de fora para a cópia caber no limite que a restauração aceita (45 MB): "
                          "guarde-os à parte: sons_meus/c.mp3"))
      << v.diario();
  // Also where the streamer downloads it: the panel reads this beside the file.
  EXPECT_EQ(copia.cab("X-Copia-Sons-Fora"), R"({"n":1,"limite_mb":45,"sons":["sons_meus/c.mp3"]})");
}

// After a backup is restored the settings in memory would undo it at their next save: until the
// program has restarted every change is refused, saying why, in the reply, on the console and on
// the problem board; config.json stays as the backup left it. Then the program restarts itself
// without saving, and the new copy opens on the restored settings. The fake game holds the
// restart's announcement to the players until the refusals are seen, so the restart waits for them.
TEST(PainelReal, DepoisDeRestaurarMudancasSaoRecusadasEOProgramaReinicia) {
  auto soltar = std::make_shared<std::atomic<bool>>(false);
  auto anunciado = std::make_shared<std::atomic<bool>>(false);
  PainelReal v(pares::porta_livre(), Json::object(), [soltar, anunciado](pares::ModJogo& j) {
    j.responder_com([soltar, anunciado](const std::string& cmd) -> std::optional<pares::Resposta> {
      if (cmd.find("vai reiniciar") == std::string::npos) return std::nullopt;
      anunciado->store(true);
      pares::Resposta r;
      r.fluxo = [soltar](pares::Fluxo& f) {
        for (const auto limite_espera = apoio::prazo_longo(); !soltar->load() && apoio::antes(limite_espera);)
          if (!f.esperar(10ms)) return;
        f.escrever("OK");
      };
      return r;
    });
  });
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  teste::Resposta copia = teste::bruto(v.porta, teste::pedido("GET", "/api/copia/baixar"));
  ASSERT_EQ(copia.status, 200) << v.contexto();
  const std::string corpo = "{\"dados\": \"" + nucleo::base64_codificar(copia.corpo) + "\"}";
  teste::Resposta r = teste::bruto(v.porta, teste::pedido("POST", "/api/copia/restaurar", "X-Painel: 1\r\n", corpo));
  ASSERT_EQ(Json::parse(r.corpo).value("ok", false), true) << r.corpo << v.contexto();
  const std::string motivo = principal::MUDANCAS_APOS_RESTAURAR;
  EXPECT_TRUE(v.p->esperar_saida(motivo, 30s)) << v.contexto();
  const std::string antes = nucleo::ler_bytes(v.dados.caminho() / "config.json");
  // A panel route, a module route and a console word that change a setting.
  r = teste::bruto(v.porta, teste::pedido("POST", "/api/uso", "X-Painel: 1\r\n", "{\"chat\": true}"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Json::parse(r.corpo), (Json{{"ok", false}, {"erro", motivo}})) << r.corpo;
  r = teste::bruto(v.porta, teste::pedido("POST", "/api/modulos/drops/modo", "X-Painel: 1\r\n", "{\"modo\": \"drops\"}"));
  EXPECT_EQ(Json::parse(r.corpo), (Json{{"ok", false}, {"erro", motivo}})) << r.corpo;
  r = teste::bruto(v.porta, teste::pedido("POST", "/api/comando", "X-Painel: 1\r\n", "{\"texto\": \"exigir seguir nao\"}"));
  EXPECT_EQ(Json::parse(r.corpo).value("ok", false), true) << r.corpo;
  Json f = teste::get_ate(v.porta, "/api/estado", [&](const Json& e) {
    int vistas = 0;
    for (const auto& l : e.value("console", Json::array())) vistas += l.value("m", "").find(motivo) != std::string::npos;
    return vistas >= 2;
  });
  bool no_quadro = false;
  for (const auto& e : f.value("erros", Json::array()))
    no_quadro |= e.value("titulo", "") == "A cópia de segurança foi restaurada: feche e abra o programa";
  EXPECT_TRUE(no_quadro) << f.value("erros", Json::array()).dump();
  for (const auto& e : f.value("erros", Json::array()))
    EXPECT_EQ(e.value("texto", "").find("Traceback"), std::string::npos) << e.dump();
  EXPECT_EQ(nucleo::ler_bytes(v.dados.caminho() / "config.json"), antes);
  // The restart the restore asked for, without saving the settings in memory.
  EXPECT_TRUE(v.p->esperar_saida("REINICIANDO em 2 segundos: cópia de segurança restaurada", 30s)) << v.contexto();
  apoio::ate_que([&] { return anunciado->load(); });
  EXPECT_TRUE(anunciado->load());
  EXPECT_FALSE(v.p->esperar(0ms)) << "the restart went on before the players were told";
  const long antigo = v.p->pid();
  soltar->store(true);
  ASSERT_EQ(v.p->esperar(60s), std::optional<int>(77)) << v.contexto();
  EXPECT_EQ(nucleo::ler_bytes(v.dados.caminho() / "config.json"), antes);
  const std::vector<long> novas = teste::novas_copias(v.dados.caminho(), antigo);
  ASSERT_EQ(novas.size(), 1u) << v.contexto();
  EXPECT_TRUE(v.no_diario("programa reiniciado: cópia de segurança restaurada")) << v.diario();
  EXPECT_TRUE(teste::encerrar_copia(novas[0]));
}

// Four clicks on Demonstração at once start one demo; the others are told one runs.
TEST(PainelReal, UmaDemonstracaoPorVez) {
  PainelReal v(pares::porta_livre());
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  std::vector<std::thread> ts;
  std::vector<std::string> respostas(4);
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&, i] { respostas[i] = teste::bruto(v.porta, teste::pedido("POST", "/api/demo", "X-Painel: 1\r\n", "{}")).corpo; });
  for (auto& t : ts) t.join();
  int iniciadas = 0;
  for (const auto& c : respostas) {
    Json j = Json::parse(c);
    if (j.value("ok", false)) ++iniciadas;
    else EXPECT_EQ(j.value("erro", ""), "A demonstração já está rodando.") << c;
  }
  EXPECT_EQ(iniciadas, 1);
  ASSERT_TRUE(v.no_diario("modo demonstração ligado")) << v.diario();
  const std::string diario = nucleo::ler_bytes(v.dados.caminho() / "registro.txt");
  std::size_t ligadas = 0;
  for (std::size_t i = diario.find("modo demonstração ligado"); i != std::string::npos; i = diario.find("modo demonstração ligado", i + 1))
    ++ligadas;
  EXPECT_EQ(ligadas, 1u) << diario;
}

// A setting the disk does not take (here a folder where the save writes its temporary file): each
// card says the change stands only until the program closes, in Portuguese, and the problem board
// calls it no program fault, with no type name in its details.
TEST(PainelReal, AjusteQueODiscoNaoGuardaDizOQueFicou) {
  PainelReal v(pares::porta_livre());
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  std::filesystem::create_directories(v.dados.caminho() / "config.json.tmp");
  const std::string antes = nucleo::ler_bytes(v.dados.caminho() / "config.json");
  const struct {
    const char* rota;
    const char* corpo;
  } casos[] = {
      {"/api/uso", R"({"chat": true})"},
      {"/api/conexao", R"({"tikfinity_ws": "ws://127.0.0.1:21299/"})"},
  };
  // A module's own save: its card names the file and the cause.
  teste::Resposta m = teste::bruto(v.porta, teste::pedido("POST", "/api/modulos/drops/config", "X-Painel: 1\r\n",
                                                          R"({"segundos": 11, "max_qtd": 100, "cooldown": 5})"));
  EXPECT_EQ(Json::parse(m.corpo), (Json{{"ok", false},
                                        {"erro", "Não consegui criar '" +
                                                     nucleo::texto_do_caminho(v.dados.caminho() / "config.json.tmp") +
                                                     "': é uma pasta"}}))
      << m.corpo;
  for (const auto& c : casos) {
    teste::Resposta r = teste::bruto(v.porta, teste::pedido("POST", c.rota, "X-Painel: 1\r\n", c.corpo));
    EXPECT_EQ(r.status, 200) << c.rota << " " << r.corpo;
    Json j = Json::parse(r.corpo);
    EXPECT_EQ(j.value("ok", true), false) << c.rota << " " << r.corpo;
    const std::string erro = j.value("erro", "");
    EXPECT_EQ(erro.rfind("Não consegui salvar o config.json (", 0), 0u) << c.rota << " " << r.corpo;
    EXPECT_NE(erro.find("é uma pasta"), std::string::npos) << c.rota << " " << r.corpo;
    EXPECT_NE(erro.find("A mudança já vale, mas se perde quando o programa fechar."), std::string::npos) << r.corpo;
  }
  EXPECT_EQ(nucleo::ler_bytes(v.dados.caminho() / "config.json"), antes);
  Json f = teste::get_ate(v.porta, "/api/estado", [&](const Json& e) {
    int avisos = 0;
    for (const auto& x : e.value("erros", Json::array()))
      avisos += x.value("texto", "").find("Não consegui salvar o config.json") != std::string::npos;
    return avisos >= 1;
  });
  for (const auto& x : f.value("erros", Json::array())) {
    EXPECT_NE(x.value("titulo", ""), "Erro no painel") << x.dump();
    EXPECT_EQ(x.value("texto", "").find("nucleo::"), std::string::npos) << x.dump();
    EXPECT_EQ(x.value("texto", "").find("Traceback"), std::string::npos) << x.dump();
  }
}

// The sounds a backup left out, told in the panel's card where the streamer downloaded it.
TEST(PainelReal, CopiaSemSonsDitaNoCartaoDoDownload) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  if (std::string falta = teste::preparar_navegador(); !falta.empty()) {
    if (falta == "VANTIRO_NAVEGADOR=0") GTEST_SKIP() << falta;
    FAIL() << falta;
  }
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}},
                         .antes_de_abrir = sons_demais});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  auto [rc, saida] = teste::rodar_roteiro("abas_navegador.mjs 'http://127.0.0.1:" + std::to_string(porta) + "/' copia");
  EXPECT_EQ(rc, 0) << teste::falhas_do_roteiro(saida) << saida << v.contexto();
  EXPECT_EQ(saida.find("FALHA"), std::string::npos) << teste::falhas_do_roteiro(saida) << saida;
}

// Peers of a test's own and what they do while a browser script runs: set up before the program
// starts, set going once it is up, stopped before it ends, and asked afterwards whether what they
// were to do really happened.
struct Cena {
  virtual ~Cena() = default;
  virtual Json mais() { return Json::object(); }
  virtual void jogo(pares::ModJogo&) {}
  virtual void durante(PainelReal&) {}
  virtual void parar() {}
  virtual void conferir() {}
};

// Runs one of the browser scripts of tests/navegador against a freshly started program.
void rodar_no_chromium(const std::string& roteiro, const Json& mais = Json::object(),
                       std::function<void(pares::ModJogo&)> jogo = {}, Cena* cena = nullptr) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  if (std::string falta = teste::preparar_navegador(); !falta.empty()) {
    if (falta == "VANTIRO_NAVEGADOR=0") GTEST_SKIP() << falta;
    FAIL() << falta;
  }
  PainelReal v(pares::porta_livre(), mais, std::move(jogo));
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  // Whatever the scene does with the program's fakes ends before they go.
  struct Parar {
    Cena* c;
    ~Parar() {
      if (c) c->parar();
    }
  } parar{cena};
  if (cena) cena->durante(v);
  // The script's arguments: the panel address first, then whatever the caller adds.
  std::string args = roteiro.find("'$URL'") == std::string::npos ? roteiro + " '$URL'" : roteiro;
  args.replace(args.find("$URL"), 4, v.url());
  if (const auto j = args.find("$JOGO"); j != std::string::npos) args.replace(j, 5, v.jogo.base());
  auto [rc, saida] = teste::rodar_roteiro(args);
  EXPECT_EQ(rc, 0) << teste::falhas_do_roteiro(saida) << saida << v.contexto();
  EXPECT_EQ(saida.find("FALHA"), std::string::npos) << teste::falhas_do_roteiro(saida) << saida;
  std::cout << saida;
  if (cena) {
    cena->parar();
    cena->conferir();
  }
}

// The panel page against the real program: its policy, INICIAR, the command box.
TEST(PainelReal, PaginaNoChromiumSemTela) { rodar_no_chromium("painel_navegador.mjs"); }

// Every page drawing snapshots the script gives it: the PC panel and its tabs; then the narrow
// screen and the phone page.
TEST(PainelReal, PainelComFotoDoTeste) { rodar_no_chromium("paginas_navegador.mjs '$URL' painel"); }
TEST(PainelReal, CelularComFotoDoTeste) { rodar_no_chromium("paginas_navegador.mjs '$URL' outras"); }

// The broadcast pages' notice only before their first answer, naming their own module, and
// LivePix's voice played by the alerts page.
TEST(PainelReal, OverlaysAvisoSoNaMontagemEVozDoLivePix) {
  const std::string mp3 = (std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "overlays_sons" / "tom_id3.mp3").string();
  rodar_no_chromium("overlays_avisos_navegador.mjs '$URL' '" + mp3 + "'");
}

// The update card against the program's own update routes.
TEST(PainelReal, CartaoDaAtualizacao) { rodar_no_chromium("atualizacao_navegador.mjs"); }

// Every tab against the real program's routes, every module on (the chat included).
TEST(PainelReal, AbasContraAsRotasDeVerdade) {
  rodar_no_chromium("abas_navegador.mjs '$URL' abas", Json{{"modulos_ativos", Json::object()}});
}

// Each action's outcome in its own card, with the game down (no game answers at its address);
// the console words kept out of the chat box; the card, editor and history screens.
TEST(PainelReal, CadaCartaoMostraOResultado) {
  const std::string morto = "http://127.0.0.1:" + std::to_string(pares::porta_livre());
  rodar_no_chromium("abas_navegador.mjs '$URL' cartoes", Json{{"modulos_ativos", Json::object()}, {"minecraft_api", morto}});
}

// "Dar o kit agora" against a game that answers each item its own way: taken, refused by the
// game, a key the mod refuses, no answer, a reply cut after the game took the line; the card says
// each, a cut reply as a kit that may have gone out.
TEST(PainelReal, DarOKitDizOQueOJogoFez) {
  rodar_no_chromium("abas_navegador.mjs '$URL' kit_dar", Json{{"modulos_ativos", Json::object()}}, [](pares::ModJogo& j) {
    j.responder_com([](const std::string& c) -> std::optional<pares::Resposta> {
      const auto item = [&](const char* id) { return c.find(std::string(" minecraft:") + id) != std::string::npos; };
      pares::Resposta r;
      if (item("apple")) {
        r.cabecalhos = {{"Content-Length", "40"}};
        r.fluxo = [](pares::Fluxo& f) { f.escrever("Gave 1 [Apple] to Str"); };  // closed on return
      } else if (item("stick")) {
        r = pares::ModJogo::texto("No player was found");
      } else if (item("cookie")) {
        r = pares::ModJogo::texto("unauthorized", 401);
      } else if (item("carrot")) {
        r.fechar_sem_resposta = true;
      } else {
        return std::nullopt;
      }
      return r;
    });
  });
}

// Every enabled button of every tab pressed, every module on, in each state of the game and the
// peers: each press leaves the program's words in its own card (never an empty line, a success
// followed by a problem, the HTTP library's English, a type name or a bare code). One test a state,
// so each walk has the whole time limit of a test.
struct EstadoDoPasseio {
  const char* nome;
  std::function<Json()> mais;
  std::function<void(pares::ModJogo&)> jogo;
  std::function<std::unique_ptr<Cena>()> cena = {};  // peers that change during the walk
  // The game answers no command: a press that sent it one must not tell it done.
  bool jogo_mudo = false;
};
class PasseioDosBotoes : public ::testing::TestWithParam<EstadoDoPasseio> {};

TEST_P(PasseioDosBotoes, CadaBotaoDizOQueAconteceu) {
  std::unique_ptr<Cena> cena = GetParam().cena ? GetParam().cena() : nullptr;
  Json mais{{"modulos_ativos", Json::object()}};
  Json deste_estado = GetParam().mais();  // kept: items() only refers to it
  if (cena) deste_estado.update(cena->mais());
  for (auto& [k, v] : deste_estado.items()) mais[k] = v;
  const bool mudo = GetParam().jogo_mudo;
  rodar_no_chromium(std::string("botoes_navegador.mjs '$URL' todos") + (mudo ? " '$JOGO/teste/comandos'" : ""), mais,
                    [&](pares::ModJogo& j) {
                      if (GetParam().jogo) GetParam().jogo(j);
                      if (cena) cena->jogo(j);
                      // How many commands reached the game, for the script to tell a press that sent one.
                      if (mudo)
                        j.rotas([&j](const pares::Pedido& p) -> std::optional<pares::Resposta> {
                          if (p.alvo != "/teste/comandos") return std::nullopt;
                          return pares::ModJogo::texto(std::to_string(j.comandos().size()));
                        });
                    },
                    cena.get());
}

// A peer that goes away while a press waits for it, then comes back: the thread that plays it,
// woken by the fake itself when the moment comes.
struct CenaComQueda : Cena {
  std::mutex m;
  std::condition_variable cv;
  int pedidas = 0, quedas = 0;
  bool fim = false;
  std::thread t;
  // Down for this long, as a program restarting; then listening on the same port again.
  static constexpr auto FORA = 2s;
  void pedir_queda() {
    {
      std::lock_guard g(m);
      ++pedidas;
    }
    cv.notify_all();
  }
  void comecar(std::function<void()> cair, std::function<void()> voltar) {
    t = std::thread([this, cair = std::move(cair), voltar = std::move(voltar)] {
      std::unique_lock g(m);
      for (;;) {
        cv.wait(g, [&] { return fim || pedidas > quedas; });
        if (fim) return;
        quedas = pedidas;
        g.unlock();
        cair();
        g.lock();
        cv.wait_for(g, FORA, [&] { return fim; });
        g.unlock();
        voltar();
        g.lock();
      }
    });
  }
  void parar() override {
    {
      std::lock_guard g(m);
      fim = true;
    }
    cv.notify_all();
    if (t.joinable()) t.join();
  }
  void conferir() override {
    std::lock_guard g(m);
    EXPECT_GE(quedas, 2) << "the peer was to go away during presses";
  }
};

// The game closes while a command is in flight: every fourth command is held unanswered, and the
// game goes away (that command's connection dropped, nothing listening) and comes back.
struct JogoCaiNoMeio : CenaComQueda {
  std::atomic<int> comandos{0};
  void jogo(pares::ModJogo& j) override {
    j.responder_com([this](const std::string&) -> std::optional<pares::Resposta> {
      if (++comandos % 4 != 0) return std::nullopt;
      pedir_queda();
      return pares::ModJogo::pendurar();
    });
  }
  void durante(PainelReal& v) override {
    auto& s = v.jogo.servidor();
    comecar([&s] { s.cair(); }, [&s] { s.voltar(); });
  }
};

// Streamer.bot connected at start, then going away with a press's request unanswered (it reads
// requests and never answers them); TikFinity dropping every connection the program makes to it.
struct ParesCaemNoMeio : CenaComQueda {
  pares::StreamerbotFalso sb;
  std::thread tf_t;
  ParesCaemNoMeio() {
    auto r = sb.roteiro();
    r.calar = {"DoAction", "SendMessage"};
    sb.roteiro(r);
  }
  Json mais() override {
    return Json{{"streamerbot", Json{{"ligado", true}, {"host", "127.0.0.1"}, {"porta", sb.porta()}}}};
  }
  void durante(PainelReal& v) override {
    // A request only a press makes (DoAction, SendMessage; not the connection's own Subscribe,
    // GetActions, GetBroadcaster) takes Streamer.bot away before it is answered; each TikFinity
    // connection is dropped once made.
    tf_t = std::thread([this, &tf = v.tf] {
      std::size_t vistos = 0;
      for (int conexoes = 0;;) {
        {
          std::lock_guard g(m);
          if (fim) return;
        }
        std::size_t agora = sb.pedidos("DoAction").size() + sb.pedidos("SendMessage").size();
        if (agora > vistos) {
          vistos = agora;
          pedir_queda();
        }
        if (tf.esperar_conexao(conexoes + 1, 100ms)) {
          conexoes = tf.conexoes();
          tf.derrubar();
        }
      }
    });
    comecar([this] { sb.cair(); }, [this] { sb.voltar(); });
  }
  void parar() override {
    CenaComQueda::parar();
    if (tf_t.joinable()) tf_t.join();
  }
  void conferir() override {
    std::lock_guard g(m);
    EXPECT_GE(quedas, 1) << "Streamer.bot was to go away during a press";
  }
};

INSTANTIATE_TEST_SUITE_P(
    PainelReal, PasseioDosBotoes,
    ::testing::Values(
        EstadoDoPasseio{"JogoFechado",
                        [] { return Json{{"minecraft_api", "http://127.0.0.1:" + std::to_string(pares::porta_livre())}}; },
                        {}},
        EstadoDoPasseio{"TikfinityEStreamerbotFora",
                        [] {
                          return Json{{"tikfinity_ws", "ws://127.0.0.1:" + std::to_string(pares::porta_livre()) + "/"},
                                      {"streamerbot", Json{{"ligado", true}, {"host", "127.0.0.1"},
                                                           {"porta", pares::porta_livre()}}}};
                        },
                        {}},
        EstadoDoPasseio{"JogoQueRespondeLixo", [] { return Json::object(); },
                        [](pares::ModJogo& j) { j.padrao(pares::ModJogo::texto("\x01\x02<html>oops</html>", 500)); }},
        EstadoDoPasseio{"JogoQueRecusaTudo", [] { return Json::object(); },
                        [](pares::ModJogo& j) { j.padrao(pares::ModJogo::texto("No player was found")); }, {}, true},
        // The same refusal behind a byte-order mark and control bytes.
        EstadoDoPasseio{"JogoQueRecusaComMarcaNaFrente", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          j.padrao(pares::ModJogo::texto(std::string("\xEF\xBB\xBF\x1b\x00 No player was found", 25)));
                        },
                        {}, true},
        // The mod failing inside: a JSON body naming a Java exception.
        EstadoDoPasseio{"ModComExcecaoJava", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          j.padrao(pares::ModJogo::texto(
                              "{\"error\":\"java.lang.IllegalStateException: Cannot invoke Level.getBlockState\"}", 500));
                        },
                        {}, true},
        // A refusal in lower case after a line that ran, in the game's Portuguese, and a proxy's
        // error page in the mod's place.
        EstadoDoPasseio{"JogoQueRecusaDepoisDeUmaLinha", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          j.padrao(pares::ModJogo::texto("Gave 1 [Stone] to Streamer01\nno player was found"));
                        },
                        {}, true},
        EstadoDoPasseio{"JogoEmPortuguesQueRecusa", [] { return Json::object(); },
                        [](pares::ModJogo& j) { j.padrao(pares::ModJogo::texto("Nenhum jogador foi encontrado")); }, {},
                        true},
        EstadoDoPasseio{"ProxyComPaginaDeErro", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          j.padrao(pares::ModJogo::texto(
                              "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>nginx/1.18.0</body></html>",
                              502));
                        },
                        {}, true},
        // A router's login page answering 200 on the game's address, and the game's own colour
        // code before its refusal.
        EstadoDoPasseio{"PaginaDeRoteadorNoLugarDoJogo", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          j.padrao(pares::ModJogo::texto(
                              "<!DOCTYPE html><html><head><title>Login</title></head><body>192.168.0.1 [1, 2, 3]</body></html>"));
                        },
                        {}, true},
        // A mod that answers 200 and fails in its own way: a Java exception's stack trace as the
        // body, and a document whose failure is a number inside one of its objects.
        EstadoDoPasseio{"ModQueRespondeExcecaoCom200", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          j.padrao(pares::ModJogo::texto("java.lang.IllegalStateException: Not on the server thread\n"
                                                         "\tat net.minecraft.server.MinecraftServer.execute(MinecraftServer.java:812)"));
                        },
                        {}, true},
        EstadoDoPasseio{"ModComFalhaDentroDoDocumento", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          j.padrao(pares::ModJogo::texto("{\"data\":{\"ok\":0,\"message\":\"mundo fechado\"}}"));
                        },
                        {}, true},
        EstadoDoPasseio{"JogoQueRecusaEmCores", [] { return Json::object(); },
                        [](pares::ModJogo& j) { j.padrao(pares::ModJogo::texto("\xC2\xA7" "cNo player was found")); }, {},
                        true},
        EstadoDoPasseio{"JogoQueNaoEntende", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          j.padrao(pares::ModJogo::texto("Unknown or incomplete command, see below for error"));
                        }},
        // Every command answered after longer than the program's slow mark (past it a waiting
        // command shows the game as not answering: the streamer's lento_comando_segundos and half a
        // second) but well within its time-out. The mark is lowered from its usual 1.5 s so the
        // walk's many commands, one after another, stay well within a test's time.
        EstadoDoPasseio{"JogoLento", [] { return Json{{"lento_comando_segundos", 0.2}}; },
                        [](pares::ModJogo& j) {
                          pares::Resposta r = pares::ModJogo::ok();
                          r.atraso = 1000ms;
                          j.padrao(r);
                        }},
        // The game's web server alive (its probe answers) and its commands never answered. Each
        // command is given up after the channel's 15 s (no setting shortens it); the walk's presses
        // that reach the game are few enough that it takes about a minute.
        EstadoDoPasseio{"JogoQuePendura", [] { return Json::object(); },
                        [](pares::ModJogo& j) { j.padrao(pares::ModJogo::pendurar()); }, {}, true},
        // The game takes every command's connection and closes it without an answer.
        EstadoDoPasseio{"JogoFechaSemResponder", [] { return Json::object(); },
                        [](pares::ModJogo& j) {
                          pares::Resposta r;
                          r.fechar_sem_resposta = true;
                          j.padrao(r);
                        },
                        {}, true},
        EstadoDoPasseio{"JogoCaiNoMeioDoAperto", [] { return Json::object(); }, {},
                        [] { return std::make_unique<JogoCaiNoMeio>(); }},
        EstadoDoPasseio{"StreamerbotETikfinityCaemNoMeio", [] { return Json::object(); }, {},
                        [] { return std::make_unique<ParesCaemNoMeio>(); }}),
    [](const ::testing::TestParamInfo<EstadoDoPasseio>& i) { return std::string(i.param.nome); });

// "Limpar fila" of the Drops mode with the game not answering: over several of the game watch's own
// probes after the press, no command is sent to the game and the diary grows by a few lines at
// most (no retry storm).
TEST(PainelReal, LimparFilaDoDropsSemJogoNaoInsiste) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  if (std::string falta = teste::preparar_navegador(); !falta.empty()) {
    if (falta == "VANTIRO_NAVEGADOR=0") GTEST_SKIP() << falta;
    FAIL() << falta;
  }
  // A game that takes the connection and closes it unanswered; the probe and the commands counted.
  std::mutex m;
  std::condition_variable cv;
  int sondas = 0, comandos = 0;
  pares::TcpRoteirizado jogo([&](pares::LadoTcp& l) {
    const std::string cabeca = l.ler_cabecalho();
    {
      std::lock_guard g(m);
      if (cabeca.starts_with("GET /v1/server")) ++sondas;
      else if (!cabeca.empty()) ++comandos;
    }
    cv.notify_all();
    l.fechar();
  });
  const int porta = pares::porta_livre();
  PainelReal v(porta, Json{{"modulos_ativos", Json::object()}, {"modo_chat", "drops"},
                           {"minecraft_api", "http://127.0.0.1:" + std::to_string(jogo.porta())}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  auto [rc, saida] = teste::rodar_roteiro("botoes_navegador.mjs '" + v.url() + "' drops");
  ASSERT_EQ(rc, 0) << teste::falhas_do_roteiro(saida) << saida << v.contexto();
  ASSERT_NE(saida.find("PRONTO "), std::string::npos) << saida;
  const std::string diario0 = v.diario();
  const auto linhas0 = std::count(diario0.begin(), diario0.end(), '\n');
  int sondas0 = 0, comandos0 = 0;
  {
    std::lock_guard g(m);
    sondas0 = sondas;
    comandos0 = comandos;
  }
  // Five probes of the watch after the press (its own pace), bounded only for a broken run.
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, 300s, [&] { return sondas >= sondas0 + 5; })) << v.contexto();
  }
  const std::string diario1 = v.diario();
  const auto novas = std::count(diario1.begin(), diario1.end(), '\n') - linhas0;
  std::lock_guard g(m);
  EXPECT_EQ(comandos, comandos0) << diario1.substr(diario0.size());
  EXPECT_LE(novas, 5) << diario1.substr(diario0.size());
}

// The detached chat window's page: its own title and the chat alone, every module on.
TEST(PainelReal, VistaDoChatComTituloProprio) {
  rodar_no_chromium("abas_navegador.mjs '$URL' vista_chat", Json{{"modulos_ativos", Json::object()}});
}

}  // namespace
