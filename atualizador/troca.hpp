// The hand-over to the swapper: its copy in `trocador-em-uso`, the service file `servico.json`
// and the command that starts it; and the life signal a freshly installed version gives through
// `confirmar.json` / `confirmado.txt`.
//
//   auto cmd = atualizador::_servico_troca(base, at / "nova", at / "anterior", at, "9.0.0");
//   bool ok = atualizador::confirmar_atualizacao("9.0.0");   // in the new version, panel started
#pragma once
#include <string>
#include <vector>

#include "atualizador/base.hpp"

namespace atualizador {

// Throws ErroAtualizacao "troca" when neither folder has the swapper; disk failures pass through.
std::vector<std::string> _servico_troca(const fs::path& alvo, const fs::path& nova, const fs::path& anterior,
                                        const fs::path& at, const std::string& confirmar_versao = "");
// True when a request for this version was answered. Never throws.
bool confirmar_atualizacao(const std::string& versao_atual);

// A whole folder copied (files with their times and permissions, links left out); the
// destination must not exist.
void copiar_pasta(const fs::path& origem, const fs::path& destino);

}  // namespace atualizador
