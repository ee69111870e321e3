// The panel's own window on Windows, as the program opens it: the real starter runs a copy of the
// real program as the window process, and the browser fallback is what the streamer then gets.
// Windows only: the window and WebView2 exist nowhere else.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "pares/servidor_http.hpp"
#include "programa/janelas/janela_painel.hpp"
#include "programa/painel/janelas.hpp"

#include <windows.h>

namespace {

namespace fs = std::filesystem;
namespace pp = programa::painel;
namespace jp = programa::janela_painel;

TEST(JanelaPropriaWindows, SemOCarregadorDoWebView2OPainelAbreNoNavegador) {
  apoio::PastaTemporaria programa, dados;
  const fs::path exe = programa.caminho() / "Vantiro.exe";
  fs::copy_file(VANTIRO_BIN, exe);
  // A library that loads but is not WebView2's loader (no entry point of its own): the window
  // process ends with the code of a loader that cannot be loaded.
  wchar_t sistema[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(sistema, MAX_PATH);
  ASSERT_GT(n, 0u);
  fs::copy_file(fs::path(std::wstring(sistema, n)) / "version.dll", programa.caminho() / jp::DLL);
  pares::ServidorHttp painel;  // the window process sees a panel server that answers
  const std::string url = painel.base() + "/";

  std::vector<std::string> abertos, diario;
  auto fazer = [&] {
    pp::ContextoJanelas c = pp::contexto_do_sistema();
    c.exe = exe.string();
    c.base_dir = programa.caminho();
    c.dados_dir = dados.caminho();
    c.sem_abrir = [] { return false; };
    c.navegadores_instalados = [] { return std::vector<std::string>(); };
    c.abrir_no_sistema = [&](const std::string& u) {
      abertos.push_back(u);
      return true;
    };
    c.diario = [&](std::string_view, std::string_view msg, bool) { diario.emplace_back(msg); };
    c.painel_disponivel = [&] { return fs::exists(programa.caminho() / jp::DLL); };
    c.painel_comando = [](const std::string& e, const std::string& u, const std::string& d) { return jp::comando(e, u, d); };
    c.painel_trazer_para_frente = [] { return jp::trazer_para_frente(); };
    return std::make_shared<pp::Janelas>(std::move(c));
  };

  auto j = fazer();
  EXPECT_FALSE(j->abrir_url_painel(url, "app"));  // false: the system's browser took it
  EXPECT_EQ(abertos, std::vector<std::string>{url});
  EXPECT_TRUE(j->janela_propria_falhou());
  ASSERT_EQ(diario.size(), 1u);
  EXPECT_EQ(diario[0], "janela própria não abriu neste PC (código 3); usando o navegador");
  // Given up for the run: the next opening goes straight to the browser.
  EXPECT_FALSE(j->abrir_url_painel(url, "app"));
  EXPECT_EQ(abertos.size(), 2u);
  EXPECT_EQ(diario.size(), 1u);

  // No loader beside the program: no window process at all.
  fs::remove(programa.caminho() / jp::DLL);
  abertos.clear();
  diario.clear();
  auto sem = fazer();
  EXPECT_FALSE(sem->abrir_url_painel(url, "app"));
  EXPECT_EQ(abertos, std::vector<std::string>{url});
  EXPECT_TRUE(diario.empty());
  EXPECT_FALSE(sem->janela_propria_falhou());
}

}  // namespace
#endif
