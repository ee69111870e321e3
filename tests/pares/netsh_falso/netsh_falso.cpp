// Stands in for Windows' netsh in the firewall tests (built as `netsh`, `netsh.exe` on Windows).
// NETSH_FALSO_REGISTRO: file that gets one line per run, the arguments joined by "|".
// NETSH_FALSO_SAIDAS: exit codes of successive runs, blank-separated (the last one repeats; default 0).
// NETSH_FALSO_DORMIR: seconds to sleep before exiting, on every run (default none).
// NETSH_FALSO_PID: file that gets this run's process id.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
static long meu_pid() { return static_cast<long>(::GetCurrentProcessId()); }
#else
#include <unistd.h>
static long meu_pid() { return static_cast<long>(::getpid()); }
#endif

static std::string variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

int main(int argc, char** argv) {
  std::string linha;
  for (int i = 1; i < argc; ++i) linha += (i > 1 ? "|" : "") + std::string(argv[i]);
  if (const std::string p = variavel("NETSH_FALSO_PID"); !p.empty()) std::ofstream(p) << meu_pid() << "\n";
  // This run's place among the runs so far picks its exit code.
  std::size_t n = 0;
  if (const std::string r = variavel("NETSH_FALSO_REGISTRO"); !r.empty()) {
    {
      std::ifstream f(r);
      for (std::string l; std::getline(f, l);) ++n;
    }
    std::ofstream(r, std::ios::app) << linha << "\n";
  }
  int codigo = 0;
  const std::string saidas = variavel("NETSH_FALSO_SAIDAS");
  std::istringstream lista(saidas.empty() ? "0" : saidas);
  for (std::size_t i = 0; lista >> codigo && i < n; ++i) {
  }
  std::puts("Ok.");
  std::fflush(stdout);
  if (const std::string d = variavel("NETSH_FALSO_DORMIR"); !d.empty())
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(d.c_str())));
  return codigo;
}
