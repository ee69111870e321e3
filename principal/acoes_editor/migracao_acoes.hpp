// The start-up steps on the actions file: a new file's text, the LivePix action made sure of,
// and the one-time merge of the per-mode actions of earlier versions into one list.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

// `ACOES_MODELO`: the commented template at the head of a new actions file.
extern const std::string ACOES_MODELO;
// The name prefix of the copy taken before the modes' actions were joined into one list; that copy
// is kept out of the rotation of backups_acoes.
inline constexpr std::string_view PREFIXO_ANTES_DE_JUNTAR = "antes_de_juntar_modos-";

// `LP_ACAO_TEXTO`: the ready-made LivePix action with its banner.
extern const std::vector<std::string> LP_ACAO_TEXTO;

// `acoes_modelo_novo`: the template followed by the ready-made actions (none while the desk tools
// are not in). Never fails.
std::string acoes_modelo_novo();

// Start-up step: creates the Java actions file from the template when it is missing (a failure to
// write is ignored). True when it was missing: the file then needs no merge.
bool criar_acoes_se_faltar();

// `garantir_acao_livepix`: appends the LivePix action to the list in use when no header's first
// name is "LivePix" (normalised). True when it appended; false otherwise, also on failure (which
// goes to the diary). Takes ACOES_LOCK.
bool garantir_acao_livepix();

// `acoes_unificar_modos`: where one gift has a version per chat mode, the best mode's version
// stays (Comandos, none, Chunks, Drops, Mobs) and every mode line goes. (lines, changes). Pure.
std::pair<std::vector<std::string>, std::size_t> acoes_unificar_modos(const std::vector<std::string>& linhas);

// `acoes_migrar_todos_modos`: the merge, once per configuration, on the Java list and the
// Bedrock list when it exists; sets and saves both flags. False when already done or on failure.
bool acoes_migrar_todos_modos(nlohmann::ordered_json& cfg);

}  // namespace principal
