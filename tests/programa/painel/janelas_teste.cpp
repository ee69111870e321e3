// The panel's windows on a fake desk: a fake starter records every command line, fake children end
// at a chosen moment of the test's clock, and the Windows window operations are fakes that count.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "nucleo/relogio.hpp"
#include "programa/painel/janelas.hpp"

namespace {

// A browser profile folder under the test's data folder, with this system's separator.
std::string perfil(const char* qual) { return (std::filesystem::path("/dados") / (std::string("perfil_") + qual)).string(); }

using nlohmann::ordered_json;
namespace pp = programa::painel;

// A child that ends with `codigo` once the test's clock reaches `fim` (never when none).
struct FilhoFalso final : plataforma::Filho {
  const double* relogio;
  std::optional<double> fim;
  int cod;
  std::optional<double> pagina;  // when an own window process says its page is shown
  std::string motivo;            // what it says of its failure
  bool derrubado = false;        // ends with 0 without its window having been closed
  FilhoFalso(const double* r, std::optional<double> f, int c) : relogio(r), fim(f), cod(c) {}
  std::optional<int> codigo() const override {
    if (encerrado) return 143;
    if (fim && *relogio >= *fim) return cod;
    return std::nullopt;
  }
  void encerrar() override {
    if (!codigo()) encerrado = true;
  }
  bool encerrado = false;
};

class Janelas : public ::testing::Test {
 protected:
  void SetUp() override {
    c.cfg = [this]() -> std::shared_ptr<const ordered_json> { return com_estado ? std::make_shared<ordered_json>(cfg) : nullptr; };
    c.alterar_cfg = [this](const std::function<void(ordered_json&)>& f) {
      if (!com_estado) return false;
      f(cfg);
      if (save_falha) throw std::runtime_error("disco cheio");
      ++salvos;
      return true;
    };
    c.porta = [this] { return porta; };
    c.url = [this] { return "http://127.0.0.1:" + std::to_string(porta) + "/"; };
    c.dados_dir = "/dados";
    c.base_dir = "/programa";
    c.exe = "/programa/vantiro";
    c.diario = [this](std::string_view tag, std::string_view msg, bool flag) {
      diario.push_back(std::string(tag) + (flag ? " !! " : " ") + std::string(msg));
    };
    c.diario_excecao = [this](std::string_view onde) { excecoes.push_back(std::string(onde)); };
    c.sem_abrir = [this] { return teste; };
    c.navegadores_instalados = [this] { return instalados; };
    c.iniciar = [this](const plataforma::PedidoFilho& p) -> std::shared_ptr<plataforma::Filho> {
      iniciados.push_back(p.args);
      if (recusar.count(p.args.at(0))) throw plataforma::ErroFilho("ENOENT", "não existe");
      auto it = fim_do_filho.find(p.args.at(0));
      auto f = it == fim_do_filho.end() ? std::make_shared<FilhoFalso>(&t, std::nullopt, 0)
                                        : std::make_shared<FilhoFalso>(&t, t + it->second.first, it->second.second);
      if (pagina_apos) f->pagina = t + *pagina_apos;
      f->motivo = motivo_do_filho;
      f->derrubado = derrubar;
      filhos.push_back(f);
      return f;
    };
    c.situacao_janela = [this](const plataforma::Filho& f) {
      const auto& ff = static_cast<const FilhoFalso&>(f);
      const bool fim = ff.codigo().has_value();
      return pp::SituacaoJanela{ff.pagina && t >= *ff.pagina, fim && ff.cod == 0 && !ff.derrubado,
                                fim ? ff.motivo : std::string()};
    };
    c.apagar_situacao = [this](const plataforma::Filho&) { ++apagadas; };
    c.abrir_no_sistema = [this](const std::string& u) {
      padrao.push_back(u);
      return padrao_ok;
    };
    c.agora = [this] { return t; };
    c.esperar = [this](double s) {
      t += s;
      esperado += s;
    };
    c.thread = [this](std::string nome, std::function<void()> corpo) {
      threads.push_back(nome);
      corpo();
    };
  }
  std::shared_ptr<pp::Janelas> fazer() { return std::make_shared<pp::Janelas>(c); }
  int contar(const std::string& trecho) const {
    int n = 0;
    for (const auto& l : diario) n += l.find(trecho) != std::string::npos;
    return n;
  }

