// The real program's command line: which road runs, the installer's reading of config.json, the
// wait for a previous copy, and Ctrl+C during the run.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "nucleo/saida.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "principal/partida/despacho.hpp"
#include "principal/config/jogador.hpp"
#include "principal/config/nick.hpp"
#include "apoio/processo.hpp"
#include "apoio/webview2_falso.hpp"
#include "apoio/wine.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The line the normal run writes once it is up, just before its long-running tasks start.
constexpr std::string_view PRONTO = "Registro de tudo (copie e mande se algo der errado): ";

// The line that ends the start with the panel on: the run waits for INICIAR.
constexpr std::string_view PARADO = "PARADO. Abra o painel e clique em INICIAR";

// A first settings file that holds only the panel's port, one that is free now: the start then
// always ends the same way (the panel listens, the run waits for INICIAR), whatever else the
// machine runs at the same time.
void painel_em_porta_livre(const fs::path& dados) {
  teste::escrever(dados / "config.json", "{\"painel_porta\": " + std::to_string(pares::porta_livre()) + "}");
  teste::config_com_pares_do_teste(dados);
}

// Up, and its last start-up line is in the diary as well (a console line reaches the screen just
// before the diary).
bool partida_feita(apoio::Processo& p, const fs::path& dados) {
  if (!p.esperar_saida(PARADO, 60s)) return false;
  for (int i = 0; i < 2000; ++i) {
    if (teste::ler(dados / "registro.txt").find(PARADO) != std::string::npos) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

struct Rodada {
  int status;
  std::string saida;
};

// A window road with no loader library beside this build. Linux has no web view runtime: the road
// ends with 3 before anything is made. Windows has the program's own loader, which then looks for
// the installed runtime, here in a registry of the test's own with none in it (never the
// computer's): 4, once the window was made and went again.
#ifdef _WIN32
constexpr int SEM_WEBVIEW2 = 4;
struct SemRuntime {
  apoio::RuntimeFalso nenhum;
  std::map<std::string, std::string> ambiente() const { return {{"QZV_WEBVIEW2_REGISTRO", nenhum.chave()}}; }
};
#else
constexpr int SEM_WEBVIEW2 = 3;
struct SemRuntime {
  std::map<std::string, std::string> ambiente() const { return {}; }
};
#endif

Rodada rodar(const fs::path& dados, std::vector<std::string> args,
             std::map<std::string, std::string> amb = {}) {
  auto o = apoio::opcoes_vantiro(dados, std::move(args));
  for (auto& [k, v] : amb) o.ambiente[k] = v;
  apoio::Processo p(apoio::CAMINHO_VANTIRO, o);
  p.fechar_entrada();
  auto st = p.esperar(60s);
  return {st.value_or(-1), p.saida()};
}

}  // namespace

TEST(Despacho, PrimeiraOpcaoNaOrdemFixaVence) {
  apoio::PastaTemporaria dados;
  const SemRuntime sem_runtime;
  struct Caso {
    std::vector<std::string> args;
    int status;
    std::string trecho;
  };
  const std::vector<Caso> casos = {
      // The window roads print nothing of their own: no web view to be had (SEM_WEBVIEW2), no
      // address at all (2).
      {{"--instalar-mod", "--janela", "http://127.0.0.1:1/"}, SEM_WEBVIEW2, ""},
      {{"--autoteste", "--janela-vidro"}, 2, ""},
      {{"--instalar-mod", "--autoteste"}, 0, "AUTOTESTE-OK "},
      {{"--instalar-mod"}, 1, "\nNÃO FOI POSSÍVEL: "},
  };
  for (const auto& c : casos) {
    auto r = rodar(dados.caminho(), c.args, sem_runtime.ambiente());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    if (c.trecho.empty())
      EXPECT_EQ(r.saida, "") << c.args[0];
    else
      EXPECT_NE(r.saida.find(c.trecho), std::string::npos) << r.saida;
  }
  // None of these roads reached the normal run: no diary, no settings file (the self-test works in
  // a throw-away folder of its own).
  EXPECT_FALSE(fs::exists(dados.caminho() / "registro.txt"));
  EXPECT_FALSE(fs::exists(dados.caminho() / "config.json"));
}

TEST(Despacho, JanelasPropriasSemWebView2NaoDeixamNada) {
  // A panel server that is really there: without a web view the window roads end before the page
  // is asked for, leaving nothing but what the window itself makes first (on Windows), and the
  // main program's opener then takes the browser.
  apoio::PastaTemporaria dados, pasta_janela;
  const SemRuntime sem_runtime;
  pares::ServidorHttp painel;
  const std::string base = painel.base(), d = pasta_janela.caminho().string();
  struct Caso {
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Caso> casos = {
      {{"--janela"}, 2},
      {{"--janela", "https://127.0.0.1:1/"}, 2},
      {{"--janela-vidro", base + "/flutuante?vidro=1", "--janela"}, 2},  // the panel road wins
      {{"--janela-vidro", "http://10.0.0.1:1/flutuante?vidro=1", "--dados", d}, 2},
      {{"--janela", base + "/", "--dados", d}, SEM_WEBVIEW2},
      {{"--janela-vidro", base + "/flutuante?vidro=1", "--dados", d, "--geo", "10,20,100,100"}, SEM_WEBVIEW2},
  };
  for (const auto& c : casos) {
    auto r = rodar(dados.caminho(), c.args, sem_runtime.ambiente());
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.size();
    EXPECT_EQ(r.saida, "") << c.args[0];
  }
#ifdef _WIN32
  // The two windows' profile folders, made before the runtime was looked for, the glass window's
  // own log and each window's record of why it ended (for the program that opened it; here, one
  // for each of the two runs that found no runtime): nothing else.
  std::set<std::string> feitos;
  int situacoes = 0;
  for (const auto& e : fs::directory_iterator(pasta_janela.caminho())) {
    const std::string nome = e.path().filename().string();
    if (nome.starts_with("_janela-") && nome.ends_with(".txt")) {
      ++situacoes;
      EXPECT_TRUE(apoio::ler_arquivo(e.path()).starts_with("motivo ")) << nome;
      continue;
    }
    feitos.insert(nome);
  }
  EXPECT_EQ(feitos, (std::set<std::string>{"_log-vidro.txt", "webview2", "webview2-flutuante"}));
  EXPECT_EQ(situacoes, 2);
  EXPECT_TRUE(fs::is_empty(pasta_janela.caminho() / "webview2"));
#else
  EXPECT_TRUE(fs::is_empty(pasta_janela.caminho()));
#endif
  EXPECT_FALSE(fs::exists(dados.caminho() / "registro.txt"));
  EXPECT_TRUE(painel.pedidos().empty());
}

TEST(Despacho, InstaladorComSaidaExata) {
  apoio::PastaTemporaria dados;
  auto r = rodar(dados.caminho(), {"--instalar-mod"});
  // The build's program folder carries no corrected jar: the installer's own refusal, exactly.
  EXPECT_EQ(r.saida, "\nNÃO FOI POSSÍVEL: não achei " + (std::filesystem::path("mod_corrigido") / "tikfinity-1.1.jar").string() +
                         " na pasta do programa: esta versão do programa não traz o mod do TikFinity corrigido, então não há o que instalar\n\n");
}

TEST(Despacho, LeituraCruaDoConfig) {
  apoio::PastaTemporaria d;
  auto p = d.caminho() / "config.json";
  EXPECT_EQ(principal::ler_config_cru(p), nlohmann::ordered_json::object());  // missing
  teste::escrever(p, "{ruim");
  EXPECT_EQ(principal::ler_config_cru(p), nlohmann::ordered_json::object());
  teste::escrever(p, "[1, 2]");
  EXPECT_EQ(principal::ler_config_cru(p), nlohmann::ordered_json::object());
  teste::escrever(p, "\xEF\xBB\xBF{\"minecraft_pasta\": \"C:/mc\", \"versao_config\": 3}");
  auto j = principal::ler_config_cru(p);
  EXPECT_EQ(j.dump(), R"({"minecraft_pasta":"C:/mc","versao_config":3})");
}

TEST(Despacho, OpcaoSoComoElementoInteiroEExato) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  apoio::PastaTemporaria dados;
  teste::config_com_pares_do_teste(dados.caminho());
  // "--janela=..." and "--JANELA" are not the window option: the normal run starts.
  auto o = apoio::opcoes_vantiro(dados.caminho(), {"--janela=http://127.0.0.1:1/", "--JANELA"});
  apoio::Processo p(apoio::CAMINHO_VANTIRO, o);
  EXPECT_TRUE(p.esperar_saida(PRONTO, 60s)) << p.saida();
  p.sinal(SIGINT);
  EXPECT_EQ(p.esperar(60s), 0);
}

TEST(Despacho, CtrlCDuranteARodadaEscreveOFechamento) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  apoio::PastaTemporaria dados;
  painel_em_porta_livre(dados.caminho());
  auto o = apoio::opcoes_vantiro(dados.caminho());
  apoio::Processo p(apoio::CAMINHO_VANTIRO, o);
  ASSERT_TRUE(partida_feita(p, dados.caminho())) << p.saida();
  p.sinal(SIGINT);
  EXPECT_EQ(p.esperar(60s), 0);
  auto diario = apoio::ler_texto(dados.caminho() / "registro.txt");
  EXPECT_NE(diario.find("SESSÃO INICIADA"), std::string::npos);
  EXPECT_NE(diario.find("    RESUMO      RESUMO FINAL | live há 0 min"), std::string::npos) << diario;
  const std::string fim = "    FIM         == FIM DA SESSÃO == Ctrl+C\n";
  EXPECT_EQ(diario.substr(diario.size() - fim.size()), fim) << diario;
  auto problemas = apoio::ler_texto(dados.caminho() / "registro-PROBLEMAS.txt");
  EXPECT_NE(problemas.find("sessão ENCERRADA"), std::string::npos);
  // The settings file was brought to the latest step.
  auto cfg = nlohmann::ordered_json::parse(teste::ler(dados.caminho() / "config.json"));
  EXPECT_EQ(cfg["versao_config"], 20);
}

