// The Windows integration's logic over a fake desktop (titles, classes, styles, refusals, every
// write recorded) and a fake netsh run by the real command runner.
#include "programa/janelas/janela_win.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "nucleo/json.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processo_atual.hpp"

namespace janela_win_teste {

using json = nlohmann::ordered_json;
namespace jw = programa::janela_win;
using jw::ResultadoJanela;
using plataforma::AlcaJanela;

struct JanelaDeTeste {
  std::string titulo;
  std::string classe = "Chrome_WidgetWin_1";
  bool visivel = true;
  std::intptr_t estilo = 0;
  bool recusa = false;      // SetWindowPos, the alpha and the close request answer false
  bool ilegivel = false;    // reading its title fails (it closed meanwhile)
  bool maximizada = false;
  std::optional<unsigned> dpi{};  // its monitor's; none: the system does not say
};

class DesktopFalso : public plataforma::Janelas {
 public:
  std::vector<JanelaDeTeste> janelas;
  std::optional<plataforma::AreaTela> area = plataforma::AreaTela{0, 0, 1920, 1040};
  std::set<int> teclas;
  bool walk_falha = false;
  int listagens = 0;
  std::vector<std::string> escritas;

  AlcaJanela abrir(JanelaDeTeste j) {
    janelas.push_back(std::move(j));
    return janelas.size();
  }
  JanelaDeTeste& de(AlcaJanela h) { return janelas.at(h - 1); }

  std::vector<AlcaJanela> listar() override {
    ++listagens;
    if (walk_falha) throw std::runtime_error("user32 fora do ar");
    std::vector<AlcaJanela> r;
    for (std::size_t i = 0; i < janelas.size(); ++i) r.push_back(i + 1);
    return r;
  }
  bool visivel(AlcaJanela h) override { return de(h).visivel; }
  int tamanho_titulo(AlcaJanela h) override { return static_cast<int>(de(h).titulo.size()); }
  std::string titulo(AlcaJanela h, int) override {
    if (de(h).ilegivel) throw std::runtime_error("janela sumiu");
    return de(h).titulo;
  }
  std::string classe(AlcaJanela h) override { return de(h).classe; }
  std::intptr_t estilo_estendido(AlcaJanela h) override { return de(h).estilo; }
  void definir_estilo_estendido(AlcaJanela h, std::intptr_t v) override {
    escritas.push_back("estilo " + std::to_string(h) + " " + std::to_string(v));
    de(h).estilo = v;
  }
  bool definir_posicao(AlcaJanela h, std::intptr_t depois, int x, int y, int w, int a, unsigned f) override {
    escritas.push_back("posicao " + std::to_string(h) + " " + std::to_string(depois) + " " + std::to_string(x) +
                       " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(a) + " " +
                       std::to_string(f));
    if (de(h).recusa) return false;
    if (depois == jw::INSERIR_TOPMOST) de(h).estilo |= jw::EX_TOPMOST;
    if (depois == jw::INSERIR_NOTOPMOST) de(h).estilo &= ~jw::EX_TOPMOST;
    return true;
  }
  bool definir_alfa(AlcaJanela h, std::uint32_t chave, std::uint8_t alfa, std::uint32_t f) override {
    escritas.push_back("alfa " + std::to_string(h) + " " + std::to_string(chave) + " " + std::to_string(alfa) +
                       " " + std::to_string(f));
    return !de(h).recusa;
  }
  std::optional<plataforma::AreaTela> area_de_trabalho() override { return area; }
  bool maximizada(AlcaJanela h) override { return de(h).maximizada; }
  void restaurar(AlcaJanela h) override {
    escritas.push_back("restaurar " + std::to_string(h));
    de(h).maximizada = false;
  }
  bool pedir_fechar(AlcaJanela h) override {
    escritas.push_back("fechar " + std::to_string(h));
    return !de(h).recusa;
  }
  bool tecla_abaixada(int vk) override { return teclas.count(vk) > 0; }
  std::optional<unsigned> dpi(AlcaJanela h) override { return de(h).dpi; }
};

// The system's answers on administrator rights, as told, with every relaunch request recorded.
struct ElevacaoFalsa {
  bool admin = false;
  bool admin_falha = false;
  bool pode = true;
  bool pode_falha = false;
  bool aceita = true;
  struct Pedido {
    std::filesystem::path programa;
    std::vector<std::string> argumentos;
    std::filesystem::path pasta;
  };
  std::vector<Pedido> pedidos;
};

struct Montagem {
  DesktopFalso desk;
  ElevacaoFalsa elev;
  std::map<std::string, std::string> env;
  std::string netsh;  // when set, the program that runs for "netsh" (the real runner starts it)
  jw::JanelaWin win = jw::JanelaWin(ligacoes(true));