  pp::ContextoJanelas c;
  ordered_json cfg = ordered_json::object();
  bool com_estado = true, save_falha = false, teste = false, padrao_ok = true;
  int salvos = 0, porta = 47234;
  double t = 1'700'000'000.0;
  double esperado = 0;  // seconds waited in all (exact: summed from zero)
  std::vector<std::string> instalados, padrao, diario, excecoes, threads;
  std::vector<std::vector<std::string>> iniciados;
  std::set<std::string> recusar;
  std::map<std::string, std::pair<double, int>> fim_do_filho;  // program → (seconds alive, exit code)
  std::vector<std::shared_ptr<FilhoFalso>> filhos;              // every child started, in order
  std::optional<double> pagina_apos;  // an own window's page is shown this long after its start
  std::string motivo_do_filho;        // the reason an own window process gives when it ends
  int apagadas = 0;                   // records of own window processes dropped
  bool derrubar = false;              // own window processes end with 0 without a close
};

const std::string EDGE = "C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string CHROME64 = "C:\\PF\\Google\\Chrome\\Application\\chrome.exe";
const std::string CHROME32 = "C:\\PF86\\Google\\Chrome\\Application\\chrome.exe";

TEST_F(Janelas, LinkDeForaAbreNoChromeDoDiaADia) {
  instalados = {EDGE, CHROME64, CHROME32};
  auto j = fazer();
  EXPECT_EQ(j->abrir_externo(" https://www.youtube.com/x "), (ordered_json{{"ok", false}, {"erro", "endereco_nao_permitido"}}));
  EXPECT_TRUE(iniciados.empty());
  EXPECT_EQ(j->abrir_externo("https://www.youtube.com/x "), (ordered_json{{"ok", true}, {"navegador", "chrome"}}));
  // Exactly the executable and the trimmed link: no profile, no option.
  ASSERT_EQ(iniciados.size(), 1u);
  EXPECT_EQ(iniciados[0], (std::vector<std::string>{CHROME64, "https://www.youtube.com/x"}));
  // The first Chrome cannot start: the next one.
  recusar = {CHROME64};
  EXPECT_EQ(j->abrir_externo("https://github.com/a")["navegador"], "chrome");
  EXPECT_EQ(iniciados.back()[0], CHROME32);
  // Only Edge: the default browser; it failing is "sem_navegador".
  instalados = {EDGE};
  EXPECT_EQ(j->abrir_externo("https://github.com/a"), (ordered_json{{"ok", true}, {"navegador", "padrao"}}));
  EXPECT_EQ(padrao, std::vector<std::string>{"https://github.com/a"});
  padrao_ok = false;
  EXPECT_EQ(j->abrir_externo("https://github.com/a"), (ordered_json{{"ok", false}, {"erro", "sem_navegador"}}));
  // Switched off for a test: nothing starts.
  teste = true;
  const std::size_t antes = iniciados.size() + padrao.size();
  EXPECT_EQ(j->abrir_externo("https://github.com/a"), (ordered_json{{"ok", true}, {"teste", true}}));
  EXPECT_EQ(j->abrir_externo("https://evil.com/")["erro"], "endereco_nao_permitido");
  EXPECT_EQ(iniciados.size() + padrao.size(), antes);
}

TEST_F(Janelas, PainelAppSemJanelaPropriaAbreJanelaDeAplicativoOuAba) {
  instalados = {CHROME64, EDGE};
  cfg["navegador_preferido"] = "edge";
  auto j = fazer();
  j->painel_abrir("app");
  ASSERT_EQ(iniciados.size(), 1u);
  EXPECT_EQ(iniciados[0], (std::vector<std::string>{EDGE, "--app=http://127.0.0.1:47234/", "--user-data-dir=" + perfil("janela"),
                                                    "--window-size=1500,920", "--no-first-run",
                                                    "--no-default-browser-check"}));
  EXPECT_TRUE(padrao.empty());
  // "aba" and any other mode: a tab of the default browser.
  EXPECT_FALSE(j->abrir_url_painel("http://127.0.0.1:47234/", "aba"));
  EXPECT_FALSE(j->abrir_url_painel("http://127.0.0.1:47234/", "desligado"));
  EXPECT_EQ(padrao.size(), 2u);
  // No browser and a default browser that cannot be asked: the problem line with the address.
  instalados.clear();
  padrao_ok = false;
  j->painel_abrir("app");
  EXPECT_EQ(contar("PAINEL !! não consegui abrir o navegador sozinho ("), 1);
  EXPECT_EQ(contar("Abra você mesmo: http://127.0.0.1:47234/"), 1);
  // With the switch for tests nothing happens at all.
  teste = true;
  const std::size_t antes = padrao.size();
  j->painel_abrir("app");
  EXPECT_EQ(padrao.size(), antes);
  // Off Windows no pin thread, even with "Fixar na tela" on.
  teste = false;
  padrao_ok = true;
  cfg["painel_fixar"] = true;
  j->painel_abrir("app");
  EXPECT_TRUE(threads.empty());
}

TEST_F(Janelas, JanelaPropriaPelosCodigosDeSaida) {
  instalados = {CHROME64};
  c.painel_disponivel = [] { return true; };
  c.painel_comando = [](const std::string& exe, const std::string& url, const std::string& dados) {
    return std::vector<std::string>{exe, "--janela", url, "--dados", dados};
  };
  int vistas = 0;
  bool aparece = false;
  // The window of a child still running is found once `aparece` is on (never before any start).
  c.painel_trazer_para_frente = [&] {
    const bool achou = aparece && !filhos.empty() && !filhos.back()->codigo();
    return achou && ++vistas > 0;
  };
  struct Caso {
    const char* nome;
    std::optional<std::pair<double, int>> fim;  // none: still running
    std::optional<double> pagina;               // its page shown this long after the start
    bool aparece;                               // its window is found while it runs
    std::string motivo;                         // what it says of its failure
    bool derrubada;                             // its 0 comes without a close of its window
    bool janela_propria;                        // abrir_url_painel answered with the own window
    bool desiste;                               // the own window is given up for the run
    double esperado;                            // seconds the opening watched it
    std::string linha;
  };
  const std::string sem_resposta = "janela própria não abriu neste PC (o WebView2 não mostrou a página em 30 s; janela "
                                   "encerrada); usando o navegador";
  const Caso casos[] = {
      {"fechada", std::pair(1.0, 0), std::nullopt, false, "", false, false, false, 1.0,
       "janela própria não abriu neste PC (código 0); usando o navegador"},
      // Taken down with 0 by its runtime before the page: given up like any failure.
      {"derrubada", std::pair(1.0, 0), std::nullopt, true, "", true, false, true, 1.0,
       "janela própria não abriu neste PC (código 0: a janela terminou sem ser fechada); usando o navegador"},
      {"sem endereço", std::pair(2.0, 2), std::nullopt, false, "", false, false, false, 2.0,
       "janela própria não abriu neste PC (código 2); usando o navegador"},
      {"página mostrada", std::nullopt, 1.0, true, "", false, true, false, 1.0, ""},
      {"runtime falha", std::pair(3.0, 4), std::nullopt, false, "o WebView2 não criou o controle (HRESULT 0x80070005)",
       false, false, true, 3.0,
       "janela própria não abriu neste PC (código 4: o WebView2 não criou o controle (HRESULT 0x80070005)); usando o "
       "navegador"},
      // The window came up long before the runtime failed: still the browser, with the reason.
      {"falha tardia com a janela à vista", std::pair(6.0, 4), std::nullopt, true, "o WebView2 não criou o ambiente "
       "(HRESULT 0x80004005)", false, false, true, 6.0,
       "janela própria não abriu neste PC (código 4: o WebView2 não criou o ambiente (HRESULT 0x80004005)); usando o "
       "navegador"},
      {"falha depois do prazo antigo", std::pair(12.0, 5), std::nullopt, true, "", false, false, true, 12.0,
       "janela própria não abriu neste PC (código 5); usando o navegador"},
      // A runtime that never answers: the window is ended at the deadline.
      {"nunca responde", std::nullopt, std::nullopt, true, "", false, false, true, 30.0, sem_resposta},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    auto j = fazer();
    iniciados.clear();
    diario.clear();
    fim_do_filho.clear();
    filhos.clear();
    if (k.fim) fim_do_filho["/programa/vantiro"] = *k.fim;
    pagina_apos = k.pagina;
    motivo_do_filho = k.motivo;
    derrubar = k.derrubada;
    aparece = k.aparece;
    esperado = 0;
    apagadas = 0;
    EXPECT_TRUE(j->abrir_url_painel("http://127.0.0.1:47234/", "app"));
    ASSERT_GE(iniciados.size(), 1u);
    EXPECT_EQ(iniciados[0], (std::vector<std::string>{"/programa/vantiro", "--janela", "http://127.0.0.1:47234/", "--dados", "/dados"}));
    // Watched until its page or its end (or the deadline); a browser window only when the own one
    // did not show the page.
    EXPECT_NEAR(esperado, k.esperado, 0.2 + 1e-9);
    EXPECT_EQ(iniciados.size(), k.janela_propria ? 1u : 2u);
    EXPECT_EQ(j->janela_propria_falhou(), k.desiste);
    EXPECT_EQ(diario, k.linha.empty() ? std::vector<std::string>{} : std::vector<std::string>{"PAINEL " + k.linha});
    // The child's record is dropped before the watch (an earlier process's) and after it.
    EXPECT_EQ(apagadas, 2);
    // A window process that never answered does not stay behind.
    EXPECT_EQ(filhos.at(0)->encerrado, k.linha == sem_resposta);
    // The next opening: given up → straight to the browser; otherwise the own window again (or,
    // while it still runs, nothing new).
    iniciados.clear();
    fim_do_filho.clear();
    pagina_apos = 0.2;
    derrubar = false;
    aparece = false;
    EXPECT_TRUE(j->abrir_url_painel("http://127.0.0.1:47234/", "app"));
    if (k.desiste) {
      EXPECT_EQ(iniciados.at(0).at(0), CHROME64);
    } else if (k.janela_propria) {
      EXPECT_TRUE(iniciados.empty());
    } else {
      EXPECT_EQ(iniciados.at(0).at(0), "/programa/vantiro");
    }
  }
  pagina_apos.reset();
  // An own window already open is brought forward and nothing starts.
  auto j = fazer();
  aparece = true;
  iniciados.clear();
  EXPECT_TRUE(j->abrir_url_painel("http://127.0.0.1:47234/", "app"));
  EXPECT_TRUE(iniciados.empty());
  // A start that fails gives up the own window with the failure's kind.
  aparece = false;
  recusar = {"/programa/vantiro"};
  diario.clear();
  EXPECT_TRUE(j->abrir_url_painel("http://127.0.0.1:47234/", "app"));
  EXPECT_EQ(contar("janela própria não abriu (ENOENT); usando o navegador"), 1);
  EXPECT_TRUE(j->janela_propria_falhou());
}

TEST_F(Janelas, SemJanelaPropriaODiarioDizPorqueUmaVezPorRodada) {
  instalados = {CHROME64};
  c.painel_disponivel = [] { return false; };
  c.vidro_disponivel = [] { return false; };
  int perguntas = 0;
  std::string motivo = "nenhum WebView2 Runtime instalado (sem a chave do EdgeUpdate)";
  c.painel_motivo = [&] { return ++perguntas, motivo; };
  c.vidro_motivo = [&] { return ++perguntas, motivo; };
  auto j = fazer();
  for (int vez = 0; vez < 2; ++vez) {
    EXPECT_TRUE(j->abrir_url_painel("http://127.0.0.1:47234/", "app"));
    EXPECT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}}));
    t += 3.0;  // past the double-click guard of the floating chat
  }
  // Both went to a browser window, never to an own window process.
  ASSERT_EQ(iniciados.size(), 4u);
  for (const auto& i : iniciados) EXPECT_EQ(i.at(0), CHROME64);
  EXPECT_EQ(diario, (std::vector<std::string>{
                        "PAINEL janela própria indisponível (nenhum WebView2 Runtime instalado (sem a chave do "
                        "EdgeUpdate)); usando o navegador",
                        "FLUTUANTE janela de vidro indisponível (nenhum WebView2 Runtime instalado (sem a chave do "
                        "EdgeUpdate)); abrindo pelo navegador"}));
  EXPECT_EQ(perguntas, 2);
  // Nothing to say (a system without such a runtime): no line at all.
  motivo.clear();
  diario.clear();
  auto outra = fazer();
  EXPECT_TRUE(outra->abrir_url_painel("http://127.0.0.1:47234/", "app"));
  EXPECT_EQ(outra->janela_flutuante_abrir(), (ordered_json{{"ok", true}}));
  EXPECT_TRUE(diario.empty());
}

