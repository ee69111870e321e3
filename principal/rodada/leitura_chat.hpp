// Reading a floor block out of a viewer's free chat text ("diamante pfv", "bloco de ouro kkk").
// The vocabulary itself (normal form, loose key, the tables) comes from the block vocabulary; this
// file only decides in which order, and on which words of the comment, it is consulted.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/semelhanca.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/comum/tabela_ordenada.hpp"

namespace principal::leitura_chat {

// The run's block dictionary (what chat may type -> block id, in insertion order, which decides
// ties of the search inside a comment; block id -> shown name).
using Dicionario = principal::Dicionario;
using MapaBlocos = TabelaOrdenada;

// The shown name of a block, or the id itself when the block has none.
std::string nome_exibido(const Dicionario& dic, std::string_view bid);

// The text rules of the block vocabulary, handed in so this reader never keeps its own copy.
struct Vocabulario {
  std::function<std::string(std::string_view)> norm;
  std::function<std::string(std::string_view)> loose_key;
};

// Typo-repair memory of one run; dropped whole when the dictionary is rebuilt.
struct CacheTipos {
  std::optional<nucleo::BuscaAproximada> fz_keys;
  std::unordered_map<std::string, std::optional<std::string>> fz_cache;
  // Keys of the mapping by length, longest first (for the search inside a comment).
  std::optional<std::vector<std::size_t>> por_tamanho;
};

inline constexpr std::size_t FZ_CACHE_MAX = 3000;
inline constexpr double FZ_CORTE = 0.88;

// The closest accepted form to an already normalised `key` (similarity at least 0.88), remembered.
std::optional<std::string> fuzzy_block(const MapaBlocos& mapping, CacheTipos& cache,
                                       std::string_view key);

// The block a comment names, or nothing. Writes at most one diary line (typo repair or start of
// the phrase) through `log_file`.
std::optional<std::string> resolver_bloco(const Dicionario& dic, const Vocabulario& voc,
                                          CacheTipos& cache, const nlohmann::ordered_json& cfg,
                                          std::string_view text, std::string_view nick,
                                          const std::function<void(std::string_view)>& log_file);

}  // namespace principal::leitura_chat
