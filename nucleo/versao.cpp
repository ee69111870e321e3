#include "nucleo/versao.hpp"

namespace nucleo {

namespace {

// Set once, before main, or never.
std::string& versao_em_uso() {
  static std::string v(VERSAO_PROGRAMA);
  return v;
}

}  // namespace

std::string_view versao_programa() { return versao_em_uso(); }

void usar_versao_programa(std::string versao) { versao_em_uso() = std::move(versao); }

}  // namespace nucleo
