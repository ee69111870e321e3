// Fireworks above the player, and the celebration of a share of the live (one share at a time,
// at most 20 waiting, 0.2 s between two shares' rockets).
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "principal/comemoracoes/decoracao.hpp"

namespace principal {

// The game's firework dye colours (RGB integers) without white, greys, black and brown.
inline constexpr std::array<int, 11> CORES_FOGUETE = {11743532, 15435844, 14602026, 4312372,
                                                     3887386,  2651799,  6719955,  2437522,
                                                     8073150,  12801229, 14188952};
// Ball, large ball, star, burst; never the creeper face (3).
inline constexpr std::array<int, 4> FORMAS_FOGUETE = {0, 1, 2, 4};
// Shares waiting or launching beyond which a new one gets no rockets.
inline constexpr int MAX_COMPARTILHAMENTOS = 20;

struct Foguete {
  double x = 0, z = 0;  // sideways speed, blocks per tick, 3 decimals
  int forma = 0;
  int cor = 0;
  int esmaecer = 0;
};

// The random source of the rockets (tests seed it to get a fixed sequence).
void semear_foguetes(std::uint64_t semente);
Foguete sortear_foguete(std::mt19937_64& gerador);
// The rocket's entity data.
std::string dados_foguete(const Foguete& f);
// The summoning point's height above the player: 6..40, 8 when not a whole number.
int altura_foguetes(const json& cfg);

// `n` rockets one after another above `jogador`, each sent once, `foguetes_intervalo_ms` apart.
nucleo::awaitable<void> lancar_foguetes(std::shared_ptr<const json> cfg, long long n);

// One share's rockets, after the shares ahead of it. The settings are read when its turn comes.
nucleo::awaitable<void> comemorar_compartilhamento(Palco palco, long long n);
// Shares that entered and have not ended (the launching one included).
int compartilhamentos_na_fila();

}  // namespace principal
