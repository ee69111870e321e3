// The update settings this build was configured with (CMake: ATUALIZACAO_URL_FIXA, HOSTS_PADRAO).
#include "atualizador/base.hpp"
#include "nucleo/texto.hpp"

#ifndef VANTIRO_ATUALIZACAO_URL_FIXA
#define VANTIRO_ATUALIZACAO_URL_FIXA ""
#endif
#ifndef VANTIRO_HOSTS_PADRAO
#define VANTIRO_HOSTS_PADRAO ""
#endif

namespace atualizador {

const std::vector<std::string>& HOSTS_PADRAO() {
  static const std::vector<std::string> hosts = [] {
    std::vector<std::string> r;
    for (auto& h : nucleo::split(VANTIRO_HOSTS_PADRAO, ","))
      if (auto t = nucleo::minusculas(nucleo::strip(h)); !t.empty()) r.push_back(t);
    return r;
  }();
  return hosts;
}

std::string ATUALIZACAO_URL_FIXA() { return VANTIRO_ATUALIZACAO_URL_FIXA; }

}  // namespace atualizador