TEST_F(Janelas, RotasDaJanelaNoWindowsFalso) {
  cfg["painel_modo"] = " APP ";
  auto j = fazer();
  // Off Windows: nothing can be pinned, both routes refuse, the opacity still shows.
  ordered_json fora = j->_janela_estado(cfg);
  EXPECT_EQ(fora, (ordered_json{{"fixar_ok", false}, {"fixa", false}, {"chat_ok", false}, {"chat_aberta", false},
                                {"chat_fixa", false}, {"chat_opacidade", 70}, {"admin", false}, {"recusado", false},
                                {"pede_admin", false}}));
  EXPECT_EQ(j->janela_fixar_post(true, "painel"), (ordered_json{{"ok", false}, {"erro", "so_windows"}}));
  EXPECT_EQ(j->janela_transparencia_post(80), (ordered_json{{"ok", false}, {"erro", "so_windows"}}));

  std::map<std::string, int> olhadas;
  std::map<std::string, bool> fixa{{"painel", true}, {"chat", false}};
  bool chat_aberta = true, windows_recusa = false;
  std::vector<std::pair<int, std::string>> opacidades;
  j->contexto().e_windows = [] { return true; };
  j->contexto().painel_esta_fixo = [&](const std::string& a) -> std::optional<bool> {
    ++olhadas["fixo " + a];
    return fixa[a];
  };
  j->contexto().janela_existe = [&](const std::string& a) {
    ++olhadas["existe " + a];
    return chat_aberta;
  };
  j->contexto().fixar_painel = [&](bool ligar, const std::string& a) -> pp::ParJanela {
    if (windows_recusa) return {false, "windows_recusou"};
    if (a == "chat" && !chat_aberta) return {false, "janela_nao_achada"};
    fixa[a] = ligar;
    return {true, ""};
  };
  j->contexto().definir_opacidade = [&](int v, const std::string& a) -> pp::ParJanela {
    opacidades.emplace_back(v, a);
    return {true, ""};
  };
  j->contexto().precisa_administrador = [](const ordered_json&) { return true; };
  ordered_json e = j->_janela_estado(cfg);
  EXPECT_EQ(e["fixar_ok"], true);
  EXPECT_EQ(e["fixa"], true);
  EXPECT_EQ(e["chat_aberta"], true);
  EXPECT_EQ(e["chat_fixa"], false);
  EXPECT_EQ(e["pede_admin"], true);
  // Within 2 s the record comes from the cache: one look-up per target.
  t += 1.0;
  fixa["painel"] = false;
  EXPECT_EQ(j->_janela_estado(cfg)["fixa"], true);
  EXPECT_EQ(olhadas, (std::map<std::string, int>{{"fixo painel", 1}, {"existe chat", 1}, {"fixo chat", 1}}));
  t += 1.5;
  EXPECT_EQ(j->_janela_estado(cfg)["fixa"], false);
  EXPECT_EQ(olhadas["fixo painel"], 2);
  // A pin that worked is saved and looks both windows up again at once.
  ordered_json r = j->janela_fixar_post(true, "chat");
  EXPECT_EQ(r, (ordered_json{{"ok", true}, {"erro", ""}, {"fixa", true}}));
  EXPECT_EQ(cfg["chat_janela_fixar"], true);
  EXPECT_EQ(salvos, 1);
  EXPECT_EQ(j->_janela_estado(cfg)["chat_fixa"], true);
  EXPECT_EQ(olhadas["existe chat"], 3);
  // Only the exact "chat" selects the chat window.
  EXPECT_EQ(j->janela_fixar_post(false, "CHAT")["fixa"], false);
  EXPECT_EQ(cfg["painel_fixar"], false);
  EXPECT_TRUE(fixa["chat"]);
  // A closed chat window: refused, the setting untouched.
  chat_aberta = false;
  EXPECT_EQ(j->janela_fixar_post(false, "chat"), (ordered_json{{"ok", false}, {"erro", "janela_nao_achada"}, {"fixa", nullptr}}));
  EXPECT_EQ(cfg["chat_janela_fixar"], true);
  // Opacity: clamped, rounded, read from text; booleans and non-numbers refused.
  const std::pair<ordered_json, ordered_json> valores[] = {
      {25, 30}, {150, 100}, {"80", 80}, {64.5, 64}, {64.6, 65}, {" 55 ", 55},
      {true, nullptr}, {"muito", nullptr}, {nullptr, nullptr}, {ordered_json::array(), nullptr}};
  for (const auto& [v, aplicado] : valores) {
    ordered_json rr = j->janela_transparencia_post(v);
    if (aplicado.is_null()) {
      EXPECT_EQ(rr, (ordered_json{{"ok", false}, {"erro", "valor_invalido"}})) << v.dump();
    } else {
      EXPECT_EQ(rr, (ordered_json{{"ok", true}, {"erro", ""}, {"valor", aplicado}})) << v.dump();
      EXPECT_EQ(cfg["chat_janela_opacidade"], aplicado);
      EXPECT_EQ(opacidades.back(), (std::pair<int, std::string>{aplicado.get<int>(), "chat"}));
    }
  }
  EXPECT_EQ(j->_janela_estado(cfg)["chat_opacidade"], 55);
  // A save that fails: still ok, one exception entry, the change kept in memory.
  save_falha = true;
  windows_recusa = false;
  EXPECT_EQ(j->janela_transparencia_post(90)["ok"], true);
  EXPECT_EQ(excecoes, std::vector<std::string>{"salvar transparência do chat"});
  EXPECT_EQ(cfg["chat_janela_opacidade"], 90);
  // Without a run state: applied, not saved.
  save_falha = false;
  com_estado = false;
  const int antes = salvos;
  EXPECT_EQ(j->janela_fixar_post(true, "painel")["ok"], true);
  EXPECT_EQ(salvos, antes);
  // "aba": the panel window cannot be pinned, the chat fields still follow the chat window.
  chat_aberta = true;
  t += 10;
  ordered_json aba = j->_janela_estado({{"painel_modo", "aba"}});
  EXPECT_EQ(aba["fixar_ok"], false);
  EXPECT_EQ(aba["fixa"], false);
  EXPECT_EQ(aba["chat_aberta"], true);
}

