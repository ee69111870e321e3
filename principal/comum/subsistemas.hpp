// The subsystems this build holds. A subsystem adds its number here once the running program
// reaches it; from then on the self-test fails while any hook it must plug is unplugged, and the
// diary marks such a hook as a problem when it is first called.
#pragma once
#include <algorithm>
#include <vector>

#include "nucleo/gancho.hpp"

namespace principal {

inline const std::vector<int> SUBSISTEMAS_PRONTOS = {
    nucleo::SUBSISTEMA_NUCLEO,  // the runtime's and the library pieces' hooks
    1,                          // start-up, configuration and diary
    2,                          // data folders, default settings, backup, black box and vault
    3,                          // main loop and process lifetime
    4,                          // game command channel and command builders
    5,                          // block vocabulary
    6,                          // run state and chat intake
    7,                          // TikFinity link and live-event dispatch
    8,                          // block requests and workers
    9,                          // gift catalog and actions file
    10,                         // action engine
    11,                         // on-screen celebrations
    12,                         // console commands
    13,                         // panel HTTP server
    14,                         // live data and panel state
    17,                         // chat and platform-event sources
    18,                         // unified chat (the module "chat")
    19,                         // Streamer.bot link
    20,                         // Streamer.bot messages and platform events
    21,                         // Commands mode: vocabulary
    22,                         // Commands mode: interpreter and command builder
    23,                         // Commands mode module and block list
    25,                         // random-drops logic
    26,                         // Drops and Mobs mode modules
    27,                         // world helpers
    28,                         // world tools
    29,                         // actions editor and migrations
};

inline bool subsistema_pronto(int n) {
  return std::find(SUBSISTEMAS_PRONTOS.begin(), SUBSISTEMAS_PRONTOS.end(), n) != SUBSISTEMAS_PRONTOS.end();
}

}  // namespace principal
