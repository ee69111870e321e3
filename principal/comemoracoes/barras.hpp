// Top notices on the game's boss bars. The program owns exactly two bars in the player's world,
// "tf:seguir" (follows) and "tf:presente" (gifts). A notice sets its bar up when needed, shows it,
// waits, and hides it; a hide that got lost is retried by the watcher every 3 s, so a bar never
// stays on screen. Everything here runs on the loop.
#pragma once
#include <optional>
#include <string>
#include <utility>

#include "principal/comemoracoes/decoracao.hpp"

namespace nucleo {
class Trava;
}

namespace principal {

// kind -> bar id, in this order (seguir first).
inline constexpr std::pair<const char*, const char*> BARRAS_ID[] = {{"seguir", "tf:seguir"},
                                                                    {"presente", "tf:presente"}};
std::string id_barra(const std::string& tipo);  // throws for an unknown kind
std::string cor_barra(const std::string& tipo);

// The lock that keeps the notices of one bar one after another (made at its first request).
nucleo::Trava& _barra_lock(const std::string& tipo);

// Creates or re-configures the bar (create, rename, then viewer, colour and fill together); true
// when all five were delivered, which marks it ready for this player and colour. Caller holds the
// kind's lock.
nucleo::awaitable<bool> _barra_montar(std::shared_ptr<const json> cfg, std::string tipo, std::string nome_json);
// Hides the bar; true when the hide was delivered. Takes no lock.
nucleo::awaitable<bool> _barra_esconder(std::shared_ptr<const json> cfg, std::string tipo);

// The notice's name component: the viewer's name in bold, then two blanks and the text in white.
std::string nome_do_aviso(const std::string& nome, const std::string& texto, const std::string& cor_nome);

// One notice on the bar of `tipo` (exactly "seguir" is the follow bar; anything else the gift bar)
// for max(1, segundos) seconds (none: `segundos_aviso_topo`, 4 when absent). `cor_barra` is
// accepted and unused: a bar always has its kind's colour.
nucleo::awaitable<void> mostrar_topo(std::shared_ptr<const json> cfg, std::string nome, std::string texto, std::string cor_barra,
                                     std::string cor_nome, std::string tipo = "presente",
                                     std::optional<double> segundos = std::nullopt);

// Hides a bar left on screen by a lost hide; never ends by itself.
nucleo::awaitable<void> vigia_barras(Palco palco);
// Once per run start: removes old "tf:" bars, sets both bars up hidden, warns about leftovers.
nucleo::awaitable<void> preparar_barras(Palco palco);

// What the program believes of a bar (tests and diagnostics).
bool barra_pronta(const std::string& tipo);
bool barra_visivel(const std::string& tipo);
// Forgets everything believed about the bars (tests only; no notice may be running).
void _barras_esquecer();

}  // namespace principal
