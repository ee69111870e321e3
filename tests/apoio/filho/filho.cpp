// A small program the tests start as another process, the same on Linux and Windows:
//   filho sair <n>              ends at once with exit status n
//   filho dormir <segundos>     waits, then ends with 0
//   filho onde <arquivo>        writes its working folder and how its standard streams came
//   filho travar <porta> <nome> takes the single-instance port and named lock, says "1" (or "0"),
//                               waits for a line, starts "filho dormir 4" detached, says its
//                               process id and ends
//   filho falar <saida> <erros> <n> [segundos]
//                               writes the two texts to its two streams, waits the seconds given
//                               (none by default), ends with n
//   filho argumentos <a>...     writes each argument followed by "|"
//   filho encher <n>            writes n bytes to each stream, in turns
//   filho ler                   reads its input to the end, then writes "fim"
//   filho neto <arquivo>        starts "filho dormir 30" as its own child, writes that child's
//                               process id to the file and waits 30 s
//   filho elevado <arquivo> <a>...
//                               (Windows) writes to the file, whole, how it was started: its working
//                               folder, the show command it was given, whether it has administrator
//                               rights and its token's elevation type, then each argument on a line
//   filho fim [n]               (Windows) listens for the end as the program does, with a tray
//                               icon named "Vantiro-filho"; says "pronto", then "evento <n>" and
//                               ends with 0 when an end event comes (waits 30 s at most). With n,
//                               the system refuses the icon n times first (each says "recusado";
//                               the icon is asked again at once, as the program asks later)
//   filho janela <classe>       (Windows) makes a hidden top-level window of that class, says
//                               "pronto", and ends with 7 when the window is asked to close (or
//                               with 0 after 30 s)
// With anything else it waits 30 s: a stand-in for the game under the name "java".
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/instancia_unica.hpp"
#include "plataforma/sinais.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/processos_java.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "apoio/importacao.hpp"
#include "apoio/novas_tentativas.hpp"
#include "apoio/wine.hpp"
#include "plataforma/windows/utf16.hpp"
#else
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

// "nulo" when the three standard streams are the null device, else what they are.
std::string padroes() {
#ifdef _WIN32
  std::string r;
  for (DWORD qual : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = ::GetStdHandle(qual);
    DWORD modo = 0;
    const bool nulo = h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR && !::GetConsoleMode(h, &modo);
    r += nulo ? "n" : "x";
  }
  return r == "nnn" ? "nulo" : r;
#else
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int fd = 0; fd < 3; ++fd)
    if (fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec) != "/dev/null") return "outro";
  return "nulo";
#endif
}

