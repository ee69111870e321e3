// The hand-over to the swapper: its copy in `trocador-em-uso`, the service file `servico.json`
// and the command that starts it; and the life signal a freshly installed version gives through
// `confirmar.json` / `confirmado.txt`.
//
//   auto cmd = atualizador::_servico_troca(base, at / "nova", at / "anterior", at, "9.0.0");
//   bool ok = atualizador::confirmar_atualizacao("9.0.0");   // in the new version, panel started
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atualizador/base.hpp"

namespace atualizador {

// The swapper's command: its copy in `trocador-em-uso`, the service file, and the service file's
// SHA-256 after ARG_HASH_SERVICO, which the swapper checks before it reads a field.
// Throws ErroAtualizacao "troca" when neither folder has the swapper; disk failures pass through.
inline constexpr std::string_view ARG_HASH_SERVICO = "--sha256=";
std::vector<std::string> _servico_troca(const fs::path& alvo, const fs::path& nova, const fs::path& anterior,
                                        const fs::path& at, const std::string& confirmar_versao = "");
// True when a request for this version was answered. A request the swapper can no longer read
// (see voltar_sem_sinal) is left unanswered. Never throws.
// The last look before the swapper starts (the copy and the service file lie in the data folder,
// which any program of the user may write, and the start may come with administrator rights):
// the service file still has the hash the command names, and the swapper's copy is, file for
// file, the one the signed list of the folder it came from names under the maker's key. Throws
// ErroAtualizacao "troca" saying what differs.
void conferir_troca(const std::vector<std::string>& comando, std::string_view publica);
bool confirmar_atualizacao(const std::string& versao_atual);
// The swapper waits ESPERA_SINAL_S for a new version's sign of life, holding the work folder's
// lock. A request naming the running version, older than that wait, with the lock free, is one
// nobody waits for any more (the swapper died: the PC was switched off): the version never proved
// it starts well. Then the version the last update replaced (the kept `anterior`, checked as the
// undo checks it) is handed back to a new swapper, the way its own rollback would (the failed one
// set aside in `anterior-falhou`), after the same last look the restart gives it under `publica`.
// The request goes either way: one try. Nothing when there is no such request. Never throws.
inline constexpr double ESPERA_SINAL_S = 240;
using programa::atualizacao::VoltaSemSinal;
VoltaSemSinal voltar_sem_sinal(const fs::path& base, const std::string& versao_atual, std::string_view publica);

// A whole folder copied (files with their times and permissions, links left out); the
// destination must not exist.
void copiar_pasta(const fs::path& origem, const fs::path& destino);

}  // namespace atualizador
