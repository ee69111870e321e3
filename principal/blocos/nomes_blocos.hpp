// Block-name sources (the game's language files, the user's copies, the lists shipped beside the
// program, the built-in Portuguese reserve list) and the game version class of the lists in use.
#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "principal/comum/tabela_ordenada.hpp"

namespace principal {

using TabelaNomes = TabelaOrdenada;  // block id → display name, in file order

// ---- Tables -------------------------------------------------------------------------------------

struct LinguaArquivo {
  std::string_view idioma, codigo, lista_1_20_1;
};
inline constexpr std::array<LinguaArquivo, 3> _LANG_ARQ = {{
    {"pt", "pt_br", "blocos_pt_br_1.20.1.json"},
    {"en", "en_us", "blocos_en_us_1.20.1.json"},
    {"es", "es_es", "blocos_es_es_1.20.1.json"},
}};

struct Cor {
  std::string_view id, masculino, feminino;
};
inline constexpr std::array<Cor, 16> _COLORS = {{
    {"white", "branco", "branca"},
    {"orange", "laranja", "laranja"},
    {"magenta", "magenta", "magenta"},
    {"light_blue", "azul claro", "azul clara"},
    {"yellow", "amarelo", "amarela"},
    {"lime", "verde limao", "verde limao"},
    {"pink", "rosa", "rosa"},
    {"gray", "cinza", "cinza"},
    {"light_gray", "cinza claro", "cinza clara"},
    {"cyan", "ciano", "ciano"},
    {"purple", "roxo", "roxa"},
    {"blue", "azul", "azul"},
    {"brown", "marrom", "marrom"},
    {"green", "verde", "verde"},
    {"red", "vermelho", "vermelha"},
    {"black", "preto", "preta"},
}};

inline constexpr std::string_view VERSAO_1_20_1 = "1.20.1";
inline constexpr std::string_view VERSAO_26_3 = "26.3";

// ---- Program-wide records ------------------------------------------------------------------------

// The version class of the block lists in use ("1.20.1" from start). Written only by the game
// version switch; readable from any thread.
std::string mc_versao();
void definir_mc_versao(std::string classe);

// Where the shipped lists (program folder) and the user's language files (data folder) live:
// programa::pasta_programa() and programa::pasta_dados() unless set otherwise (tests).
struct PastasBlocos {
  std::filesystem::path programa;
  std::filesystem::path dados;
};
void definir_pastas_blocos(PastasBlocos p);
PastasBlocos pastas_blocos();

// Every console line of the block vocabulary goes through here (principal::log by default).
using SaidaLog = std::function<void(std::string_view)>;
SaidaLog trocar_saida_log_blocos(SaidaLog nova);  // returns the previous one
void log_blocos(std::string_view linha);

// ---- Operations ----------------------------------------------------------------------------------

// "26.3" when the text form of the reported version begins with "26.", else "1.20.1". A null
// (absent) value counts as the empty text.
std::string classe_versao(std::string_view versao);
std::string classe_versao_json(const nlohmann::ordered_json& versao);

// Always "pt", "en", "es" (the setting `idiomas_blocos` has no say here).
std::vector<std::string> idiomas_ativos(const nlohmann::ordered_json& cfg);

std::filesystem::path default_mc_dir();
// `pasta_minecraft` when set, else default_mc_dir().
std::filesystem::path pasta_minecraft(const nlohmann::ordered_json& cfg);

// The shipped list of `cod` for the class in use, or the 1.20.1 one when that file is missing.
std::filesystem::path arq_blocos(std::string_view cod);

// The members of a language file that are block names: id → name, in file order.
TabelaNomes parse_lang(const nlohmann::ordered_json& data);

// The game's own language file for `codigo`, found through the newest asset index that leads to
// an existing object file.
std::optional<std::filesystem::path> _lang_nos_assets(const std::filesystem::path& mc,
                                                      std::string_view codigo);
std::optional<std::filesystem::path> find_pt_br_file(const nlohmann::ordered_json& cfg);
// The language file of a game code ("pt_br", "es_es"...) the names are read from: for "pt_br"
// find_pt_br_file, for the others the data folder's copy, else the game's assets. The item
// catalogue reads its Portuguese and Spanish names from the same files.
std::optional<std::filesystem::path> arquivo_lingua(const nlohmann::ordered_json& cfg, std::string_view codigo);

// The built-in reserve list of Portuguese names (142 entries).
TabelaNomes fallback_names();

using NomesEOrigem = std::pair<TabelaNomes, std::string>;  // names, source description
NomesEOrigem load_block_names(const nlohmann::ordered_json& cfg);
NomesEOrigem carregar_nomes(const nlohmann::ordered_json& cfg, std::string_view idioma);

// The path as UTF-8 text, for messages.
std::string texto_caminho(const std::filesystem::path& p);

}  // namespace principal