// The console window closed and a request to end from outside: each closing line says which.
TEST(Despacho, FechamentoPorSinalDizOMotivo) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  const std::pair<int, std::string> casos[] = {
      {SIGHUP, "a janela foi fechada (X)"},
      {SIGTERM, "outro programa ou o sistema pediu o fim (SIGTERM)"},
  };
  for (const auto& [sinal, motivo] : casos) {
    SCOPED_TRACE(motivo);
    apoio::PastaTemporaria dados;
    painel_em_porta_livre(dados.caminho());
    apoio::Processo p(apoio::CAMINHO_VANTIRO, apoio::opcoes_vantiro(dados.caminho()));
    ASSERT_TRUE(partida_feita(p, dados.caminho())) << p.saida();
    p.sinal(sinal);
    EXPECT_EQ(p.esperar(60s), 0);
    auto diario = apoio::ler_texto(dados.caminho() / "registro.txt");
    const std::string fim = "    FIM         == FIM DA SESSÃO == " + motivo + "\n";
    ASSERT_GE(diario.size(), fim.size()) << diario;
    EXPECT_EQ(diario.substr(diario.size() - fim.size()), fim) << diario;
  }
}

TEST(Despacho, EsperaPelaCopiaAnterior) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  apoio::PastaTemporaria dados;
  teste::config_com_pares_do_teste(dados.caminho());
  // A previous copy that lives 2 s: the normal run starts only after it ended.
  apoio::Processo anterior("/bin/sleep", {{"2"}, {}, {}, {}});
  auto inicio = std::chrono::steady_clock::now();
  auto o = apoio::opcoes_vantiro(dados.caminho());
  o.ambiente["LUMASTREX_ESPERAR_PID"] = std::to_string(anterior.pid());
  {
    apoio::Processo p(apoio::CAMINHO_VANTIRO, o);
    // Reaped by this test as soon as it ends, so the wait sees it gone.
    std::thread colher([&] { anterior.esperar(10s); });
    ASSERT_TRUE(p.esperar_saida(PRONTO, 60s)) << p.saida();
    colher.join();
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, 1900ms);
    p.sinal(SIGINT);
    EXPECT_EQ(p.esperar(60s), 0);
  }
  // Garbage, an empty text or a process that does not exist: no wait at all. A wait would last its
  // 30 s limit; a start that took half of it beside twice a start alone in this run (as loaded as
  // the machine is now, sanitizer builds included) sat it out.
  const auto so = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    apoio::Processo p(apoio::CAMINHO_VANTIRO, apoio::opcoes_vantiro(dados.caminho()));
    EXPECT_TRUE(p.esperar_saida(PRONTO, 60s)) << p.saida();
    const auto d = std::chrono::steady_clock::now() - t0;
    p.sinal(SIGINT);
    EXPECT_EQ(p.esperar(60s), 0);
    return d;
  }();
  const auto limite = 2 * so + 15s;
  for (std::string pid : {"abc", "", "999999999", "12x"}) {
    auto o2 = apoio::opcoes_vantiro(dados.caminho());
    o2.ambiente["LUMASTREX_ESPERAR_PID"] = pid;
    auto t0 = std::chrono::steady_clock::now();
    apoio::Processo p(apoio::CAMINHO_VANTIRO, o2);
    ASSERT_TRUE(p.esperar_saida(PRONTO, 60s)) << pid;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, limite) << pid;
    p.sinal(SIGINT);
    EXPECT_EQ(p.esperar(60s), 0);
  }
  // With the self-test the road ends first: no wait even for a live process (measured against the
  // self-test alone in this run, as above).
  const auto autoteste = [&](std::optional<long> esperar) {
    auto o3 = apoio::opcoes_vantiro(dados.caminho(), {"--autoteste"});
    if (esperar) o3.ambiente["LUMASTREX_ESPERAR_PID"] = std::to_string(*esperar);
    const auto t0 = std::chrono::steady_clock::now();
    apoio::Processo p(apoio::CAMINHO_VANTIRO, o3);
    EXPECT_EQ(p.esperar(60s), 0);
    return std::chrono::steady_clock::now() - t0;
  };
  const auto so_autoteste = autoteste(std::nullopt);
  apoio::Processo vivo("/bin/sleep", {{"30"}, {}, {}, {}});
  EXPECT_LT(autoteste(vivo.pid()), 2 * so_autoteste + 15s);
}

