// Peers on this computer: TikFinity, Streamer.bot and the game's mod run beside the program.
// Whatever such a peer sends while its link waits out a pause is lost; so once one has been up in
// this run and goes down, the link tries again every
// PAUSA_PAR_LOCAL_S, quietly (one diary line per outage), and is back within a second of the peer's
// return. A peer never seen up (one the streamer does not use) keeps the link's backoff: the
// program at rest does not knock on its port twice a second. Links to other addresses keep theirs.
#pragma once
#include <string_view>

namespace plataforma {

inline constexpr double PAUSA_PAR_LOCAL_S = 0.5;

// The pace of one link's attempts, as above.
class RitmoParLocal {
 public:
  void subiu() { visto_ = true; }
  // Whether the next attempt comes after PAUSA_PAR_LOCAL_S instead of the link's own backoff.
  bool rapido(bool deste_pc) const { return deste_pc && visto_; }

 private:
  bool visto_ = false;
};

// The host (a name, an IPv4 address, an IPv6 address with or without brackets) is this computer:
// localhost and the names under ".localhost", 127.0.0.0/8, ::1 and ::ffff:127.x.
bool host_deste_pc(std::string_view host);
// The same for the host of an address ("ws://127.0.0.1:21213/", "http://localhost:4567").
bool endereco_deste_pc(std::string_view url);

}  // namespace plataforma
