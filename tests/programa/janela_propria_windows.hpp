// What the Windows tests of the own windows share: a copy of the real program, and finding the
// window a process of it shows.
#pragma once
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "apoio/processo.hpp"

namespace teste {

// A copy of the real program in a folder of its own, without the loader library.
struct ProgramaCopiado {
  apoio::PastaTemporaria pasta, dados;
  std::filesystem::path exe;
  ProgramaCopiado() : exe(pasta.caminho() / "Vantiro.exe") { std::filesystem::copy_file(VANTIRO_BIN, exe); }
};

// The top-level window of that class that the process owns, once it shows (a minute at most).
inline HWND janela_do_processo(const wchar_t* classe, long pid) {
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < prazo) {
    for (HWND h = ::FindWindowExW(nullptr, nullptr, classe, nullptr); h; h = ::FindWindowExW(nullptr, h, classe, nullptr)) {
      DWORD dono = 0;
      ::GetWindowThreadProcessId(h, &dono);
      if (static_cast<long>(dono) == pid) return h;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

}  // namespace teste
#endif
