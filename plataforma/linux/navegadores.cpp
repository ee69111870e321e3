#include "plataforma/navegadores.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "plataforma/ambiente.hpp"

namespace plataforma {

std::vector<std::string> navegadores_instalados() {
  std::vector<std::string> r;
  const std::string path = ler_variavel("PATH").value_or(std::string());
  for (const char* nome : {"microsoft-edge", "google-chrome", "chromium", "chromium-browser"}) {
    std::size_t i = 0;
    while (i <= path.size()) {
      std::size_t f = path.find(':', i);
      if (f == std::string::npos) f = path.size();
      std::string pasta = path.substr(i, f - i);
      i = f + 1;
      if (pasta.empty() || pasta.front() != '/') continue;
      std::filesystem::path p = std::filesystem::path(pasta) / nome;
      std::error_code ec;
      if (std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0) {
        r.push_back(p.string());
        break;
      }
    }
  }
  return r;
}

}  // namespace plataforma
