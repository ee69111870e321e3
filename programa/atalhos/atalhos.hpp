// The rules of the global hotkeys: the one canonical text of a key combination and which ones are
// allowed, the system's key code of a key, the flags and code a combination is registered with, the
// cleaning of the list the panel sends and the console command a hotkey runs. No state, no system
// call; any thread.
//
//   programa::atalhos::normalizar("shift + ctrl + p");          // "Ctrl+Shift+P"
//   auto [flags, vk] = programa::atalhos::codigos("F13");       // 0x4000, 124
//   json lista = programa::atalhos::limpar_lista(corpo, nomes);  // at most 12 distinct entries
#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "nucleo/json.hpp"

namespace programa::atalhos {

using nucleo::json;

inline constexpr std::size_t MAX_ATALHOS = 12;
// The flag values the system's hotkey call takes (named apart from its own macros).
inline constexpr unsigned TECLA_ALT = 0x0001, TECLA_CTRL = 0x0002, TECLA_SHIFT = 0x0004, TECLA_WIN = 0x0008,
                          TECLA_NOREPEAT = 0x4000;

// The hotkey text of a value from the panel's JSON, or none when it is no allowed combination.
std::optional<std::string> normalizar(const json& texto);
// The virtual-key code of a key name in its canonical case, or none.
std::optional<int> _vk(std::string_view tecla);
// The flags (always with TECLA_NOREPEAT) and the key code of a hotkey text.
std::pair<unsigned, std::optional<int>> codigos(std::string_view tecla_norm);
// A new hotkey list from any value; names of "acao" entries must be in `nomes_acoes` when given.
json limpar_lista(const json& lista, const std::optional<std::set<std::string>>& nomes_acoes = std::nullopt);
// The console command of an entry ("pausar"/"retomar", "limpar", "acao <nome>"), or none.
std::optional<std::string> comando(const json& atalho, bool pausado);

}  // namespace programa::atalhos
