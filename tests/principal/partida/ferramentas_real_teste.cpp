// The real program's desk tools over its panel: the floating chat in test mode, the mini-player's
// frame policy, the action wizard and the hotkey save; and, under a display server of the test's
// own, a stored hotkey that pauses the run.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#endif
#include <fstream>
#include <sstream>

#include "apoio/tela_falsa.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/navegador_apoio.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

struct ComPainel : teste::ProgramaReal {
  int porta;
  ComPainel(int p, Json mais, std::map<std::string, std::string> ambiente = {},
            std::string binario = apoio::CAMINHO_VANTIRO)
      : ProgramaReal({.extra = [&] {
                        Json e{{"painel_modo", "janela"}, {"painel_porta", p}};
                        for (auto& [k, v] : mais.items()) e[k] = v;
                        return e;
                      }(),
                      .binario = std::move(binario),
                      .ambiente = std::move(ambiente)}),
        porta(p) {}
  Json post(const std::string& rota, const Json& corpo) {
    return Json::parse(teste::bruto(porta, teste::pedido("POST", rota, "X-Painel: 1\r\n", corpo.dump())).corpo);
  }
};

TEST(FerramentasReal, ChatFlutuanteTelinhaAssistenteEAtalhos) {
  ComPainel v(pares::porta_livre(), Json::object(), {{"TF_EVENTS", "1"}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  EXPECT_EQ(v.post("/api/modulos/flutuante/abrir", Json::object()), Json({{"ok", true}, {"teste", true}}));
  EXPECT_EQ(v.post("/api/modulos/flutuante/abrir", Json::object()), Json({{"ok", true}, {"ja", true}}));
  EXPECT_EQ(v.post("/api/modulos/flutuante/fechar", Json::object()), Json({{"ok", true}}));
  EXPECT_TRUE(v.p->esperar_saida("Chat flutuante: fechado.", 60s)) << v.contexto();

  // A Twitch link saved switched on: the next panel answer's policy lets the player in.
  EXPECT_EQ(v.post("/api/modulos/telinha/config", {{"canais", {{"twitch", "https://www.twitch.tv/MeuCanal"}}}, {"ativa", true}}),
            Json({{"ok", true}}));
  const std::string politica = teste::bruto(v.porta, teste::pedido("GET", "/")).cab("Content-Security-Policy");
  EXPECT_TRUE(politica.ends_with("frame-src 'self' https://player.twitch.tv")) << politica;

  const Json r = v.post("/api/acoes/assistente", {{"texto", "mensagem: Boa sorte!, 3 bombas"}});
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["passos"].size(), 3u) << r.dump();
  EXPECT_EQ(r["linhas"].size(), 5u) << r.dump();
  EXPECT_EQ(r["nao_entendi"], Json::array());

  const Json a = v.post("/api/atalhos", {{"lista", {{{"tecla", "k + ctrl + alt"}, {"acao", "pausar"}}, {{"tecla", "a"}, {"acao", "limpar"}}}}});
  EXPECT_EQ(a, Json({{"ok", true}, {"lista", {{{"tecla", "Ctrl+Alt+K"}, {"acao", "pausar"}}}}}));
  const Json cfg = Json::parse(nucleo::ler_bytes(v.dados.caminho() / "config.json"));
  EXPECT_EQ(cfg["atalhos"], a["lista"]);
}

TEST(FerramentasReal, AtalhoGuardadoPausaNoXvfb) {
  apoio::TelaFalsa tela;
  if (tela.display().empty()) GTEST_SKIP() << "sem Xvfb e xdotool, ou o Xvfb não abriu uma tela: teste pulado";
  ComPainel v(pares::porta_livre(), {{"atalhos", {{{"tecla", "Ctrl+Alt+K"}, {"acao", "pausar"}}}}},
              {{"DISPLAY", tela.display()}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  const Json f = teste::get_ate(v.porta, "/api/estado", [](const Json& f) {
    return f.contains("atalhos") && f["atalhos"].value("estado", Json::object()).value("Ctrl+Alt+K", "") == "ok";
  });
  ASSERT_EQ(f["atalhos"]["estado"], Json({{"Ctrl+Alt+K", "ok"}})) << f.dump() << v.contexto();
  // Modifiers let go before the key, then the key first: pauses, then resumes.
  ASSERT_EQ(tela.xdotool("keydown ctrl keydown alt keydown k keyup alt keyup ctrl keyup k"), 0);
  EXPECT_TRUE(v.p->esperar_saida("PAUSADO", 60s)) << v.contexto();
  EXPECT_TRUE(v.no_diario("Ctrl+Alt+K -> pausar")) << v.diario();
  ASSERT_EQ(tela.xdotool("keydown ctrl keydown alt keydown k keyup k keyup alt keyup ctrl"), 0);
  EXPECT_TRUE(v.p->esperar_saida("RETOMADO", 60s)) << v.contexto();
  EXPECT_TRUE(v.no_diario("Ctrl+Alt+K -> retomar")) << v.diario();

  // The display server dies mid-run: the hotkeys say so and the program goes on.
  tela.derrubar();
  const Json g = teste::get_ate(v.porta, "/api/estado", [](const Json& f) {
    return f.contains("atalhos") && f["atalhos"].value("estado", Json::object()).value("Ctrl+Alt+K", "") == "sem_tela";
  });
  EXPECT_EQ(g["atalhos"]["estado"], Json({{"Ctrl+Alt+K", "sem_tela"}})) << g.dump() << v.contexto();
  EXPECT_EQ(v.post("/api/comando", {{"texto", "status"}})["ok"], true) << v.contexto();
}

// No display server at all: the stored hotkey says "sem_tela" beside it, and the start writes no
// thread failure for it. Windows has no display server to lack: its hotkeys belong to the desktop,
// which is always there, and the key is taken whatever DISPLAY says (one no other test holds, as
// the desktop's hotkeys are shared by every program on it).
TEST(FerramentasReal, AtalhoSemTelaDitoNoPainel) {
#ifdef _WIN32
  const std::string esperado = "ok";
#else
  const std::string esperado = "sem_tela";
#endif
  ComPainel v(pares::porta_livre(), {{"atalhos", {{{"tecla", "Ctrl+Shift+F9"}, {"acao", "pausar"}}}}}, {{"DISPLAY", ""}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  const Json f = teste::get_ate(v.porta, "/api/estado", [](const Json& f) {
    return f.contains("atalhos") && !f["atalhos"].value("estado", Json::object()).empty();
  });
  EXPECT_EQ(f["atalhos"]["estado"], Json({{"Ctrl+Shift+F9", esperado}})) << f.dump() << v.contexto();
  EXPECT_EQ(v.diario().find("servidor gráfico"), std::string::npos) << v.diario();
}

}  // namespace

namespace {

#ifndef _WIN32
// A process that is gone, or left only as a zombie for a parent that no longer waits.
bool acabou(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string linha;
  std::getline(f, linha);
  const auto p = linha.rfind(')');
  return p != std::string::npos && p + 2 < linha.size() && linha[p + 2] == 'Z';
}

// The only browser on the program's PATH is the test's own: it notes its process id, its open-file
// soft limit and what it was asked to open, then waits until it is ended. Without it, the system's
// opener (xdg-open) is the test's, noting the same.
struct NavegadorFalso {
  apoio::PastaTemporaria pasta;
  std::filesystem::path notas() const { return pasta.caminho() / "abertos.txt"; }
  explicit NavegadorFalso(bool com_chromium = true) {
    const auto bin = pasta.caminho() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(pasta.caminho() / "casa");
    const std::string nota = "echo \"$$ limite=$(ulimit -S -n) soquetes=$(/bin/ls -l /proc/$$/fd | /bin/grep -c socket:) $0 $*\" >> '" +
                             notas().string() + "'\n";
    if (com_chromium) {
      std::ofstream(bin / "chromium") << "#!/bin/sh\n" << nota << "exec /bin/sleep 600\n";
      std::filesystem::permissions(bin / "chromium", std::filesystem::perms::owner_all);
    }
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << nota;
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  }
  // The open-file soft limit the program opened `trecho` with ("" when it never did).
  std::string limite(const std::string& trecho) const { return nota(trecho, "limite="); }
  // How many sockets the browser or opener started for `trecho` held ("" when never started).
  std::string soquetes(const std::string& trecho) const { return nota(trecho, "soquetes="); }
  std::string nota(const std::string& trecho, const std::string& chave) const {
    if (esperar(trecho) < 0) return "";
    std::istringstream linhas(nucleo::ler_bytes(notas()));
    for (std::string l; std::getline(linhas, l);)
      if (l.find(trecho) != std::string::npos) {
        const auto i = l.find(chave);
        return l.substr(i + chave.size(), l.find(' ', i) - i - chave.size());
      }
    return "";
  }
  std::map<std::string, std::string> ambiente() const {
    return {{"PATH", (pasta.caminho() / "bin").string()},
            {"HOME", (pasta.caminho() / "casa").string()},
            {"LUMASTREX_SEM_NAVEGADOR", ""}};
  }
  // The process of the window opened at an address holding `trecho`, once it is there.
  long esperar(const std::string& trecho) const {
    for (int i = 0; i < 3000; ++i) {
      // The browser writes its notes when it starts, which may be after the panel's answer.
      std::error_code ec;
      if (!std::filesystem::exists(notas(), ec)) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      std::istringstream linhas(nucleo::ler_bytes(notas()));
      for (std::string l; std::getline(linhas, l);)
        if (l.find(trecho) != std::string::npos) return std::stol(l);
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
};

// Started with a low open-file soft limit, the program raises its own, and every program it starts
// gets the one it was started with back: the browser window, the system's opener for a link, and
// the copy a restart starts (whose own browser then gets it too). Many programs cannot take a huge
// soft limit (select() stops at 1,024 descriptors). None of them holds a socket of the program's.
TEST(FerramentasReal, ProgramasQueEleAbreTemOLimiteDeArquivosDoInicio) {
  constexpr int BRANDO = 256;
  rlimit l{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &l), 0);
  ASSERT_GT(l.rlim_max, static_cast<rlim_t>(BRANDO)) << "o limite rígido do sistema não deixa o programa subir o seu";
  apoio::PastaTemporaria lancador;
  const auto script = lancador.caminho() / "com_limite.sh";
  std::ofstream(script) << "#!/bin/sh\nulimit -S -n " << BRANDO << " || exit 99\nexec '" << apoio::CAMINHO_VANTIRO
                        << "' \"$@\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const auto limite_do_programa = [](long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/limits");
    for (std::string linha; std::getline(f, linha);)
      if (linha.starts_with("Max open files")) {
        std::istringstream campos(linha.substr(14));
        unsigned long long brando = 0;
        campos >> brando;
        return brando;
      }
    return 0ull;
  };
  const std::string esperado = std::to_string(BRANDO);
  {
    NavegadorFalso nav;
    ComPainel v(pares::porta_livre(), Json::object(), nav.ambiente(), script.string());
    ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
    // The program itself runs with the raised limit.
    EXPECT_GT(limite_do_programa(v.p->pid()), static_cast<unsigned long long>(BRANDO));
    EXPECT_EQ(v.post("/api/janela/chat", Json::object()).value("ok", false), true);
    EXPECT_EQ(nav.limite("vista=chat"), esperado) << nucleo::ler_bytes(nav.notas()) << v.contexto();
    EXPECT_EQ(nav.soquetes("vista=chat"), "0") << nucleo::ler_bytes(nav.notas());
    // The restart: the new copy is started with it, and so are the windows it opens.
    const long antigo = v.p->pid();
    v.p->escrever("reiniciar\n");
    ASSERT_EQ(v.p->esperar(60s), std::optional<int>(77)) << v.contexto();
    const std::vector<long> novas = teste::novas_copias(v.dados.caminho(), antigo);
    ASSERT_EQ(novas.size(), 1u) << v.contexto();
    // It serves the same port once the old copy is gone.
    Json r = Json::object();
    const auto abriu = [&r] { return r.is_object() && r.value("ok", false); };
    for (int i = 0; i < 600 && !abriu(); ++i) {
      const teste::Resposta resp =
          teste::bruto(v.porta, teste::pedido("POST", "/api/modulos/flutuante/abrir", "X-Painel: 1\r\n", "{}"));
      r = Json::parse(resp.corpo, nullptr, false);
      if (!abriu()) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(abriu()) << r.dump();
    EXPECT_EQ(nav.limite("/flutuante?janela=1"), esperado) << nucleo::ler_bytes(nav.notas());
    for (long copia : novas) EXPECT_TRUE(teste::encerrar_copia(copia));
  }
  {
    // No browser of its own kind: an outside link goes to the system's opener.
    NavegadorFalso nav(false);
    ComPainel v(pares::porta_livre(), Json::object(), nav.ambiente(), script.string());
    ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
    EXPECT_EQ(v.post("/api/abrir-externo", {{"url", "https://www.twitch.tv/limite"}}).value("navegador", ""), "padrao");
    EXPECT_EQ(nav.limite("xdg-open https://www.twitch.tv/limite"), esperado) << nucleo::ler_bytes(nav.notas()) << v.contexto();
    // Nor does it hold any socket of the program's (the panel's listening one would stay with a
    // browser left running after the program ended).
    EXPECT_EQ(nav.soquetes("xdg-open https://www.twitch.tv/limite"), "0") << nucleo::ler_bytes(nav.notas());
  }
}

// `sair` and the restart end the browser windows the program started (the floating chat, the
// detached chat): none is left open on a page whose program is gone.
TEST(FerramentasReal, SairEReiniciarFechamAsJanelasDoPrograma) {
  struct Caso {
    const char* palavra;
    int codigo;
  };
  for (const Caso caso : {Caso{"sair", 0}, Caso{"reiniciar", 77}}) {
    NavegadorFalso nav;
    ComPainel v(pares::porta_livre(), Json::object(), nav.ambiente());
    ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
    EXPECT_EQ(v.post("/api/modulos/flutuante/abrir", Json::object()).value("ok", false), true) << caso.palavra;
    EXPECT_EQ(v.post("/api/janela/chat", Json::object()).value("ok", false), true) << caso.palavra;
    const long flutuante = nav.esperar("/flutuante?janela=1"), chat = nav.esperar("vista=chat");
    ASSERT_GT(flutuante, 0) << nucleo::ler_bytes(nav.notas()) << v.contexto();
    ASSERT_GT(chat, 0) << nucleo::ler_bytes(nav.notas()) << v.contexto();
    const long antigo = v.p->pid();
    v.p->escrever(std::string(caso.palavra) + "\n");
    ASSERT_EQ(v.p->esperar(60s), std::optional<int>(caso.codigo)) << caso.palavra << v.contexto();
    for (int i = 0; i < 3000 && !(acabou(flutuante) && acabou(chat)); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(acabou(flutuante)) << caso.palavra << ": o chat flutuante ficou aberto";
    EXPECT_TRUE(acabou(chat)) << caso.palavra << ": o chat destacado ficou aberto";
    if (caso.codigo == 77) {
      for (long copia : teste::novas_copias(v.dados.caminho(), antigo)) EXPECT_TRUE(teste::encerrar_copia(copia));
    }
  }
}

// A second copy started while one runs opens the running copy's panel and ends. The window it
// opened shows the running copy's page: it stays open when the second copy is gone.
TEST(FerramentasReal, SegundaCopiaDeixaAbertaAJanelaDoPainelDaPrimeira) {
  NavegadorFalso nav;
  auto ambiente = nav.ambiente();
  ambiente["QZV_PORTA_TRAVA"] = std::to_string(pares::porta_livre());
  ComPainel v(pares::porta_livre(), Json::object(), ambiente);
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();

  apoio::PastaTemporaria dados2;
  std::ofstream(dados2.caminho() / "painel_porta.txt") << v.porta;
  auto o2 = apoio::opcoes_vantiro(dados2.caminho());
  for (const auto& [k, val] : ambiente) o2.ambiente[k] = val;
  o2.ambiente["XDG_RUNTIME_DIR"] = v.dados.caminho().string();  // where the running copy holds its lock
  o2.ambiente["QZV_PASTA_DADOS"] = dados2.caminho().string();
  apoio::Processo segunda(apoio::CAMINHO_VANTIRO, o2);
  ASSERT_EQ(segunda.esperar(60s), std::optional<int>(0)) << segunda.saida() << segunda.erros();
  const std::string painel = "http://127.0.0.1:" + std::to_string(v.porta) + "/";
  ASSERT_NE(segunda.saida().find("Abrindo o painel do programa que já está aberto: " + painel), std::string::npos)
      << segunda.saida();
  // A window ended as soon as it started writes no note.
  const long janela = nav.esperar(painel);
  ASSERT_GT(janela, 0) << "nenhuma janela ficou aberta no painel da primeira cópia" << segunda.saida();
  EXPECT_FALSE(acabou(janela)) << "a janela do painel fechou junto com a segunda cópia";
  ::kill(static_cast<pid_t>(janela), SIGTERM);
}
#endif

// The floating chat's page in Chromium against the program's own routes, the unified chat on.
TEST(FerramentasReal, PaginaDoChatFlutuanteNoChromium) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  if (std::string falta = teste::preparar_navegador(); !falta.empty()) {
    if (falta == "VANTIRO_NAVEGADOR=0") GTEST_SKIP() << falta;
    FAIL() << falta;
  }
  ComPainel v(pares::porta_livre(), {{"modulos_ativos", Json::object()}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  auto [rc, saida] = teste::rodar_roteiro("flutuante_navegador.mjs 'http://127.0.0.1:" + std::to_string(v.porta) + "/'");
  EXPECT_EQ(rc, 0) << teste::falhas_do_roteiro(saida) << saida << v.contexto();
  EXPECT_EQ(saida.find("FALHA"), std::string::npos) << teste::falhas_do_roteiro(saida) << saida;
}

}  // namespace
