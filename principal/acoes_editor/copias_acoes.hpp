// Every change of an actions file: a dated copy in `backups_acoes` first, then the whole file
// replaced in one step; and the panel's one-step undo of the editor's last change of each list.
#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace principal {

// `ACOES_LOCK`: held by every change of an actions file from its read to the end of its write.
// Not re-entrant.
std::mutex& ACOES_LOCK();

// How many dated copies of each list `backups_acoes` keeps.
inline constexpr std::size_t COPIAS_POR_LISTA = 30;

// `_ACOES_DESFAZER`: the copy taken right before the editor's last change of a list ("copia":
// Java, "copia_bedrock": Bedrock), or none. Read and written under ACOES_LOCK.
std::optional<std::filesystem::path>& _acoes_desfazer_registro(const std::string& chave);

// `_acoes_backup`: copies the current list (content and modification time) to
// backups_acoes/<base>-YYYYmmdd-HHMMSS-mmm.txt and keeps the newest 30 copies of that base.
// None when the list does not exist. Caller holds ACOES_LOCK.
// With a `guardar` prefix the copy is named <guardar><base>-YYYYmmdd-HHMMSS-mmm.txt instead and
// stays out of the rotation: a copy that holds what a change dropped for good is never deleted.
std::optional<std::filesystem::path> _acoes_backup(std::string_view guardar = {});

// `_acoes_gravar`: the lines joined with `quebra` (one final line ending), the byte-order mark
// when `bom`, written whole over the current list. Caller holds ACOES_LOCK.
void _acoes_gravar(const std::vector<std::string>& linhas, const std::string& quebra, bool bom);

// `_acoes_chave_desfazer`: "copia_bedrock" for the Bedrock list, else "copia".
std::string _acoes_chave_desfazer();

// `acoes_desfazer`: puts back the copy taken before the editor's last change of the current list.
// Takes ACOES_LOCK; raises "não há mudança para desfazer" when there is none.
bool acoes_desfazer();

// Forgets every undo record (tests start from a fresh program).
void _acoes_desfazer_zerar();

}  // namespace principal