TEST_F(Janelas, ChatDestacadoUmPorVezEPreparadoNoWindows) {
  instalados = {EDGE, CHROME64};
  porta = 0;  // no port yet: the addresses use 47233
  auto j = fazer();
  EXPECT_EQ(j->janela_chat_abrir(), (ordered_json{{"ok", true}}));
  ASSERT_EQ(iniciados.size(), 1u);
  EXPECT_EQ(iniciados[0], (std::vector<std::string>{CHROME64, "--app=http://127.0.0.1:47233/?vista=chat",
                                                    "--user-data-dir=" + perfil("janela"), "--window-size=440,780",
                                                    "--window-position=40,40", "--no-first-run",
                                                    "--no-default-browser-check"}));
  EXPECT_TRUE(threads.empty());  // off Windows nothing to prepare
  // A second request within 2 s: nothing starts, even while no window exists yet.
  t += 1.9;
  EXPECT_EQ(j->janela_chat_abrir(), (ordered_json{{"ok", true}, {"ja_aberta", true}}));
  EXPECT_EQ(iniciados.size(), 1u);
  // No browser starts at all: "sem_navegador".
  t += 2.0;
  recusar = {EDGE, CHROME64};
  EXPECT_EQ(j->janela_chat_abrir(), (ordered_json{{"ok", false}, {"erro", "sem_navegador"}}));
  // On Windows: the saved opacity and pin once the window shows up (the third try here).
  recusar.clear();
  t += 2.0;
  cfg["chat_janela_opacidade"] = 45;
  cfg["chat_janela_fixar"] = true;
  int tentativas = 0;
  std::vector<std::string> fixados;
  j->contexto().e_windows = [] { return true; };
  j->contexto().janela_existe = [](const std::string&) { return false; };
  j->contexto().definir_opacidade = [&](int v, const std::string& a) -> pp::ParJanela {
    EXPECT_EQ(v, 45);
    EXPECT_EQ(a, "chat");
    return {++tentativas >= 3, ""};
  };
  j->contexto().fixar_painel = [&](bool ligar, const std::string& a) -> pp::ParJanela {
    fixados.push_back(a + (ligar ? " on" : " off"));
    return {true, ""};
  };
  esperado = 0;
  EXPECT_EQ(j->janela_chat_abrir()["ok"], true);
  EXPECT_EQ(threads, std::vector<std::string>{"fixar-chat"});
  EXPECT_EQ(tentativas, 3);
  EXPECT_DOUBLE_EQ(esperado, 1.5);
  EXPECT_EQ(fixados, std::vector<std::string>{"chat on"});
  // Open already: "ja_aberta" at once.
  j->contexto().janela_existe = [](const std::string& a) { return a == "chat"; };
  t += 5;
  EXPECT_EQ(j->janela_chat_abrir()["ja_aberta"], true);
}

