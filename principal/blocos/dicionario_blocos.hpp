// The block dictionary: everything a viewer may type for a block (names in three languages, names
// without "bloco de", ids, aliases, plurals, the streamer's own aliases) → the game's block id.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "principal/blocos/nomes_blocos.hpp"
#include "principal/comum/tabela_ordenada.hpp"

namespace principal {

// ---- Vocabulary tables ---------------------------------------------------------------------------

enum class ClasseApelido { pt, en, neutro };  // which active language an alias needs

struct Apelido {
  std::string_view chave, id;
  ClasseApelido classe;
};

// Built-in aliases: the fixed entries followed by the generated wither-skull keys (455 keys).
const std::vector<Apelido>& BASE_ALIASES();
// The aliases that apply only while Spanish is active (47 keys).
const std::vector<Apelido>& ALIASES_ES();

// Words the chat intake strips from the front and from the end of a request.
inline constexpr std::array<std::string_view, 32> FILLER_INICIO = {
    "a",     "o",     "um",    "uma",  "da",    "de",   "do",      "em",
    "me",    "pra",   "para",  "bloco", "blocos", "pouco", "pouquinho", "quero",
    "queria", "vamos", "pede",  "faz",  "vira",  "muda", "manda",   "mande",
    "joga",  "jogue", "coloca", "coloque", "ponha", "poe", "bota",   "bote"};
inline constexpr std::array<std::string_view, 9> FILLER_FIM = {
    "pf", "pfv", "pls", "plis", "por", "favor", "porfavor", "ne", "ai"};

// Blocks that the floor fill's default filter does not replace (251 ids).
const std::unordered_set<std::string>& NAO_COBERTOS();

// ---- The dictionary ------------------------------------------------------------------------------

struct Dicionario {
  TabelaOrdenada mapping;  // normalised key → block id
  TabelaNomes names;       // block id → display name in the main language
  std::string origem;      // where each active language's names came from
};

// Per-language name tables as the sources gave them: "pt", "en", "es" → (id → name).
using NomesPorIdioma = std::map<std::string, TabelaNomes, std::less<>>;

// The program-wide per-language tables of the last build (the panel search and the module bridge
// read them from other threads; a build swaps in a new snapshot whole).
std::shared_ptr<const NomesPorIdioma> nomes_idiomas();
void definir_nomes_idiomas(std::shared_ptr<const NomesPorIdioma> n);

// Steps of the build after loading: the dictionary of `ativos` (first = main language) over the
// given per-language names. `origem` is left empty.
Dicionario montar_dicionario(const nlohmann::ordered_json& cfg,
                             const std::vector<std::string>& ativos, const NomesPorIdioma& nomes);

// Builds the dictionary from the name sources, the alias tables and the setting `apelidos`.
// Replaces the per-language tables and warns about each active language without names.
Dicionario build_dictionary(const nlohmann::ordered_json& cfg);

namespace vocabulario {

// The run's typo repair: a normalised key → block id, or nothing.
using ReparoDigitacao = std::function<std::optional<std::string>(const std::string&)>;

// One typed name or id (the console command `bloco`) → block id, or nothing. Filler words are
// not stripped here.
std::optional<std::string> resolver_bloco(const TabelaOrdenada& mapping, const TabelaNomes& names,
                                          std::string_view texto,
                                          const ReparoDigitacao& fuzzy_block);

}  // namespace vocabulario

}  // namespace principal
