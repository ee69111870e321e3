// The X11 provider under a display server of the test's own (Xvfb), keys pressed with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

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

}  // namespace
