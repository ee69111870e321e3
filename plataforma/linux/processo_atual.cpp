#include "plataforma/processo_atual.hpp"

#include "plataforma/linux/inicio.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace plataforma {

std::filesystem::path executavel_atual() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // An executable replaced while it runs is shown as "<path> (deleted)": the path is the new file.
    std::string s = p.string();
    constexpr std::string_view apagado = " (deleted)";
    if (s.size() > apagado.size() && s.compare(s.size() - apagado.size(), apagado.size(), apagado) == 0)
      return s.substr(0, s.size() - apagado.size());
    return p;
  }
  return std::filesystem::current_path() / "vantiro";
}

long id_do_processo() { return static_cast<long>(::getpid()); }

namespace {
// The soft limit the program was started with, once it raised it; 0 while it has not.
std::atomic<unsigned long long> brando_de_partida{0};
}  // namespace

bool inicio::limite_brando_de_partida(unsigned long long& brando) {
  brando = brando_de_partida.load();
  return brando != 0;
}

void abrir_limite_de_descritores() {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur >= l.rlim_max) return;
  // Its children get this one back (inicio.cpp): it is what the system or the user chose for them.
  unsigned long long nada = 0;
  brando_de_partida.compare_exchange_strong(nada, static_cast<unsigned long long>(l.rlim_cur));
  l.rlim_cur = l.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &l) == 0) return;
  // An unlimited hard limit is more than the kernel gives one process: its own cap then.
  rlim_t teto = 0;
  if (std::ifstream f("/proc/sys/fs/nr_open"); f >> teto && teto > 0 && teto < l.rlim_max) {
    l.rlim_cur = teto;
    (void)::setrlimit(RLIMIT_NOFILE, &l);  // refused: the limit the program was given stands
  }
}

std::optional<std::string> primeira_palavra_da_linha_de_comando() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  if (!f) return std::nullopt;
  std::string tudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Arguments are separated by NUL bytes; the first one is the command.
  std::string primeira = tudo.substr(0, tudo.find('\0'));
  if (primeira.empty()) return std::nullopt;
  return primeira;
}

}  // namespace plataforma
