#include "principal/comum/painel_porta.hpp"

#include "nucleo/arquivos.hpp"
#include "nucleo/numeros.hpp"

namespace principal {

int porta_do_painel_aberto(const std::filesystem::path& pasta_dados,
                           const nlohmann::ordered_json& cfg) {
  try {
    auto n = nucleo::ler_inteiro(nucleo::ler_texto(pasta_dados / "painel_porta.txt"));
    if (n && *n >= 1024 && *n <= 65535) return static_cast<int>(*n);
  } catch (...) {
  }
  try {
    if (cfg.is_object() && cfg.contains("painel_porta")) {
      const auto& v = cfg["painel_porta"];
      // A boolean is not a port, even though it converts to a number elsewhere.
      if (!v.is_boolean()) {
        if (auto n = nucleo::para_inteiro(v)) return static_cast<int>(*n);
      }
    }
  } catch (...) {
  }
  return PAINEL_PORTA_PADRAO;
}

}  // namespace principal
