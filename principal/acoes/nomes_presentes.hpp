// Gift names in Portuguese: the built-in tables, the user's table `presentes_pt` and the two
// display lookups (quiet for screens and lists; the announcement's, which reports unknown names).
#pragma once
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

// Normalised name -> Portuguese name.
using Traducao = std::unordered_map<std::string, std::string>;

// The built-in table as written in the program, in order.
const std::vector<std::pair<std::string, std::string>>& gifts_pt_escritos();
// The same, keys normalised: used for display and for matching gifts with actions.
const Traducao& GIFTS_PT();
// Names used only for display, never for matching.
const Traducao& GIFTS_SO_NA_TELA();

// `presentes_pt` of the settings, rebuilt at each call: keys normalised, values as text. A missing
// setting, or one that is not a table, counts as empty.
Traducao tabela_do_usuario(const nlohmann::ordered_json& cfg);

// The first non-empty value that the tables give for the normalised name `n`, or "".
std::string primeiro_nao_vazio(std::initializer_list<const Traducao*> tabelas, const std::string& n);

// The Portuguese display name, or "" when none is known. No side effect.
std::string gift_pt_quiet(const nlohmann::ordered_json& cfg, const Traducao& trad,
                          std::string_view gift);

// Where `gift_name_pt` looks and reports.
struct OndeReportar {
  std::filesystem::path arquivo_acoes;  // its keys count as known names
  std::filesystem::path pasta_dados;    // holds presentes_sem_traducao.txt
  std::set<std::string>& gift_unknown;  // the run's names already reported
};

// The name for the in-game announcement: a Portuguese name, the received name when it is a known
// one, or "um presente" (reporting an unknown name once per run, to the console and to
// presentes_sem_traducao.txt).
std::string gift_name_pt(const nlohmann::ordered_json& cfg, const Traducao& trad,
                         std::string_view gift, const OndeReportar& onde);

}  // namespace principal
