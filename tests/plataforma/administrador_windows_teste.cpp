// The elevated relaunch on Windows (and Wine): the system's "runas" request really made (and
// recorded on its way to the system), the new copy started with administrator rights, with exactly
// the arguments, the working folder and the minimised, unfocused window asked for; and a request
// the person refuses, or the system cannot make, answers false.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "apoio/importacao.hpp"
#include "apoio/processo.hpp"
#include "apoio/wine.hpp"
#include "nucleo/arquivos.hpp"
#include "plataforma/administrador.hpp"

namespace administrador_windows_teste {

namespace fs = std::filesystem;

// The request itself, as the system receives it: each call to ShellExecuteW recorded, then handed
// on to the system, or answered with `resposta` (what Windows answers when the person says no:
// 5, access denied) when that is set.
struct Pedido {
  bool dono = false;
  std::wstring verbo, arquivo, parametros, pasta;
  bool sem_parametros = false, sem_pasta = false;
  int mostrar = -1;
};
std::vector<Pedido> pedidos;
INT_PTR resposta = -1;
using ShellExecuteWFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
ShellExecuteWFn shell_execute_do_sistema = nullptr;

HINSTANCE WINAPI gravar_pedido(HWND dono, LPCWSTR verbo, LPCWSTR arquivo, LPCWSTR parametros, LPCWSTR pasta,
                               INT mostrar) {
  pedidos.push_back({dono != nullptr, verbo ? verbo : L"(nenhum)", arquivo ? arquivo : L"", parametros ? parametros : L"",
                     pasta ? pasta : L"", parametros == nullptr, pasta == nullptr, mostrar});
  if (resposta >= 0) return reinterpret_cast<HINSTANCE>(resposta);
  return shell_execute_do_sistema(dono, verbo, arquivo, parametros, pasta, mostrar);
}

struct PedidosGravados {
  apoio::TrocaDeImportacao troca{"shell32.dll", "ShellExecuteW", reinterpret_cast<void*>(&gravar_pedido)};
  PedidosGravados() {
    shell_execute_do_sistema = reinterpret_cast<ShellExecuteWFn>(troca.original());
    pedidos.clear();
    resposta = -1;
  }
};

TEST(AdministradorWindows, ReabreElevadoComOsArgumentosAPastaEAJanelaMinimizada) {
  // Windows asks the person on its consent screen, which no test answers; an elevated process (and
  // Wine, which starts the copy with the administrator's token at once) is not asked.
  if (!apoio::sob_wine() && !plataforma::eh_administrador())
    GTEST_SKIP() << "no Windows, fora de um processo elevado, o pedido mostra a tela de consentimento";
  apoio::PastaTemporaria base;
  const fs::path pasta = base.caminho() / "pasta com espaço";
  fs::create_directories(pasta);
  const fs::path arquivo = base.caminho() / "relato.txt";
  const std::vector<std::string> extras = {"com espaco", "aspas\"dentro", "barra\\", "", "fim\\\\\" x",
                                           "--com-janela"};
  std::vector<std::string> args = {"elevado", nucleo::texto_do_caminho(arquivo)};
  args.insert(args.end(), extras.begin(), extras.end());

  PedidosGravados gravados;
  ASSERT_TRUE(plataforma::reabrir_como_administrador(apoio::CAMINHO_FILHO, args, pasta));
  // One request: the "runas" verb (the consent prompt), the program, the folder, minimised and
  // without the focus, owned by no window.
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].verbo, L"runas");
  EXPECT_EQ(fs::path(pedidos[0].arquivo), fs::path(apoio::CAMINHO_FILHO));
  EXPECT_EQ(fs::path(pedidos[0].pasta), pasta);
  EXPECT_EQ(pedidos[0].mostrar, SW_SHOWMINNOACTIVE);
  EXPECT_FALSE(pedidos[0].dono);
  const auto linhas = apoio::linhas_quando_vier(arquivo);
  ASSERT_EQ(linhas.size(), 3 + extras.size()) << apoio::ler_arquivo(arquivo);
  EXPECT_EQ(fs::u8path(linhas[0]), pasta);
  EXPECT_EQ(linhas[1], "mostrar " + std::to_string(SW_SHOWMINNOACTIVE));
  EXPECT_EQ(linhas[2], "admin 1 tipo " + std::to_string(TokenElevationTypeFull));
  EXPECT_EQ(std::vector<std::string>(linhas.begin() + 3, linhas.end()), extras);
}

TEST(AdministradorWindows, PedidoQueOWindowsRecusaDaFalso) {
  PedidosGravados gravados;
  apoio::PastaTemporaria base;
  // The person says no (or anything fails): an answer of 32 or less; above 32 the copy starts.
  for (const auto& [codigo, aceito] : {std::pair<INT_PTR, bool>{5, false}, {32, false}, {0, false}, {33, true}}) {
    resposta = codigo;
    EXPECT_EQ(plataforma::reabrir_como_administrador(apoio::CAMINHO_FILHO, {}, {}), aceito) << codigo;
  }
  // No extra arguments and no folder: neither is passed at all.
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_TRUE(pedidos[0].sem_parametros);
  EXPECT_TRUE(pedidos[0].sem_pasta);
  resposta = -1;
  // Nothing to start: the system answers the request with a code of 32 or less.
  EXPECT_FALSE(plataforma::reabrir_como_administrador(base.caminho() / "nao-existe.exe", {"--com-janela"}, {}));
  // Not a program at all.
  const fs::path texto = base.caminho() / "texto.abc";
  std::ofstream(texto, std::ios::binary) << "nada";
  ASSERT_TRUE(fs::is_regular_file(texto));
  EXPECT_FALSE(plataforma::reabrir_como_administrador(texto, {}, base.caminho()));
}

}  // namespace administrador_windows_teste
#endif