// The program's own context keeps the guards on time as it passes: the computer's clock set back
// an hour right after a window opened does not answer "open already" for that hour.
TEST(JanelasDoSistema, GuardasAtravessamUmAcertoDoRelogio) {
  auto relogio = std::make_shared<nucleo::RelogioManual>(1'700'000'000.0, 5000.0);
  nucleo::TrocaRelogio troca(relogio);
  const pp::ContextoJanelas c = pp::contexto_do_sistema();
  const double antes = c.agora();
  relogio->acertar_parede(-3600);
  EXPECT_DOUBLE_EQ(c.agora(), antes);
  relogio->acertar_parede(7200);
  relogio->avancar(2.5);
  EXPECT_DOUBLE_EQ(c.agora(), antes + 2.5);
}

TEST_F(Janelas, VidroQueFalhaCaiNoNavegadorNaMesmaGeometria) {
  instalados = {CHROME64};
  cfg["flutuante"] = {{"idioma", ""}};
  c.vidro_disponivel = [] { return true; };
  c.vidro_comando = [](const std::string& exe, const std::string& url, const std::string& dados, double x, double y,
                       double w, double h, const std::string& idioma, const std::string& script) {
    std::vector<std::string> r{exe};
    if (!script.empty()) r.push_back(script);
    for (std::string s : {std::string("--janela-vidro"), url, std::string("--dados"), dados, std::string("--geo"),
                          std::to_string(int(x)) + "," + std::to_string(int(y)) + "," + std::to_string(int(w)) + "," +
                              std::to_string(int(h)),
                          std::string("--idioma"), idioma})
      r.push_back(s);
    return r;
  };
  fim_do_filho["/programa/vantiro"] = {3.0, 4};
  auto j = fazer();
  ordered_json r = j->janela_flutuante_abrir(10, 20, 400.7, 700.2);
  EXPECT_EQ(r, (ordered_json{{"ok", true}, {"vidro", true}}));
  ASSERT_EQ(iniciados.size(), 2u);
  EXPECT_EQ(iniciados[0], (std::vector<std::string>{"/programa/vantiro", "--janela-vidro",
                                                    "http://127.0.0.1:47234/flutuante?vidro=1&janela=1", "--dados", "/dados",
                                                    "--geo", "10,20,400,700", "--idioma", "pt"}));
  EXPECT_EQ(threads, std::vector<std::string>{"flutuante-vidro"});
  EXPECT_EQ(contar("FLUTUANTE janela de vidro não abriu neste PC (código 4); abrindo pelo navegador"), 1);
  EXPECT_EQ(diario.size(), 1u);
  EXPECT_EQ(iniciados[1], (std::vector<std::string>{CHROME64, "--app=http://127.0.0.1:47234/flutuante?janela=1",
                                                    "--user-data-dir=" + perfil("flutuante"), "--window-size=400,700",
                                                    "--window-position=10,20", "--no-first-run",
                                                    "--no-default-browser-check"}));
  EXPECT_TRUE(j->sem_vidro());
  EXPECT_FALSE(j->janela_flutuante_vidro());
  // Within 2 s of the fallback: "ja_aberta"; later, straight to a browser.
  EXPECT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}, {"ja_aberta", true}, {"vidro", false}}));
  t += 2.0;
  EXPECT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}}));
  EXPECT_EQ(iniciados.back()[0], CHROME64);
  EXPECT_EQ(iniciados.size(), 3u);
}

