#include "plataforma/pastas.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace plataforma {

namespace {

std::string variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::filesystem::path pasta_pessoal() {
  if (auto home = variavel("HOME"); !home.empty()) return home;
  // Without HOME (started by a service manager), the account database still knows it.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir)
    return res->pw_dir;
  return std::filesystem::current_path();
}

std::filesystem::path pasta_dados_locais() {
  // Relative values are invalid for XDG variables and are ignored.
  std::filesystem::path xdg = variavel("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg;
  return pasta_pessoal() / ".local" / "share";
}

}  // namespace plataforma
