// The program's own parts plugged into the normal run and the self-test.
#pragma once

#include "principal/sequencia_partida.hpp"

namespace principal {

// The steps of the normal run as this build has them.
PassosPartida passos_do_programa();

// Runs the normal run on a new loop on this thread (the loop is recorded for other threads as it
// starts); Ctrl+C cancels it and ends in Interrompido.
int rodar_partida_no_laco();

// The start-up's block dictionary: built, the accepted-names list written (a failure there is
// ignored); (number of ways of writing, origin text).
std::pair<std::size_t, std::string> dicionario_da_partida(const json& cfg);

// `--autoteste` with a throw-away data folder of its own.
int autoteste_do_programa();

}  // namespace principal