// Until its page is shown, whatever becomes of the glass window process (however late) puts the
// floating chat in a browser; once shown, what follows is the streamer's.
TEST_F(Janelas, VidroAteAPaginaCaiNoNavegadorAQualquerMomento) {
  instalados = {CHROME64};
  c.vidro_disponivel = [] { return true; };
  c.vidro_comando = [](const std::string& exe, const std::string&, const std::string&, double, double, double, double,
                       const std::string&, const std::string&) { return std::vector<std::string>{exe}; };
  struct Caso {
    const char* nome;
    std::optional<std::pair<double, int>> fim;
    std::optional<double> pagina;
    bool derrubada;
    std::string linha;  // empty: no browser
  };
  const Caso casos[] = {
      {"falha depois de 12 s", std::pair(12.0, 4), std::nullopt, false,
       "FLUTUANTE janela de vidro não abriu neste PC (código 4); abrindo pelo navegador"},
      {"derrubada com 0", std::pair(1.5, 0), std::nullopt, true,
       "FLUTUANTE janela de vidro não abriu neste PC (código 0: a janela terminou sem ser fechada); abrindo pelo "
       "navegador"},
      {"nunca responde", std::nullopt, std::nullopt, false,
       "FLUTUANTE janela de vidro não abriu neste PC (o WebView2 não mostrou a página em 30 s; janela encerrada); "
       "abrindo pelo navegador"},
      {"página mostrada, depois cai", std::pair(20.0, 4), 1.0, false, ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    iniciados.clear();
    diario.clear();
    filhos.clear();
    fim_do_filho.clear();
    if (k.fim) fim_do_filho["/programa/vantiro"] = *k.fim;
    pagina_apos = k.pagina;
    derrubar = k.derrubada;
    auto j = fazer();
    EXPECT_EQ(j->janela_flutuante_abrir()["vidro"], true);
    EXPECT_EQ(diario, k.linha.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.linha});
    ASSERT_EQ(iniciados.size(), k.linha.empty() ? 1u : 2u);
    if (!k.linha.empty()) {
      EXPECT_EQ(iniciados[1].at(0), CHROME64);
      EXPECT_TRUE(j->sem_vidro());
    }
    // One window at a time: a glass process that never answered was ended before the browser.
    EXPECT_EQ(filhos.at(0)->encerrado, k.fim == std::nullopt);
  }
}

