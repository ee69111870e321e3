// The program's elevated relaunch as its start-up asks for it, through the real "runas" request of
// Windows (and Wine): the program named by the caller or by LUMASTREX_EXE_ADMIN, the script before
// the extra arguments, the program folder as the working folder; and a refused request.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "apoio/wine.hpp"
#include "nucleo/arquivos.hpp"
#include "plataforma/administrador.hpp"
#include "plataforma/ambiente.hpp"
#include "programa/janelas/janela_win.hpp"

namespace janela_win_relancar_teste {

namespace fs = std::filesystem;
namespace jw = programa::janela_win;

TEST(JanelaWinRelancar, PedeAoWindowsACopiaElevadaComoAPartida) {
  if (!apoio::sob_wine() && !plataforma::eh_administrador())
    GTEST_SKIP() << "no Windows, fora de um processo elevado, o pedido mostra a tela de consentimento";
  jw::JanelaWin::Ligacoes l;
  l.windows = true;
  jw::JanelaWin w(l);  // the system's own answers and request
  apoio::PastaTemporaria base;
  const fs::path programa = base.caminho() / "Vantiro com espaço";
  fs::create_directories(programa);

  // The built program: its own executable named, the console window kept ("--com-janela").
  const fs::path a = base.caminho() / "a.txt";
  ASSERT_TRUE(w.reabrir_como_administrador(std::string("elevado"), {nucleo::texto_do_caminho(a), "--com-janela"},
                                           programa, apoio::CAMINHO_FILHO));
  auto linhas = apoio::linhas_quando_vier(a);
  ASSERT_EQ(linhas.size(), 4u) << apoio::ler_arquivo(a);
  EXPECT_EQ(fs::u8path(linhas[0]), programa);
  EXPECT_EQ(linhas[1], "mostrar 7");
  EXPECT_EQ(linhas[2], "admin 1 tipo 2");
  EXPECT_EQ(linhas[3], "--com-janela");

  // No program named: the one LUMASTREX_EXE_ADMIN names, with nothing after the script.
  plataforma::definir_variavel(jw::VAR_EXE_ADMIN, apoio::CAMINHO_FILHO);
  const fs::path b = base.caminho() / "b.txt";
  const bool pedido = w.reabrir_como_administrador(std::string("elevado"), {nucleo::texto_do_caminho(b)}, programa, {});
  plataforma::remover_variavel(jw::VAR_EXE_ADMIN);
  ASSERT_TRUE(pedido);
  linhas = apoio::linhas_quando_vier(b);
  ASSERT_EQ(linhas.size(), 3u) << apoio::ler_arquivo(b);
  EXPECT_EQ(fs::u8path(linhas[0]), programa);
}

TEST(JanelaWinRelancar, PedidoRecusadoRespondeFalso) {
  jw::JanelaWin::Ligacoes l;
  l.windows = true;
  jw::JanelaWin w(l);
  apoio::PastaTemporaria base;
  // The system refuses a request for a program that is not there (as it refuses the one the
  // person says no to): the start-up then goes on without the rights.
  EXPECT_FALSE(w.reabrir_como_administrador(std::nullopt, {"--com-janela"}, base.caminho(),
                                            base.caminho() / "Vantiro.exe"));
}

}  // namespace janela_win_relancar_teste
#endif
