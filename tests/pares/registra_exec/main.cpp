// A program that only records how it was started, for the tests of the program's restart: its
// arguments, its whole environment, its working folder, where its standard files lead and, on
// Linux, which other files it has open and whether it leads a session of its own (on Windows,
// whether it has a console of its own: a program started detached has none). The record is a
// JSON file at the path REGISTRA_EXEC_SAIDA names (written whole, then renamed into place). With
// REGISTRA_EXEC_ESPERAR=1 it first waits, at most 30 s, for the process LUMASTREX_ESPERAR_PID
// names to end, as the program's new copy does.
#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#else
#include <sys/syscall.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#ifndef _WIN32
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
std::string utf8(const wchar_t* w, int n = -1) {
  const int t = ::WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string r(t > 0 ? static_cast<std::size_t>(t) : 0, '\0');
  if (t > 0) ::WideCharToMultiByte(CP_UTF8, 0, w, n, r.data(), t, nullptr, nullptr);
  if (n < 0 && !r.empty()) r.pop_back();  // the terminating null
  return r;
}

// "nulo" when the standard stream is the null device, else what kind of thing it is.
std::string destino_padrao(DWORD qual) {
  HANDLE h = ::GetStdHandle(qual);
  if (!h || h == INVALID_HANDLE_VALUE) return "nenhum";
  DWORD modo = 0;
  if (::GetFileType(h) == FILE_TYPE_CHAR && !::GetConsoleMode(h, &modo)) return "nulo";
  return "outro";
}

bool esperar(const char* texto) {
  if (!texto || !*texto) return false;
  const long pid = std::strtol(texto, nullptr, 10);
  if (pid <= 0) return false;
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return true;
  const bool fim = ::WaitForSingleObject(h, 30000) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return fim;
}
#else
std::string destino(int fd) {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? std::string() : p.string();
}

bool esperar(const char* texto) {
  if (!texto || !*texto) return false;
  const long pid = std::strtol(texto, nullptr, 10);
  if (pid <= 0) return false;
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < fim) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return true;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 500);
    ::close(fd);
    if (r != 0) return true;
  }
  return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const char* saida = std::getenv("REGISTRA_EXEC_SAIDA");
  if (!saida) return 2;
  nlohmann::json r;
  const auto t0 = std::chrono::steady_clock::now();
  const char* quer = std::getenv("REGISTRA_EXEC_ESPERAR");
  if (quer && std::string(quer) == "1") r["esperou"] = esperar(std::getenv("LUMASTREX_ESPERAR_PID"));
  r["espera_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r["argv"] = nlohmann::json::array();
  r["env"] = nlohmann::json::object();
  std::error_code ec;
#ifdef _WIN32
  static_cast<void>(argc);
  static_cast<void>(argv);
  int n = 0;
  wchar_t** lista = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  for (int i = 0; lista && i < n; ++i) r["argv"].push_back(utf8(lista[i]));
  if (lista) ::LocalFree(lista);
  if (wchar_t* bloco = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = bloco; *e; e += std::wcslen(e) + 1) {
      const std::string l = utf8(e);
      const auto igual = l.find('=', 1);  // "=C:=C:\..." entries begin with one
      if (igual != std::string::npos && l[0] != '=') r["env"][l.substr(0, igual)] = l.substr(igual + 1);
    }
    ::FreeEnvironmentStringsW(bloco);
  }
  r["pasta"] = utf8(fs::current_path(ec).c_str());
  r["entrada"] = destino_padrao(STD_INPUT_HANDLE);
  r["saida"] = destino_padrao(STD_OUTPUT_HANDLE);
  r["erros"] = destino_padrao(STD_ERROR_HANDLE);
  r["sem_console"] = ::GetConsoleWindow() == nullptr;
#else
  for (int i = 0; i < argc; ++i) r["argv"].push_back(argv[i]);
  for (char** e = environ; *e; ++e) {
    std::string l = *e;
    auto igual = l.find('=');
    if (igual != std::string::npos) r["env"][l.substr(0, igual)] = l.substr(igual + 1);
  }
  r["pasta"] = fs::current_path(ec).string();
  r["entrada"] = destino(0);
  r["saida"] = destino(1);
  r["erros"] = destino(2);
  r["outros_abertos"] = nlohmann::json::array();
  for (const auto& d : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string nome = d.path().filename().string();
    if (nome == "0" || nome == "1" || nome == "2") continue;
    const std::string alvo = destino(std::stoi(nome));
    if (alvo.rfind("/proc/", 0) == 0 && alvo.find("/fd") != std::string::npos) continue;  // the listing itself
    r["outros_abertos"].push_back(alvo);
  }
  r["sessao_propria"] = ::getsid(0) == ::getpid();
#endif
  const std::string tmp = std::string(saida) + ".tmp";
  {
    std::ofstream f(fs::u8path(tmp), std::ios::binary | std::ios::trunc);
    f << r.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  fs::rename(fs::u8path(tmp), fs::u8path(saida), ec);
  return ec ? 3 : 0;
}
