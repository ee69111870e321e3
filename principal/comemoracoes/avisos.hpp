// The notices of a follow and a gift (top bar or title), the follow thank-you, and the on-screen
// announcement of a viewer's choice in a game mode.
#pragma once
#include <cstddef>
#include <string>

#include "principal/comemoracoes/decoracao.hpp"

namespace principal {

// Title when `aviso_seguir_presente` is "titulo" (any case), otherwise the top bar.
nucleo::awaitable<void> mostrar_aviso(std::shared_ptr<const json> cfg, std::string tit, std::string sub, std::string nome,
                                      std::string texto, std::string cor_barra, std::string cor_nome,
                                      std::string tipo, double segundos);

// How long a top notice stays while `esperando` notices wait behind it: the configured
// `segundos_aviso_topo` (4), half of it (at least 1.5 s) from 3 waiting, 1 s from 8.
double segundos_do_aviso(const json& cfg, std::size_t esperando);

// Thank-you for a new follower: notice, chat line, sound and fireworks at once.
nucleo::awaitable<void> announce_follow(Palco palco, std::string nick);

// A viewer's choice in a game mode announced like a block request, with `nome` as the block.
nucleo::awaitable<void> drops_anunciar(Palco palco, std::string nick, std::string nome);

}  // namespace principal