TEST(Despacho, CtrlCForaDaRodadaTerminaComOSinal) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  apoio::PastaTemporaria dados;
  apoio::Processo vivo("/bin/sleep", {{"30"}, {}, {}, {}});
  auto o = apoio::opcoes_vantiro(dados.caminho());
  o.ambiente["LUMASTREX_ESPERAR_PID"] = std::to_string(vivo.pid());
  apoio::Processo p(apoio::CAMINHO_VANTIRO, o);
  std::this_thread::sleep_for(300ms);  // inside the wait for the previous copy
  p.sinal(SIGINT);
  EXPECT_EQ(p.esperar(60s), 130);
  EXPECT_FALSE(fs::exists(dados.caminho() / "registro.txt"));  // no closing lines
}

TEST(Jogador, ValidadorUnico) {
  for (const char* bom : {"Steve", "a", "Ana_Maria_99", "Ana Maria", "x y z", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"})
    EXPECT_TRUE(principal::nick_valido(bom)) << bom;
  for (const char* ruim : {"", " Ana", "Ana ", "Ana  Maria", "@a", "a[0]", "a=b", "{x}", "\"x\"", "x'y",
                           "a\\b", "a/b", "ação", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "a\tb", "a-b"})
    EXPECT_FALSE(principal::nick_valido(ruim)) << ruim;
  EXPECT_EQ(principal::nick_para_comando("Steve"), "Steve");
  EXPECT_EQ(principal::nick_para_comando("Ana Maria"), "\"Ana Maria\"");
  // A name that is no valid name is the placeholder, which names no player: the command keeps its
  // shape and the game answers that nobody was found.
  for (const char* ruim : {"", "@a", "a\" @e", "Ana\nMaria", "a[0]", " Ana", "Ana  Maria", "Ana\xc2\xa0Maria"})
    EXPECT_EQ(principal::nick_para_comando(ruim), "SEU_NICK_AQUI") << ruim;
}

class Nick : public teste::AmbienteDiario {
 protected:
  std::string perguntar(const std::string& respostas, bool* ok = nullptr) {
    std::istringstream in(respostas);
    std::ostringstream out;
    salvos = 0;
    bool r = principal::ask_player_name(cfg, in, out, [this](const nlohmann::ordered_json&) { ++salvos; });
    if (ok) *ok = r;
    return out.str();
  }
  nlohmann::ordered_json cfg = {{"jogador", "SEU_NICK_AQUI"}};
  int salvos = 0;
};

TEST_F(Nick, PerguntaComSugestaoERespostas) {
  principal::sugestao_do_jogo = [](const nlohmann::ordered_json&) { return std::string("SteveMC"); };
  struct Volta {
    ~Volta() { principal::sugestao_do_jogo = nullptr; }
  } volta;
  teste::escrever(principal::CONFIG_PATH.string() + ".txt", "x");
  auto saida = perguntar("\n");
  EXPECT_EQ(saida, "\n=== Primeira configuração ===\nPasta do programa: " + principal::BASE_DIR.string() +
                       "\nATENÇÃO: existe 'config.json.txt' (o Bloco de Notas salvou com .txt). Ele é "
                       "ignorado; vou usar o config.json de verdade.\nVi no seu Minecraft o nome "
                       "'SteveMC'. Se for esse, é só apertar Enter.\nDigite seu nick EXATO do Minecraft "
                       "e aperte Enter: Salvo! Nick 'SteveMC' gravado em " +
                       principal::CONFIG_PATH.string() + "\n\n");
  EXPECT_EQ(cfg["jogador"], "SteveMC");
  EXPECT_EQ(salvos, 1);
  EXPECT_TRUE(fs::exists(principal::CONFIG_PATH.string() + ".txt"));
  // Blanks around and quotes at both ends go; only quotes count as empty and take the suggestion.
  perguntar("   \"\"Alex_1\"  \n");
  EXPECT_EQ(cfg["jogador"], "Alex_1");
  perguntar(" \"\" \n");
  EXPECT_EQ(cfg["jogador"], "SteveMC");
}

TEST_F(Nick, RecusaInvalidosESemSugestao) {
  const std::string invalido =
      "Nick inválido (use letras, números, _ e espaços simples; até 32 caracteres). Tente de novo.\n";
  bool ok = false;
  // A no-break space or a double blank inside is refused, as the console word and config.json do.
  auto saida = perguntar("\nSEU_NICK_AQUI\n\"a b \"\n@p\nAna\u00a0Maria\nAna  Maria\nAna Maria\n", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(saida.find("Vi no seu Minecraft"), std::string::npos);
  std::size_t n = 0;
  for (auto p = saida.find(invalido); p != std::string::npos; p = saida.find(invalido, p + 1)) ++n;
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(cfg["jogador"], "Ana Maria");
  // The console input ends before a valid nick: nothing saved.
  cfg["jogador"] = "SEU_NICK_AQUI";
  perguntar("\n", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(salvos, 0);
  EXPECT_EQ(cfg["jogador"], "SEU_NICK_AQUI");
  // The exit word, in any case, ends the program instead of naming the player.
  for (const char* sair : {"sair\n", " SAIR \nSteve\n", "\"Sair\"\n"}) {
    SCOPED_TRACE(sair);
    try {
      perguntar(sair);
      ADD_FAILURE() << "não pediu para sair";
    } catch (const nucleo::PedidoSaida& p) {
      EXPECT_EQ(p.status, 0);
    }
    EXPECT_EQ(salvos, 0);
    EXPECT_EQ(cfg["jogador"], "SEU_NICK_AQUI");
  }
}

TEST(NickFaltando, Regras) {
  using J = nlohmann::ordered_json;
  EXPECT_TRUE(principal::nick_faltando(J{{"jogador", "Steve"}}, true));
  EXPECT_TRUE(principal::nick_faltando(J{{"jogador", "  "}}, false));
  EXPECT_TRUE(principal::nick_faltando(J{{"jogador", " SEU_NICK_AQUI "}}, false));
  EXPECT_TRUE(principal::nick_faltando(J::object(), false));
  EXPECT_FALSE(principal::nick_faltando(J{{"jogador", "seu_nick_aqui"}}, false));
  EXPECT_FALSE(principal::nick_faltando(J{{"jogador", "Steve"}}, false));
}

// Ctrl+C at any moment of the start ends the program by itself: the safety close after 5 s, which
// leaves parts behind, is never what ends it.
TEST(Despacho, CtrlCEmQualquerMomentoDaPartidaTerminaSozinho) {
  #ifdef _WIN32
  GTEST_SKIP() << apoio::WINDOWS_SEM_SINAIS;
#endif
  const std::string forcado = "Ctrl+C: o programa não terminou em 5 s";
  // The moments: as soon as it runs, and after each step of the start that the console shows.
  const std::vector<std::string> momentos = {"", "Jogador: ", "Pronto. Digite", "Iniciando sozinho",
                                             "Minecraft respondeu", "Registro de tudo"};
  for (int volta = 0; volta < 2; ++volta) {
    for (const auto& momento : momentos) {
      SCOPED_TRACE("depois de '" + momento + "', volta " + std::to_string(volta));
      teste::OpcoesProgramaReal op;
      op.extra = nlohmann::ordered_json{{"iniciar_ao_abrir", true}};
      teste::ProgramaReal t(op);
      if (!momento.empty()) { ASSERT_TRUE(t.p->esperar_saida(momento, 60s)) << t.contexto(); }
      t.p->sinal(SIGINT);
      const auto status = t.p->esperar(30s);
      ASSERT_TRUE(status.has_value()) << t.contexto();
      EXPECT_TRUE(*status == 0 || *status == 130) << *status << t.contexto();
      EXPECT_EQ(teste::ler(t.dados.caminho() / "registro.txt").find(forcado), std::string::npos) << t.contexto();
    }
  }
}
