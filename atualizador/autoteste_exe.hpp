// The staged new version started once in its self-test mode, against a throw-away data folder in
// the work folder: it must exit 0 and say "AUTOTESTE-OK <versão>" in time.
//
//   std::string v = atualizador::autoteste_exe(at / "nova");   // ErroAtualizacao "autoteste"
#pragma once
#include "atualizador/base.hpp"

namespace atualizador {

// The version the new program names. `timeout` 0 or less: AUTOTESTE_EXE_S.
std::string autoteste_exe(const fs::path& raiz, double timeout = 0);

}  // namespace atualizador
