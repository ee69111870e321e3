#include "plataforma/processos.hpp"

#include <fcntl.h>
#include <io.h>

#include <charconv>
#include <cstdio>

#include "plataforma/windows/utf16.hpp"

namespace plataforma {

void esperar_processo(std::string_view texto, double limite) {
  try {
    unsigned long pid = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), pid);
    if (erro != std::errc() || fim != texto.data() + texto.size() || pid == 0) return;
    win::Alca h(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!h) return;
    const double ms = limite <= 0 ? 0 : limite * 1000.0;
    ::WaitForSingleObject(h.get(), ms >= 4e9 ? INFINITE - 1 : static_cast<DWORD>(ms));
  } catch (...) {
  }
}

bool entrada_interativa() {
  HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!h || h == INVALID_HANDLE_VALUE) return false;
  switch (::GetFileType(h)) {
    case FILE_TYPE_PIPE:
      return true;
    case FILE_TYPE_CHAR: {
      // The null device is a character device too; only a console answers for its mode.
      DWORD modo = 0;
      return ::GetConsoleMode(h, &modo) != FALSE;
    }
    default:
      return false;
  }
}

namespace {

// A usable standard stream: a handle the system gave and a descriptor the C runtime opened on it.
bool saida_valida(DWORD qual, std::FILE* f) {
  HANDLE h = ::GetStdHandle(qual);
  return h && h != INVALID_HANDLE_VALUE && _fileno(f) >= 0;
}

}  // namespace

void garantir_saidas_padrao() {
  for (auto [qual, f] : {std::pair{STD_OUTPUT_HANDLE, stdout}, std::pair{STD_ERROR_HANDLE, stderr}}) {
    if (saida_valida(qual, f)) continue;
    // A program started without a console (the usual case for the windowless program): the
    // null device takes the stream's place.
    if (std::freopen("NUL", "w", f)) {
      HANDLE nulo = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
      if (nulo && nulo != INVALID_HANDLE_VALUE) ::SetStdHandle(qual, nulo);
    }
  }
  // The same bytes on every system: a line ends with "\n" alone (a console shows it as a new
  // line), and the program's texts are UTF-8, which the console is told.
  ::_setmode(_fileno(stdout), _O_BINARY);
  ::_setmode(_fileno(stderr), _O_BINARY);
  DWORD modo = 0;
  if (::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &modo)) ::SetConsoleOutputCP(CP_UTF8);
  if (::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &modo)) ::SetConsoleCP(CP_UTF8);
}

}  // namespace plataforma
