// The platform layer in processes of their own on Windows: the system libraries it binds at run
// time come from the system folder, never from beside the program; and what it says about
// administrator rights matches the token the process was started with.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "apoio/confianca_windows.hpp"
#include "apoio/processo.hpp"

namespace sonda_windows_teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A copy of the probe with a library that tells it was loaded beside it, under the name of the
// compositor's system library: the own windows bind the compositor, and the copy beside the
// program is left alone. A plain load by name takes that copy, so the folder would catch a load
// that looked beside the program first.
TEST(BibliotecasWindows, CompositorVemDaPastaDoSistema) {
  apoio::PastaTemporaria programa;
  const fs::path sonda = programa.caminho() / "sonda.exe";
  fs::copy_file(VANTIRO_SONDA, sonda);
  const fs::path marca = apoio::gravador_em(programa.caminho() / "dwmapi.dll");

  apoio::Processo::Opcoes o;
  o.argumentos = {"compositor"};
  o.pasta = programa.caminho();
  apoio::Processo p(sonda.string(), o);
  ASSERT_EQ(p.esperar(60s), std::optional<int>(0)) << p.saida() << p.erros();
  EXPECT_NE(p.saida().find("compositor 1"), std::string::npos) << p.saida();
  EXPECT_FALSE(fs::exists(marca)) << "a biblioteca ao lado do programa foi carregada no lugar da do sistema por "
                                  << apoio::quem_carregou(marca);

  o.argumentos = {"carregar", "dwmapi.dll"};
  apoio::Processo descuidado(sonda.string(), o);
  ASSERT_EQ(descuidado.esperar(60s), std::optional<int>(0)) << descuidado.saida() << descuidado.erros();
  EXPECT_TRUE(fs::exists(marca)) << "uma carga pelo nome não pegou a cópia ao lado: o teste não veria o descuido";
}

struct Alca {
  HANDLE h = nullptr;
  ~Alca() {
    if (h) ::CloseHandle(h);
  }
};

// The probe started with `token`; what it wrote ("admin=.. elevar=..").
std::string conta_com(HANDLE token, const fs::path& arquivo, std::string& pulo) {
  Alca primario;
  if (!::DuplicateTokenEx(token, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primario.h)) {
    pulo = "o sistema não deu um token primário desta metade da conta (erro " + std::to_string(::GetLastError()) + ")";
    return {};
  }
  std::wstring linha = L"\"" + fs::path(VANTIRO_SONDA).wstring() + L"\" conta \"" + arquivo.wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessAsUserW(primario.h, nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                              nullptr, &si, &pi)) {
    const DWORD e = ::GetLastError();
    // Windows lets an ordinary process start another with a token only when it holds that right.
    if (e == ERROR_PRIVILEGE_NOT_HELD) pulo = "este processo não pode iniciar outro com outro token (SeAssignPrimaryToken)";
    else ADD_FAILURE() << "CreateProcessAsUserW falhou: " << e;
    return {};
  }
  ::CloseHandle(pi.hThread);
  const DWORD espera = ::WaitForSingleObject(pi.hProcess, 60000);
  ::CloseHandle(pi.hProcess);
  if (espera != WAIT_OBJECT_0) ADD_FAILURE() << "a sonda não terminou";
  return apoio::ler_arquivo(arquivo);
}

// The two halves of an administrator's account as Windows gives them (Wine too): the elevated
// token and the limited one linked to it. Each half's process says whether it has the rights
// (only the elevated) and whether the account gets them by a yes/no prompt (both).
TEST(AdministradorWindows, CadaMetadeDaContaDeAdministrador) {
  Alca proprio;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &proprio.h));
  TOKEN_ELEVATION_TYPE tipo{};
  DWORD n = 0;
  ASSERT_TRUE(::GetTokenInformation(proprio.h, TokenElevationType, &tipo, sizeof tipo, &n));
  if (tipo == TokenElevationTypeDefault)
    GTEST_SKIP() << "esta conta não tem as duas metades (conta padrão, ou o controle de conta desligado)";
  TOKEN_LINKED_TOKEN ligado{};
  ASSERT_TRUE(::GetTokenInformation(proprio.h, TokenLinkedToken, &ligado, sizeof ligado, &n)) << ::GetLastError();
  Alca outro{ligado.LinkedToken};
  const HANDLE elevado = tipo == TokenElevationTypeFull ? proprio.h : outro.h;
  const HANDLE limitado = tipo == TokenElevationTypeFull ? outro.h : proprio.h;

  apoio::PastaTemporaria t;
  struct Caso {
    const char* nome;
    HANDLE token;
    const char* esperado;
  };
  for (const Caso& c : {Caso{"elevado", elevado, "admin=1 elevar=1"}, Caso{"limitado", limitado, "admin=0 elevar=1"}}) {
    SCOPED_TRACE(c.nome);
    std::string pulo;
    const std::string r = conta_com(c.token, t.caminho() / (std::string(c.nome) + ".txt"), pulo);
    if (!pulo.empty()) GTEST_SKIP() << pulo;
    EXPECT_EQ(r, c.esperado);
  }
}

}  // namespace sonda_windows_teste
#endif
