// The action wizard: a sentence the streamer types in the actions editor ("5 zumbis, 64 diamantes e
// chuva") becomes ready steps of command lines for the actions file. It reads requests as the
// Commands mode does, with every command, effect and mob (but the three always forbidden) on and
// the chat's limits raised, plus two rules of its own: lit TNT and a chat message. Only ids, whole
// numbers and the JSON-escaped message reach a line. Offline, no state; any thread.
//
//   json r = programa::assistente_acoes::montar("mensagem: Boa sorte!, 3 bombas");
//   // {"passos": [{nome, linhas}...], "nao_entendi": [...], "linhas": [...]}
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.hpp"
#include "programa/modos/comandos/comandos_logica.hpp"

namespace programa::assistente_acoes {

using nucleo::json;

inline constexpr std::int64_t MAX_TNT = 100000;  // in the whole sentence
inline constexpr std::size_t MAX_PARTES = 30;
inline constexpr std::size_t MAX_MENSAGEM = 200;
inline constexpr std::size_t MAX_TEXTO_ROTA = 2000;

// The Commands mode's state with everything on and the wizard's limits.
comandos_logica::Estado _estado();
std::vector<std::string> _tnt(std::int64_t qtd, int altura = 12, int pavio_ticks = 80);
std::string _mensagem(std::string_view txt);
std::vector<std::string> _trocar(std::vector<std::string> linhas);
// The sentence split at its separators, empty parts dropped, at most MAX_PARTES.
std::vector<std::string> _partes(std::string_view texto);

// Missing catalogues and random source are the shared ones.
json montar(std::string_view texto, bool avisar = true, const comandos_logica::Catalogo* cat_itens = nullptr,
            const comandos_logica::CatalogoMobs* cat_mobs = nullptr, comandos_logica::FonteAleatoria* rng = nullptr);

}  // namespace programa::assistente_acoes