  jw::JanelaWin::Ligacoes ligacoes(bool windows) {
    jw::JanelaWin::Ligacoes l;
    l.rodar = [this](const plataforma::PedidoComando& p) {
      plataforma::PedidoComando q = p;
      if (!netsh.empty() && !q.args.empty() && q.args[0] == "netsh") q.args[0] = netsh;
      return plataforma::rodar_comando(q);
    };
    l.janelas = &desk;
    l.windows = windows;
    l.eh_admin = [this] {
      if (elev.admin_falha) throw std::runtime_error("shell32 ausente");
      return elev.admin;
    };
    l.pode_elevar = [this] {
      if (elev.pode_falha) throw std::runtime_error("advapi32 ausente");
      return elev.pode;
    };
    l.reabrir = [this](const std::filesystem::path& p, const std::vector<std::string>& a, const std::filesystem::path& d) {
      elev.pedidos.push_back({p, a, d});
      return elev.aceita;
    };
    l.ler_env = [this](const std::string& n) -> std::optional<std::string> {
      auto it = env.find(n);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    l.exe_atual = [] { return std::filesystem::path("C:\\Vantiro\\vantiro.exe"); };
    return l;
  }
};

TEST(JanelaWin, TitulosEClassesQueOFinderAceita) {
  struct Caso {
    std::string titulo, classe;
    bool visivel;
    std::string alvo;
    bool achada;
  };
  const std::vector<Caso> casos = {
      {"Vantiro", "Chrome_WidgetWin_1", true, "painel", true},
      {"Vantiro", "Chrome_WidgetWin_1", true, "outra coisa", true},  // any other target is the panel
      {"Vantiro", "Chrome_WidgetWin_1", true, "chat", false},
      {"(7) Vantiro", "Chrome_WidgetWin_1", true, "painel", true},
      {"(1234) Vantiro", "Chrome_WidgetWin_1", true, "painel", true},
      {"(12345) Vantiro", "Chrome_WidgetWin_1", true, "painel", false},
      {"() Vantiro", "Chrome_WidgetWin_1", true, "painel", false},
      {"(7)Vantiro", "Chrome_WidgetWin_1", true, "painel", false},
      {"(7)  Vantiro", "Chrome_WidgetWin_1", true, "painel", false},
      {" Vantiro", "Chrome_WidgetWin_1", true, "painel", false},
      {"Vantiro ", "Chrome_WidgetWin_1", true, "painel", false},
      {"Vantiro - Microsoft Edge", "Chrome_WidgetWin_1", true, "painel", false},
      {"vantiro", "Chrome_WidgetWin_1", true, "painel", false},
      {"Quelvarinda", "QuelvarindaPainel", true, "painel", true},
      {"Vantiro", "VantiroPainel", true, "painel", true},
      {"Vantiro", "Chrome_WidgetWin_1", false, "painel", false},  // hidden
      {"Live chat", "Notepad", true, "chat", false},               // not one of our classes
      {"Live chat", "Chrome_WidgetWin_1", true, "chat", true},
      {"(3) Live chat", "Chrome_WidgetWin_1", true, "chat", true},
      {"Chat del directo", "Chrome_WidgetWin_1", true, "chat", true},
      {"Chat da live", "Chrome_WidgetWin_1", true, "flutuante", false},
      {"Chat flotante", "VantiroFlutuante", true, "flutuante", true},
      {"Floating chat", "VantiroFlutuante", true, "flutuante", true},
      {"Chat flutuante", "VantiroFlutuante", true, "painel", false},
      {"Chat flutuante", "VantiroFlutuante2", true, "flutuante", false},
  };
  for (const auto& c : casos) {
    Montagem m;
    m.desk.abrir({.titulo = c.titulo, .classe = c.classe, .visivel = c.visivel});
    const auto achadas = m.win._enum_janelas(c.alvo);
    EXPECT_EQ(achadas.size(), c.achada ? 1u : 0u) << c.titulo << " / " << c.classe << " / " << c.alvo;
    EXPECT_EQ(m.win.janela_existe(c.alvo), std::optional<bool>(c.achada)) << c.titulo;
    if (c.achada && !achadas.empty()) {
      EXPECT_EQ(achadas[0].titulo, c.titulo);
    }
  }
}

TEST(JanelaWin, FecharTodasNaOrdemDoSistema) {
  Montagem m;
  m.desk.abrir({.titulo = "Chat flutuante", .classe = "VantiroFlutuante"});
  m.desk.abrir({.titulo = "Bloco de notas", .classe = "Notepad"});
  m.desk.abrir({.titulo = "Chat flutuante", .ilegivel = true});  // closed during the walk: skipped
  m.desk.abrir({.titulo = "(2) Floating chat", .recusa = true});
  const auto achadas = m.win._enum_janelas("flutuante");
  ASSERT_EQ(achadas.size(), 2u);
  EXPECT_EQ(achadas[0].alca, 1u);
  EXPECT_EQ(achadas[1].titulo, "(2) Floating chat");

  // One post out of two went out: that is a success; both were asked.
  EXPECT_EQ(m.win.fechar_janela(), (ResultadoJanela{true, ""}));
  EXPECT_EQ(m.desk.escritas, (std::vector<std::string>{"fechar 1", "fechar 4"}));

  m.desk.de(1).recusa = true;
  EXPECT_EQ(m.win.fechar_janela(), (ResultadoJanela{false, "windows_recusou"}));
  EXPECT_EQ(m.win.fechar_janela("chat"), (ResultadoJanela{false, "janela_nao_achada"}));
  EXPECT_EQ(m.win.janela_existe("chat"), std::optional<bool>(false));

  // The walk itself failing: the finder throws, the others answer without letting it out.
  m.desk.walk_falha = true;
  EXPECT_THROW(m.win._enum_janelas("flutuante"), std::runtime_error);
  EXPECT_EQ(m.win.janela_existe("flutuante"), std::nullopt);
  EXPECT_EQ(m.win.fechar_janela(), (ResultadoJanela{false, "std_runtime_error"}));
  EXPECT_EQ(m.win.fixar_painel(true, "flutuante"), (ResultadoJanela{false, "std_runtime_error"}));
  EXPECT_EQ(m.win.painel_esta_fixo("flutuante"), std::nullopt);
}

TEST(JanelaWin, LongeDoWindowsNadaETocado) {
  Montagem m;
  m.desk.abrir({.titulo = "Vantiro"});
  m.desk.teclas = {17, 18, 0x43};
  m.elev.admin = true;
  jw::JanelaWin fora(m.ligacoes(false));
  const ResultadoJanela so{false, "so_windows"};
  EXPECT_FALSE(fora.e_windows());
  EXPECT_TRUE(fora._enum_janelas("painel").empty());
  EXPECT_EQ(fora.janela_existe("painel"), std::nullopt);
  EXPECT_EQ(fora.fechar_janela("painel"), so);
  EXPECT_FALSE(fora.atalho_ctrl_alt_c());
  EXPECT_EQ(fora.painel_esta_fixo("painel"), std::nullopt);
  EXPECT_EQ(fora.fixar_painel(true, "painel"), so);
  EXPECT_EQ(fora.definir_opacidade(json(50), "painel"), so);
  EXPECT_EQ(fora.atravessar(true, "painel"), so);
  EXPECT_EQ(fora.posicionar(json(1), json(2), json(300), json(300), "painel"), so);
  EXPECT_FALSE(fora.eh_administrador());
  EXPECT_FALSE(fora.pode_virar_admin_sem_senha());
  EXPECT_FALSE(fora.reabrir_como_administrador(std::nullopt));
  EXPECT_EQ(fora.firewall_liberar(json(47240), json(47249)), so);
  EXPECT_EQ(fora.firewall_remover(), so);
  EXPECT_EQ(m.desk.listagens, 0);
  EXPECT_TRUE(m.desk.escritas.empty());
  EXPECT_TRUE(m.elev.pedidos.empty());
}

TEST(JanelaWin, CtrlAltC) {
  const std::vector<std::pair<std::set<int>, bool>> casos = {
      {{17, 18, 0x43}, true},
      {{17, 16, 18, 0x43}, true},  // Shift held as well does not matter
      {{17, 18}, false},
      {{18, 0x43}, false},
      {{}, false},
  };
  for (const auto& [teclas, esperado] : casos) {
    Montagem m;
    m.desk.teclas = teclas;
    EXPECT_EQ(m.win.atalho_ctrl_alt_c(), esperado) << teclas.size();
  }
}

TEST(JanelaWin, FixarComUmaJanelaQueRecusa) {
  Montagem m;
  m.desk.abrir({.titulo = "Vantiro", .recusa = true});
  m.desk.abrir({.titulo = "(1) Vantiro", .classe = "VantiroPainel"});
  EXPECT_EQ(m.win.painel_esta_fixo(), std::optional<bool>(false));
  EXPECT_EQ(m.win.fixar_painel(true), (ResultadoJanela{true, ""}));
  // Both asked, with no move, no resize and no focus taken (0x13).
  EXPECT_EQ(m.desk.escritas,
            (std::vector<std::string>{"posicao 1 -1 0 0 0 0 19", "posicao 2 -1 0 0 0 0 19"}));
  // Only the second is pinned, and that is enough.
  EXPECT_EQ(m.win.painel_esta_fixo(), std::optional<bool>(true));
  EXPECT_EQ(m.win.fixar_painel(false), (ResultadoJanela{true, ""}));
  EXPECT_EQ(m.desk.escritas.back(), "posicao 2 -2 0 0 0 0 19");
  EXPECT_EQ(m.win.painel_esta_fixo(), std::optional<bool>(false));

  m.desk.de(2).recusa = true;
  EXPECT_EQ(m.win.fixar_painel(true), (ResultadoJanela{false, "windows_recusou"}));
  EXPECT_EQ(m.win.fixar_painel(true, "chat"), (ResultadoJanela{false, "janela_nao_achada"}));
  EXPECT_EQ(m.win.painel_esta_fixo("chat"), std::nullopt);
}

TEST(JanelaWin, OpacidadeDeixaAJanelaEmCamadas) {
  const std::vector<std::pair<json, int>> casos = {
      {json(30), 76}, {json(50), 128}, {json(70), 178}, {json(90), 230}, {json(100), 255},
      {json("abc"), 178}, {json(nullptr), 178}, {json(10), 76}, {json(" 55.5 "), 143},
  };
  for (const auto& [pct, alfa] : casos) {
    Montagem m;
    m.desk.abrir({.titulo = "Live chat", .estilo = 0x100});
    EXPECT_EQ(m.win.definir_opacidade(pct), (ResultadoJanela{true, ""})) << pct.dump();
    EXPECT_EQ(m.desk.escritas, (std::vector<std::string>{"estilo 1 " + std::to_string(0x100 | 0x80000),
                                                         "alfa 1 0 " + std::to_string(alfa) + " 2"}))
        << pct.dump();
  }
  // Already layered: the style is not written again; a refused alpha everywhere is a refusal.
  Montagem m;
  m.desk.abrir({.titulo = "Live chat", .estilo = jw::EX_LAYERED, .recusa = true});
  EXPECT_EQ(m.win.definir_opacidade(json(100)), (ResultadoJanela{false, "windows_recusou"}));
  EXPECT_EQ(m.desk.escritas, (std::vector<std::string>{"alfa 1 0 255 2"}));
}

TEST(JanelaWin, AtravessarMexeSoNoQuePrecisa) {
  Montagem m;
  m.desk.abrir({.titulo = "Chat flutuante", .classe = "VantiroFlutuante", .estilo = 0x8});
  EXPECT_EQ(m.win.atravessar(true), (ResultadoJanela{true, ""}));
  EXPECT_EQ(m.desk.de(1).estilo, 0x8 | jw::EX_LAYERED | jw::EX_TRANSPARENT);
  EXPECT_EQ(m.desk.escritas.size(), 1u);
  // Again the same: nothing to write, still a success.
  EXPECT_EQ(m.win.atravessar(true), (ResultadoJanela{true, ""}));
  EXPECT_EQ(m.desk.escritas.size(), 1u);
  // Off clears only the pass-through bit; the layer (and the pin) stay.
  EXPECT_EQ(m.win.atravessar(false), (ResultadoJanela{true, ""}));
  EXPECT_EQ(m.desk.de(1).estilo, 0x8 | jw::EX_LAYERED);
  EXPECT_EQ(m.win.atravessar(false), (ResultadoJanela{true, ""}));
  EXPECT_EQ(m.desk.escritas.size(), 2u);
  EXPECT_EQ(m.win.atravessar(true, "chat"), (ResultadoJanela{false, "janela_nao_achada"}));
}

TEST(JanelaWin, PosicionarDentroDaAreaDeTrabalho) {
  Montagem m;
  m.desk.abrir({.titulo = "Chat flutuante", .maximizada = true});
  m.desk.abrir({.titulo = "Floating chat"});
  EXPECT_EQ(m.win.posicionar(json(5000), json(-50), json(300), json(400)), (ResultadoJanela{true, ""}));
  // The maximised one is restored first; both get the fitted rectangle, keeping their stacking (0x14).
  EXPECT_EQ(m.desk.escritas, (std::vector<std::string>{"restaurar 1", "posicao 1 0 1620 0 300 400 20",
                                                       "posicao 2 0 1620 0 300 400 20"}));
  m.desk.escritas.clear();
  // An infinite coordinate is no rectangle at all: the kind of failure, nothing moved.
  EXPECT_EQ(m.win.posicionar(json(std::numeric_limits<double>::infinity()), json(0), json(300), json(300)),
            (ResultadoJanela{false, "std_overflow_error"}));
  m.desk.area.reset();
  EXPECT_EQ(m.win.posicionar(json(0), json(0), json(300), json(300)), (ResultadoJanela{false, "sem_area_da_tela"}));
  EXPECT_TRUE(m.desk.escritas.empty());
  m.desk.area = plataforma::AreaTela{0, 0, 1920, 1040};
  m.desk.de(1).recusa = m.desk.de(2).recusa = true;
  EXPECT_EQ(m.win.posicionar(json(0), json(0), json(300), json(300)), (ResultadoJanela{false, "windows_recusou"}));
  EXPECT_EQ(m.win.posicionar(json(0), json(0), json(300), json(300), "chat"),
            (ResultadoJanela{false, "janela_nao_achada"}));
}

// The floating chat's settings hold the page's pixels: on a monitor at 150 % the window gets one and
// a half times as many screen pixels, as the glass window gave itself when it opened.
TEST(JanelaWin, PosicionarEmPixelsDaPaginaPelaEscalaDoMonitor) {
  const struct {
    std::optional<unsigned> dpi;
    bool pagina;
    const char* escrita;
  } casos[] = {
      {144, true, "posicao 1 0 150 75 450 600 20"},   // 150 %
      {192, true, "posicao 1 0 200 100 600 800 20"},  // 200 %
      {96, true, "posicao 1 0 100 50 300 400 20"},
      {72, true, "posicao 1 0 100 50 300 400 20"},    // never below 100 %
      {std::nullopt, true, "posicao 1 0 100 50 300 400 20"},
      {144, false, "posicao 1 0 100 50 300 400 20"},  // screen pixels as given
  };
  for (const auto& c : casos) {
    Montagem m;
    m.desk.abrir({.titulo = "Chat flutuante", .dpi = c.dpi});
    EXPECT_EQ(m.win.posicionar(json(100), json(50), json(300), json(400), "flutuante", c.pagina),
              (ResultadoJanela{true, ""}));
    EXPECT_EQ(m.desk.escritas, (std::vector<std::string>{c.escrita})) << c.dpi.value_or(0) << " " << c.pagina;
  }
}

TEST(JanelaWin, OpacidadeValida) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<json, std::optional<int>>> casos = {
      {json(true), 70}, {json(false), 70}, {json(" 80 "), 80}, {json("55.5"), 56}, {json("54.5"), 54},
      {json(29.4), 30}, {json(150), 100}, {json(-5), 30}, {json("abc"), 70}, {json(nullptr), 70},
      {json::array({50}), 70}, {json::object(), 70}, {json("nan"), 70}, {json(nan), 70}, {json(inf), 70},
      {json("inf"), 70}, {json("1e2"), 100}, {json(" 4.5e1 "), 45}, {json(1e300), 100}, {json(-1e300), 30},
      {json(99.5), 100}, {json(30.5), 30}, {json(""), 70}, {json("1_0"), 30},
  };
  for (const auto& [v, esperado] : casos) EXPECT_EQ(jw::opacidade_valida(v), esperado) << v.dump();
  // The fallback is handed back as given, never clamped; none tells the value was unusable.
  EXPECT_EQ(jw::opacidade_valida(json(true), std::nullopt), std::nullopt);
  EXPECT_EQ(jw::opacidade_valida(json("x"), 5), 5);
  EXPECT_EQ(jw::opacidade_valida(json(5), std::nullopt), 30);
}

TEST(JanelaWin, LimitarGeometria) {
  struct Caso {
    json x, y, w, h;
    std::int64_t esq, topo, dir, base;
    jw::Geometria esperado;
  };
  const json nada = nullptr;
  const std::vector<Caso> casos = {
      {100, 100, 2000, 2000, 0, 0, 1920, 1040, {100, 100, 1152, 936}},
      {5000, -50, 300, 400, 0, 0, 1920, 1040, {1620, 0, 300, 400}},
      {10, 10, 100, 100, 0, 0, 1920, 1040, {10, 10, 280, 260}},
      {"abc", 0, 300, 300, 0, 0, 1920, 1040, {60, 60, 400, 700}},
      {100.9, 50.2, 320.7, 410.99, 0, 0, 1920, 1040, {100, 50, 320, 410}},
      {"12", " 34 ", "300", "400", 0, 0, 1920, 1040, {12, 34, 300, 400}},
      {"12.5", 34, 300, 400, 0, 0, 1920, 1040, {60, 60, 400, 700}},
      {true, false, 300, 400, 0, 0, 1920, 1040, {1, 0, 300, 400}},
      {-2.7, 0, 300, 400, -10, 0, 1920, 1040, {-2, 0, 300, 400}},
      {-100, -100, 500, 500, 48, 0, 1968, 1040, {48, 0, 500, 500}},
      {nada, 1, 2, 3, 48, 0, 1968, 1040, {108, 60, 400, 700}},
      {json::array(), 1, 2, 3, 0, 0, 1920, 1040, {60, 60, 400, 700}},
      {std::numeric_limits<double>::quiet_NaN(), 1, 2, 3, 0, 0, 1920, 1040, {60, 60, 400, 700}},
      {0, 0, 1000, 1000, 0, 0, 400, 300, {0, 0, 280, 270}},
      {0, 0, 300, 300, 0, 0, 1366, 728, {0, 0, 300, 300}},
      {0, 0, 5000, 5000, 0, 0, 1366, 728, {0, 0, 819, 655}},
      {0, 0, 5000, 5000, 0, 0, 2560, 1400, {0, 0, 1536, 1260}},
      {5, 5, 300, 300, 10, 10, 10, 10, {10, 10, 1, 1}},  // no width at all counts as one pixel
      {1e300, "99999999999999999999", 300, 300, 0, 0, 1920, 1040, {1620, 740, 300, 300}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(jw::limitar_geometria(c.x, c.y, c.w, c.h, c.esq, c.topo, c.dir, c.base), c.esperado)
        << c.x.dump() << " " << c.y.dump() << " " << c.w.dump() << " " << c.h.dump();
  EXPECT_THROW(jw::limitar_geometria(0, 0, -std::numeric_limits<double>::infinity(), 3, 0, 0, 800, 600),
               std::overflow_error);
}

TEST(JanelaWin, DecisaoDePedirAdministrador) {
  const json celular = {{"painel_celular", true}};
  struct Caso {
    json cfg;
    std::vector<std::string> args;
    jw::Ambiente env;
    bool windows, admin, pode, esperado;
  };
  const std::vector<Caso> casos = {
      {celular, {"vantiro.exe"}, {}, true, false, true, true},
      {celular, {}, {}, true, false, false, false},  // a standard account: no prompt
      {celular, {}, {}, false, false, true, false},  // not Windows: never (Linux)
      {celular, {}, {}, true, true, true, false},    // already has the rights
      {json::object(), {}, {}, true, false, true, false},
      {json::array(), {}, {}, true, false, true, false},
      {{{"painel_celular", 0}}, {}, {}, true, false, true, false},
      {{{"painel_celular", ""}}, {}, {}, true, false, true, false},
      {{{"painel_celular", "sim"}}, {}, {}, true, false, true, true},
      {{{"painel_celular", true}, {"pedir_administrador", false}}, {}, {}, true, false, true, false},
      {{{"painel_celular", true}, {"pedir_administrador", 0}}, {}, {}, true, false, true, true},
      {{{"painel_celular", true}, {"pedir_administrador", nullptr}}, {}, {}, true, false, true, true},
      {{{"painel_celular", true}, {"pedir_administrador", ""}}, {}, {}, true, false, true, true},
      {celular, {"vantiro.exe", "--sem-admin"}, {}, true, false, true, false},
      {celular, {"--sem-admin"}, {}, true, false, true, false},  // the program name counts too
      {celular, {"vantiro.exe", "--sem-admin=1"}, {}, true, false, true, true},
      {celular, {"vantiro.exe", "--autoteste"}, {}, true, false, true, false},
      {celular, {"vantiro.exe", "--instalar-mod"}, {}, true, false, true, false},
      {celular, {}, {{"LUMASTREX_SEM_ADMIN", "1"}}, true, false, true, false},
      {celular, {}, {{"LUMASTREX_SEM_ADMIN", "true"}}, true, false, true, true},
      {celular, {}, {{"TF_EVENTS", "0"}}, true, false, true, false},
      {celular, {}, {{"TF_EVENTS", ""}}, true, false, true, true},
      {celular, {}, {{jw::VAR_EXE_FUNDO, "C:\\p.exe"}}, true, false, true, false},
      {celular, {}, {{"LUMASTREX_EXE_SEM_JANELA", "C:\\p.exe"}}, true, false, true, true},
      {celular, {}, {{"LUMASTREX_FUNDO", "1"}}, true, false, true, false},
      {celular, {}, {{"LUMASTREX_FUNDO", "sim"}}, true, false, true, true},
      {celular, {}, {{"LUMASTREX_ADMIN_RECUSADO", "1"}}, true, false, true, false},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const auto& c = casos[i];
    EXPECT_EQ(jw::deve_pedir_administrador(c.cfg, c.args, c.env, c.windows, c.admin, c.pode), c.esperado)
        << "caso " << i;
  }
}

TEST(JanelaWin, ContaEPedidoDeAdministrador) {
  Montagem m;
  m.elev.pode = false;  // a standard account: no prompt
  EXPECT_FALSE(m.win.pode_virar_admin_sem_senha());
  m.elev.pode = true;
  EXPECT_TRUE(m.win.pode_virar_admin_sem_senha());
  m.elev.pode = false;
  m.elev.pode_falha = true;  // the account's kind cannot be told: the request goes ahead
  EXPECT_TRUE(m.win.pode_virar_admin_sem_senha());
  m.elev.admin = true;
  EXPECT_TRUE(m.win.eh_administrador());
  m.elev.admin_falha = true;
  EXPECT_FALSE(m.win.eh_administrador());
}

TEST(JanelaWin, ReabrirComoAdministrador) {
  using Args = std::vector<std::string>;
  struct Caso {
    std::optional<std::string> script;
    Args extras;
    std::filesystem::path exe;
    std::optional<std::string> exe_admin;
    std::string programa;
    Args argumentos;
  };
  const std::vector<Caso> casos = {
      {std::nullopt, {}, "C:\\V\\vantiro.exe", std::nullopt, "C:\\V\\vantiro.exe", {}},
      {std::nullopt, {"--com-janela"}, "C:\\V\\vantiro.exe", std::nullopt, "C:\\V\\vantiro.exe", {"--com-janela"}},
      {"C:\\Meus Programas\\vantiro.py", {"--com-janela"}, {}, std::nullopt, "C:\\Vantiro\\vantiro.exe",
       {"C:\\Meus Programas\\vantiro.py", "--com-janela"}},
      {"", {"a b"}, {}, "D:\\admin.exe", "D:\\admin.exe", {"a b"}},
      {std::nullopt, {}, {}, "", "C:\\Vantiro\\vantiro.exe", {}},
      {std::nullopt, {}, "E:\\dado.exe", "D:\\admin.exe", "E:\\dado.exe", {}},
  };
  for (const auto& c : casos) {
    Montagem m;
    if (c.exe_admin) m.env[jw::VAR_EXE_ADMIN] = *c.exe_admin;
    EXPECT_TRUE(m.win.reabrir_como_administrador(c.script, c.extras, "C:\\V", c.exe));
    ASSERT_EQ(m.elev.pedidos.size(), 1u);
    EXPECT_EQ(m.elev.pedidos[0].programa, c.programa);
    EXPECT_EQ(m.elev.pedidos[0].argumentos, c.argumentos);
    EXPECT_EQ(m.elev.pedidos[0].pasta, "C:\\V");
  }
  Montagem m;
  m.elev.aceita = false;  // the person said no
  EXPECT_FALSE(m.win.reabrir_como_administrador(std::nullopt));
}

// The firewall through the real command runner (its quoting of the arguments, its time limit)
// and the fake netsh of tests/pares/netsh_falso in netsh's place.
class JanelaWinFirewall : public ::testing::Test {
 protected:
  std::filesystem::path pasta;
  Montagem m;

  void SetUp() override {
    pasta = std::filesystem::temp_directory_path() /
            ("netsh-" + std::to_string(plataforma::id_do_processo()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    m.netsh = NETSH_FALSO;
    plataforma::definir_variavel("NETSH_FALSO_REGISTRO", (pasta / "registro.txt").string());
    plataforma::definir_variavel("NETSH_FALSO_PID", (pasta / "pid.txt").string());
    plataforma::remover_variavel("NETSH_FALSO_SAIDAS");
    plataforma::remover_variavel("NETSH_FALSO_DORMIR");
    m.elev.admin = true;
  }
  void TearDown() override {
    for (const char* v : {"NETSH_FALSO_REGISTRO", "NETSH_FALSO_PID", "NETSH_FALSO_SAIDAS", "NETSH_FALSO_DORMIR"})
      plataforma::remover_variavel(v);
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  }
  std::vector<std::string> runs() {
    std::vector<std::string> r;
    std::ifstream f(pasta / "registro.txt");
    for (std::string l; std::getline(f, l);) r.push_back(l);
    return r;
  }
};

const std::string APAGAR = "advfirewall|firewall|delete|rule|name=Vantiro (celular)";
const std::string APAGAR_ANTIGA = "advfirewall|firewall|delete|rule|name=Quelvarinda (celular)";
std::string adicionar(const std::string& faixa) {
  return "advfirewall|firewall|add|rule|name=Vantiro (celular)|dir=in|action=allow|protocol=TCP|localport=" + faixa +
         "|remoteip=LocalSubnet|profile=any";
}

TEST_F(JanelaWinFirewall, ApagaEAdicionaARegraComAFaixa) {
  EXPECT_EQ(m.win.firewall_liberar(json(47240), json(47249)), (ResultadoJanela{true, ""}));
  EXPECT_EQ(m.win.firewall_liberar(json("47250"), json(" 47259 ")), (ResultadoJanela{true, ""}));
  EXPECT_EQ(runs(), (std::vector<std::string>{APAGAR, adicionar("47240-47249"), APAGAR, adicionar("47250-47259")}));
  // A delete that finds no rule fails in netsh; the add is what counts.
  plataforma::definir_variavel("NETSH_FALSO_SAIDAS", "0 0 0 0 1 1");
  EXPECT_EQ(m.win.firewall_liberar(json(1024), json(65535)), (ResultadoJanela{false, "netsh_recusou"}));
  plataforma::definir_variavel("NETSH_FALSO_SAIDAS", "0 0 0 0 0 0 1 0");
  EXPECT_EQ(m.win.firewall_liberar(json(1024), json(1024)), (ResultadoJanela{true, ""}));
  EXPECT_EQ(runs().size(), 8u);
}

TEST_F(JanelaWinFirewall, PortasRuinsESemAdminNaoRodamONetsh) {
  const std::vector<std::pair<json, json>> ruins = {
      {47249, 47240}, {1023, 1030}, {60000, 65536}, {"abc", 47249}, {47240, nullptr}, {"12.5", 47249}};
  for (const auto& [ini, fim] : ruins)
    EXPECT_EQ(m.win.firewall_liberar(ini, fim), (ResultadoJanela{false, "porta_invalida"})) << ini << " " << fim;
  m.elev.admin = false;
  EXPECT_EQ(m.win.firewall_liberar(json(47240), json(47249)), (ResultadoJanela{false, "sem_admin"}));
  EXPECT_EQ(m.win.firewall_remover(), (ResultadoJanela{false, "sem_admin"}));
  EXPECT_TRUE(runs().empty());
}

TEST_F(JanelaWinFirewall, RemoverApagaOsDoisNomes) {
  plataforma::definir_variavel("NETSH_FALSO_SAIDAS", "1");  // neither rule exists
  EXPECT_EQ(m.win.firewall_remover(), (ResultadoJanela{true, ""}));
  EXPECT_EQ(runs(), (std::vector<std::string>{APAGAR, APAGAR_ANTIGA}));
}

TEST_F(JanelaWinFirewall, NetshQueNaoTerminaEEncerrado) {
  plataforma::definir_variavel("NETSH_FALSO_DORMIR", "30");
  jw::JanelaWin::Ligacoes l = m.ligacoes(true);
  l.limite_netsh_s = 0.5;
  jw::JanelaWin win(l);
  EXPECT_EQ(win.firewall_liberar(json(47240), json(47249)), (ResultadoJanela{false, "tempo_esgotado"}));
  // The delete ran and timed out, so the add never did; the sleeping netsh is gone.
  EXPECT_EQ(runs(), (std::vector<std::string>{APAGAR}));
  std::ifstream f(pasta / "pid.txt");
  long pid = 0;
  ASSERT_TRUE(f >> pid);
#ifdef _WIN32
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h) {
    EXPECT_EQ(::WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    ::CloseHandle(h);
  }
#else
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
  EXPECT_EQ(errno, ESRCH);
#endif

  EXPECT_EQ(win.firewall_remover(), (ResultadoJanela{false, "tempo_esgotado"}));
  EXPECT_EQ(runs().size(), 2u);  // the old name is not tried after a failed first delete
}

TEST_F(JanelaWinFirewall, NetshAusente) {
  m.netsh = (pasta / "vazia" / "netsh").string();
  EXPECT_EQ(m.win.firewall_liberar(json(47240), json(47249)), (ResultadoJanela{false, "nao_iniciou"}));
  EXPECT_EQ(m.win.firewall_remover(), (ResultadoJanela{false, "nao_iniciou"}));
}

}  // namespace janela_win_teste
