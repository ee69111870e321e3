#include "principal/comum/gancho_resumo.hpp"

namespace principal {

std::mutex& trava_resumo() {
  static std::mutex m;
  return m;
}

std::unique_lock<std::mutex> entrar_resumo() { return std::unique_lock<std::mutex>(trava_resumo()); }

}  // namespace principal
