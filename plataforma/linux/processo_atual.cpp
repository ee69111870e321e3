#include "plataforma/processo_atual.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include <unistd.h>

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