// The floating chat in a browser this program started: "Fechar" ends that browser (no window is
// found by its title away from Windows), a browser already gone ends nothing, and the next
// opening starts one browser at once.
TEST_F(Janelas, FlutuanteNoNavegadorFechaONavegadorQueAbriu) {
  instalados = {CHROME64};
  auto j = fazer();
  EXPECT_FALSE(j->janela_flutuante_aberta());
  ASSERT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}}));
  ASSERT_EQ(filhos.size(), 1u);
  EXPECT_TRUE(j->janela_flutuante_aberta());
  EXPECT_TRUE(j->janela_flutuante_fechar());
  EXPECT_TRUE(filhos[0]->encerrado);
  EXPECT_FALSE(j->janela_flutuante_aberta());
  EXPECT_FALSE(j->janela_flutuante_fechar());
  ASSERT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}}));
  ASSERT_EQ(filhos.size(), 2u);
  // Closed by the streamer: nothing left to end.
  filhos[1]->fim = t;
  EXPECT_FALSE(j->janela_flutuante_aberta());
  EXPECT_FALSE(j->janela_flutuante_fechar());
  EXPECT_FALSE(filhos[1]->encerrado);
}

TEST_F(Janelas, VidroFechadoPeloUsuarioOuDesligadoNosAjustes) {
  instalados = {CHROME64};
  c.vidro_disponivel = [] { return true; };
  c.vidro_comando = [](const std::string& exe, const std::string&, const std::string&, double, double, double, double,
                       const std::string& idioma, const std::string&) { return std::vector<std::string>{exe, idioma}; };
  // Closed by the user within 8 s: no fallback, glass still allowed.
  fim_do_filho["/programa/vantiro"] = {5.0, 0};
  cfg["flutuante"] = {{"idioma", "es"}};
  auto j = fazer();
  EXPECT_EQ(j->janela_flutuante_abrir()["vidro"], true);
  EXPECT_EQ(iniciados.size(), 1u);
  EXPECT_EQ(iniciados[0][1], "es");
  EXPECT_FALSE(j->janela_flutuante_vidro());
  EXPECT_FALSE(j->sem_vidro());
  EXPECT_TRUE(diario.empty());
  // Its page shown: the glass window stays in charge.
  fim_do_filho.clear();
  pagina_apos = 1.0;
  t += 3;
  EXPECT_EQ(j->janela_flutuante_abrir()["vidro"], true);
  EXPECT_TRUE(j->janela_flutuante_vidro());
  // The window found open (Windows): "ja_aberta", and the glass is said to be in charge.
  bool aberta = true;
  j->contexto().e_windows = [] { return true; };
  j->contexto().janela_existe = [&](const std::string& a) { return aberta && a == "flutuante"; };
  EXPECT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}, {"ja_aberta", true}, {"vidro", true}}));
  aberta = false;
  // vidro_real false: a browser directly, the glass not given up.
  cfg["flutuante"]["vidro_real"] = false;
  t += 3;
  iniciados.clear();
  EXPECT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}}));
  EXPECT_EQ(iniciados.at(0).at(0), CHROME64);
  EXPECT_FALSE(j->sem_vidro());
  // The glass process cannot start: the first FLUTUANTE line and the browser in the same call.
  cfg["flutuante"]["vidro_real"] = true;
  recusar = {"/programa/vantiro"};
  t += 3;
  EXPECT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}}));
  EXPECT_EQ(contar("FLUTUANTE janela de vidro não abriu (ENOENT); usando o navegador"), 1);
  EXPECT_TRUE(j->sem_vidro());
  // Test mode: nothing.
  teste = true;
  EXPECT_EQ(j->janela_flutuante_abrir(), (ordered_json{{"ok", true}, {"teste", true}}));
  EXPECT_EQ(j->janela_chat_abrir(), (ordered_json{{"ok", true}, {"teste", true}}));
}

}  // namespace
