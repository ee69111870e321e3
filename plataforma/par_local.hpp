// Peers on this computer: TikFinity, Streamer.bot and the game's mod run beside the program. A
// connection attempt to one of them costs nothing, and whatever such a peer sends while its link
// waits out a pause is lost; so while one is down its link tries again every PAUSA_PAR_LOCAL_S,
// quietly (one diary line per outage), and is back within a second of the peer's return. Links to
// other addresses keep their backoff.
#pragma once
#include <string_view>

namespace plataforma {

inline constexpr double PAUSA_PAR_LOCAL_S = 0.5;

// The host (a name, an IPv4 address, an IPv6 address with or without brackets) is this computer:
// localhost and the names under ".localhost", 127.0.0.0/8, ::1 and ::ffff:127.x.
bool host_deste_pc(std::string_view host);
// The same for the host of an address ("ws://127.0.0.1:21213/", "http://localhost:4567").
bool endereco_deste_pc(std::string_view url);

}  // namespace plataforma