// The child of "neto": an ordinary one, in whatever group or job we are in.
long iniciar_dormir_30() {
#ifdef _WIN32
  const std::wstring linha = L"\"" + plataforma::executavel_atual().wstring() + L"\" dormir 30";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const auto tentar = [&]() -> unsigned long {
    std::wstring l = linha;
    return ::CreateProcessW(nullptr, l.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) ? 0
                                                                                                       : ::GetLastError();
  };
  if (apoio::iniciar_com_novas_tentativas(tentar, apoio::inicio_falhou_de_passagem) != 0) return 0;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return static_cast<long>(pi.dwProcessId);
#else
  const std::string eu = nucleo::texto_do_caminho(plataforma::executavel_atual());
  pid_t pid = 0;
  std::string a0 = eu, a1 = "dormir", a2 = "30";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  return ::posix_spawn(&pid, eu.c_str(), nullptr, nullptr, argv, environ) == 0 ? static_cast<long>(pid) : 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
#ifdef _WIN32
  // Bytes as they are: no line ends turned into CR LF.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
  if (cmd == "falar" && argc > 4) {
    std::fwrite(argv[2], 1, std::strlen(argv[2]), stdout);
    std::fwrite(argv[3], 1, std::strlen(argv[3]), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (argc > 5) std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argv[5])));
    return std::stoi(argv[4]);
  }
  if (cmd == "argumentos") {
    for (int i = 2; i < argc; ++i) std::printf("%s|", argv[i]);
    return 0;
  }
  if (cmd == "encher" && argc > 2) {
    const std::string bloco(65536, 'x');
    for (long falta = std::stol(argv[2]); falta > 0; falta -= static_cast<long>(bloco.size())) {
      const std::size_t n = std::min<std::size_t>(bloco.size(), static_cast<std::size_t>(falta));
      std::fwrite(bloco.data(), 1, n, stdout);
      std::fwrite(bloco.data(), 1, n, stderr);
    }
    return 0;
  }
  if (cmd == "ler") {
    while (std::getchar() != EOF) {
    }
    std::printf("fim\n");
    return 0;
  }
  if (cmd == "neto" && argc > 2) {
    const long neto = iniciar_dormir_30();
    {
      std::ofstream f(std::filesystem::path(argv[2]), std::ios::binary);
      f << neto << "\n";
    }
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
#ifdef _WIN32
  if (cmd == "elevado" && argc > 2) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ::GetStartupInfoW(&si);
    HANDLE token = nullptr;
    TOKEN_ELEVATION_TYPE tipo{};
    DWORD n = 0;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      ::GetTokenInformation(token, TokenElevationType, &tipo, sizeof tipo, &n);
      ::CloseHandle(token);
    }
    const std::filesystem::path destino(argv[2]);
    const std::filesystem::path parcial = std::filesystem::path(destino) += ".parcial";
    {
      std::ofstream f(parcial, std::ios::binary);
      f << nucleo::texto_do_caminho(std::filesystem::current_path()) << "\n"
        << "mostrar " << ((si.dwFlags & STARTF_USESHOWWINDOW) ? static_cast<int>(si.wShowWindow) : -1) << "\n"
        << "admin " << (::IsUserAnAdmin() ? 1 : 0) << " tipo " << static_cast<int>(tipo) << "\n";
      for (int i = 3; i < argc; ++i) f << argv[i] << "\n";
    }
    std::error_code ec;
    std::filesystem::rename(parcial, destino, ec);
    return ec ? 1 : 0;
  }
  if (cmd == "fim") {
    plataforma::ao_evento_de_console([](int evento) {
      std::cout << "evento " << evento << std::endl;
      std::_Exit(0);
    });
    static int recusas = argc > 2 ? std::stoi(argv[2]) : 0;
    // The system's answer to a new icon, refused while refusals are left.
    static apoio::TrocaDeImportacao* troca = nullptr;
    using NotifyFn = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
    if (recusas > 0)
      troca = new apoio::TrocaDeImportacao("shell32.dll", "Shell_NotifyIconW", reinterpret_cast<void*>(
          +[](DWORD acao, PNOTIFYICONDATAW d) -> BOOL {
            if (acao == NIM_ADD && recusas > 0) {
              --recusas;
              return FALSE;
            }
            return reinterpret_cast<NotifyFn>(troca->original())(acao, d);
          }));
    std::thread([] {
      for (;;) {
        try {
          plataforma::fabrica_icone_sistema()("Vantiro-filho", {}, "Vantiro-filho", {{"Abrir", [] {}, true, false}})->rodar();
          std::cout << "icone saiu" << std::endl;
          return;
        } catch (const plataforma::IconeRecusado&) {
          std::cout << "recusado" << std::endl;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the program waits longer
        } catch (const std::exception& e) {
          std::cout << "sem icone: " << e.what() << std::endl;
          return;
        }
      }
    }).detach();
    std::cout << "pronto" << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
#endif
#ifdef _WIN32
  if (cmd == "janela" && argc > 2) {
    WNDCLASSW c{};
    c.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_CLOSE) {
        ::PostQuitMessage(7);
        return 0;
      }
      return ::DefWindowProcW(h, m, wp, lp);
    };
    c.hInstance = ::GetModuleHandleW(nullptr);
    const std::wstring classe = plataforma::win::largo(argv[2]);
    c.lpszClassName = classe.c_str();
    ::RegisterClassW(&c);
    HWND w = ::CreateWindowExW(0, classe.c_str(), L"filho", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, c.hInstance,
                               nullptr);
    if (!w) return 1;
    ::SetTimer(w, 1, 30000, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(0); });
    std::cout << "pronto" << std::endl;
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) ::DispatchMessageW(&m);
    return static_cast<int>(m.wParam);
  }
#endif
  if (cmd == "sair" && argc > 2) return std::stoi(argv[2]);
  if (cmd == "dormir" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argv[2])));
    return 0;
  }
  if (cmd == "onde" && argc > 2) {
    std::ofstream f(std::filesystem::path(argv[2]), std::ios::binary);
    f << nucleo::texto_do_caminho(std::filesystem::current_path()) << "\n" << padroes() << "\n";
    return f ? 0 : 1;
  }
  if (cmd == "travar" && argc > 3) {
    const auto porta = static_cast<unsigned short>(std::stoi(argv[2]));
    const bool ok = !plataforma::prender_porta(porta) &&
                    plataforma::trava_por_nome(true, plataforma::arquivo_trava_nome(argv[3]));
    std::cout << (ok ? "1" : "0") << std::endl;
    std::string linha;
    std::getline(std::cin, linha);
    auto neto = plataforma::lancar_destacado(
        {nucleo::texto_do_caminho(plataforma::executavel_atual()), "dormir", "4"}, {});
    std::cout << "neto " << neto->pid() << std::endl;
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}
