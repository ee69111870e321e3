// Peers on this computer: TikFinity, Streamer.bot and the game's mod run beside the program.
// Whatever such a peer sends while its link waits out a pause is lost; so once one has been up in
// this run and goes down, the link tries again every PAUSA_PAR_LOCAL_S, quietly (one diary line per
// outage), and is back within a second of the peer's return. That lasts JANELA_PAR_LOCAL_S past the
// fall (a peer being restarted is back by then); a peer still gone, or one never seen up (one the
// streamer does not use), keeps the link's backoff: the program at rest does not knock on its port
// twice a second for good. Links to other addresses keep theirs.
#pragma once
#include <string_view>

namespace plataforma {

inline constexpr double PAUSA_PAR_LOCAL_S = 0.5;
inline constexpr double JANELA_PAR_LOCAL_S = 180.0;
// A link held once it stayed up this long (Streamer.bot's counted from its subscription's answer):
// one dropped as soon as it is made, or right after its first frame or answer, is no peer up.
inline constexpr double LIGACAO_FIRME_S = 5.0;
// A link up since `desde` (-1: it never came up) has held by `agora`.
constexpr bool ligacao_firme(double desde, double agora) { return desde >= 0 && agora - desde >= LIGACAO_FIRME_S; }

// The pace of one link's attempts, as above. Times are seconds of one monotonic clock.
class RitmoParLocal {
 public:
  // The link held (see LIGACAO_FIRME_S). A link that drops as soon as it is made never calls this.
  void subiu() { no_ar_ = true; }
  // After an attempt ended: whether the next one comes after PAUSA_PAR_LOCAL_S instead of the
  // link's own backoff. The first call after the link held marks its fall.
  bool rapido(bool deste_pc, double agora) {
    if (no_ar_) {
      no_ar_ = false;
      queda_ = agora;
      visto_ = true;
    }
    return deste_pc && visto_ && agora - queda_ <= JANELA_PAR_LOCAL_S;
  }

 private:
  bool no_ar_ = false, visto_ = false;
  double queda_ = 0.0;
};

// The host (a name, an IPv4 address, an IPv6 address with or without brackets) is this computer:
// localhost and the names under ".localhost", 127.0.0.0/8, ::1 and ::ffff:127.x.
bool host_deste_pc(std::string_view host);
// The same for the host of an address ("ws://127.0.0.1:21213/", "http://localhost:4567").
bool endereco_deste_pc(std::string_view url);

}  // namespace plataforma
