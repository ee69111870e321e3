// The block vocabulary shown to people: the panel's block search and `blocos_aceitos.txt`.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "principal/blocos/dicionario_blocos.hpp"

namespace principal {

// Blocks whose names (any language) or id match the typed text, best first, at most `limite`:
// records id, nome, dims, padrao, fixo, custom. An empty query lists the overridden blocks.
// Reads only its arguments, so a panel thread can call it with a snapshot of the dictionary.
nlohmann::ordered_json blocos_buscar(const nlohmann::ordered_json& cfg, const TabelaNomes& names,
                                     const NomesPorIdioma& idiomas, std::string_view q,
                                     std::size_t limite = 40);

// `blocos_aceitos.txt` in the data folder.
std::filesystem::path caminho_blocos_aceitos();

// Writes the list of blocks the chat may ask for (allowed in at least one dimension), sorted by
// normalised display name, in place. A failure to open or write reaches the caller.
void write_accepted_list(const nlohmann::ordered_json& cfg, const TabelaOrdenada& mapping,
                         const TabelaNomes& names);

}  // namespace principal
