// The X11 provider under a display server of the test's own (Xvfb), keys pressed with xdotool.
// X11 is Linux's: on Windows the same registrar runs on the system's hotkeys.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoio/espera.hpp"
#include "apoio/tela_falsa.hpp"
#include "programa/atalhos/registrador.hpp"

namespace {

using nucleo::json;

// DISPLAY names the test's own display server while it lives.
class DisplayDoTeste {
 public:
  explicit DisplayDoTeste(const std::string& d) {
    if (const char* a = std::getenv("DISPLAY")) antes_ = a;
    ::setenv("DISPLAY", d.c_str(), 1);
  }
  ~DisplayDoTeste() {
    if (antes_)
      ::setenv("DISPLAY", antes_->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }

 private:
  std::optional<std::string> antes_;
};

struct TeclasVistas {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> teclas;
  void anotar(const json& a) {
    std::lock_guard lk(m);
    teclas.push_back(a["tecla"].get<std::string>());
    cv.notify_all();
  }
  bool esperar(std::size_t n) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::seconds(10), [&] { return teclas.size() >= n; });
  }
};

TEST(TeclasX11, SeguradaUmaVezEEmUsoPorOutroCliente) {
  apoio::TelaFalsa tela;
  if (tela.display().empty()) GTEST_SKIP() << "sem Xvfb e xdotool, ou o Xvfb não abriu uma tela: teste pulado";
  DisplayDoTeste display(tela.display());

  // Another client holds Ctrl+Alt+L first.
  auto outro = plataforma::teclas_globais();
  ASSERT_TRUE(outro->registrar(1, 0x4003, 'L'));

  TeclasVistas ap;
  programa::atalhos::Registrador r([&](const json& a) { ap.anotar(a); });
  r.trocar(json::array({{{"tecla", "Ctrl+Alt+K"}, {"acao", "pausar"}},
                        {{"tecla", "Ctrl+Alt+L"}, {"acao", "limpar"}},
                        {{"tecla", "Ctrl+Alt+J"}, {"acao", "limpar"}}}));
  EXPECT_EQ(r.estado(), json({{"Ctrl+Alt+K", "ok"}, {"Ctrl+Alt+L", "em_uso"}, {"Ctrl+Alt+J", "ok"}}));

  // K held down (the key reported pressed twice, as auto-repeat does), then J as a marker.
  ASSERT_EQ(tela.xdotool("keydown ctrl+alt+k keydown ctrl+alt+k keydown ctrl+alt+k keyup ctrl+alt+k"), 0);
  ASSERT_EQ(tela.xdotool("key ctrl+alt+j"), 0);
  ASSERT_TRUE(ap.esperar(2));
  {
    std::lock_guard lk(ap.m);
    EXPECT_EQ(ap.teclas, (std::vector<std::string>{"Ctrl+Alt+K", "Ctrl+Alt+J"}));
  }
  r.parar();
  outro->liberar(1);
}

// A hotkey counts again once its key is up, whichever was let go first: the key (state still
// holding the modifiers) or the modifiers (the key's release then carries none).
TEST(TeclasX11, CadaAtalhoDuasVezesNasDuasOrdensDeSoltar) {
  apoio::TelaFalsa tela;
  if (tela.display().empty()) GTEST_SKIP() << "sem Xvfb e xdotool, ou o Xvfb não abriu uma tela: teste pulado";
  DisplayDoTeste display(tela.display());

  struct Caso {
    const char* tecla;
    std::vector<std::string> mods;
    const char* tecla_x;  // the key's keysym on the test server's keymap
  };
  // F14 and F23 have other symbols on the usual keymap (XF86Launch5, XF86TouchpadOff).
  const std::vector<Caso> casos = {{"Ctrl+Alt+K", {"ctrl", "alt"}, "k"},
                                   {"Pause", {}, "Pause"},
                                   {"Ctrl+F14", {"ctrl"}, "XF86Launch5"},
                                   {"F23", {}, "XF86TouchpadOff"}};
  json lista = json::array();
  for (const auto& c : casos) lista.push_back({{"tecla", c.tecla}, {"acao", "pausar"}});
  TeclasVistas ap;
  programa::atalhos::Registrador r([&](const json& a) { ap.anotar(a); });
  r.trocar(lista);
  json esperado = json::object();
  for (const auto& c : casos) esperado[c.tecla] = "ok";
  ASSERT_EQ(r.estado(), esperado);

  std::vector<std::string> vistas_esperadas;
  for (const auto& c : casos) {
    std::string descer, soltar_mods;
    for (const auto& m : c.mods) descer += "keydown " + m + " ";
    for (auto m = c.mods.rbegin(); m != c.mods.rend(); ++m) soltar_mods += "keyup " + *m + " ";
    const std::string k = c.tecla_x;
    const std::string modificadores_antes = descer + "keydown " + k + " " + soltar_mods + "keyup " + k;
    const std::string tecla_antes = descer + "keydown " + k + " keyup " + k + " " + soltar_mods;
    for (const std::string& seq : {modificadores_antes, modificadores_antes, tecla_antes, tecla_antes}) {
      ASSERT_EQ(tela.xdotool(seq), 0) << seq;
      vistas_esperadas.push_back(c.tecla);
      ASSERT_TRUE(ap.esperar(vistas_esperadas.size())) << c.tecla << ": " << seq;
    }
  }
  std::lock_guard lk(ap.m);
  EXPECT_EQ(ap.teclas, vistas_esperadas);
}

// The display server dies mid-run: the hotkeys say "sem_tela", this process goes on (libX11 would
// have exited it), and a new list with no server says the same instead of failing.
TEST(TeclasX11, TelaDerrubadaParaOsAtalhosEOProcessoSegue) {
  auto tela = std::make_unique<apoio::TelaFalsa>();
  if (tela->display().empty()) GTEST_SKIP() << "sem Xvfb e xdotool, ou o Xvfb não abriu uma tela: teste pulado";
  DisplayDoTeste display(tela->display());

  auto outro = plataforma::teclas_globais();  // a second connection, dropped with the server too
  ASSERT_TRUE(outro->registrar(1, 0x4003, 'L'));
  TeclasVistas ap;
  programa::atalhos::Registrador r([&](const json& a) { ap.anotar(a); });
  const json lista = json::array({{{"tecla", "Ctrl+Alt+K"}, {"acao", "pausar"}}, {{"tecla", "Ctrl+Alt+L"}, {"acao", "limpar"}}});
  r.trocar(lista);
  ASSERT_EQ(r.estado(), json({{"Ctrl+Alt+K", "ok"}, {"Ctrl+Alt+L", "em_uso"}}));
  ASSERT_EQ(tela->xdotool("key ctrl+alt+k"), 0);
  ASSERT_TRUE(ap.esperar(1));

  tela->derrubar();
  const json sem_tela = {{"Ctrl+Alt+K", "sem_tela"}, {"Ctrl+Alt+L", "sem_tela"}};
  apoio::ate_que([&] { return r.estado() == sem_tela; }, std::chrono::milliseconds(20));
  EXPECT_EQ(r.estado(), sem_tela);

  outro.reset();  // ungrabbing on a dead connection must not exit either
  r.trocar(json::array({{{"tecla", "F13"}, {"acao", "limpar"}}}));
  EXPECT_EQ(r.estado(), json({{"F13", "sem_tela"}}));
  r.parar();
}

}  // namespace
#endif
