// The streamer's side of LivePix: the panel record (never the secret), the stored voice-alert link
// and its overlay route, the save from the panel (which also forces a new login, lifts the login
// block and wakes the polling task), and the console word `livepix`.
//
//   JsonLP r = principal::livepix_snapshot(*cfg);
//   JsonLP resposta = principal::livepix_salvar(corpo);   // true, or {"ok": false, "erro": ...}
//   principal::cmd_livepix(state, {"teste", "2,50", "Ana"});
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "principal/livepix/estado_livepix.hpp"

namespace principal::livepix {

// `livepix_snapshot`: the panel's LivePix record for the configuration.
JsonLP livepix_snapshot(const JsonLP& cfg);

// `livepix_voz_link`: the stored voice-alert link when it is a link of LivePix's widget site,
// otherwise empty. Never fails.
std::string livepix_voz_link();

// Whether a text is a voice-alert link the panel may store.
bool lp_link_voz_ok(std::string_view link);

// `livepix_salvar`: on the loop; true, or {"ok": false, "erro": "link_voz_invalido"}. A failure of
// the vault or of the save reaches the caller.
JsonLP livepix_salvar(const JsonLP& corpo);

// `cmd_livepix`: the words after `livepix`, in the case they were typed; on the loop.
void cmd_livepix(State& state, const std::vector<std::string>& args);

}  // namespace principal::livepix
