// The game-watch record `MCV`: what the program knows of the running game. Read and written on
// the loop thread only.
#pragma once
#include <optional>

namespace principal {

struct RegistroMCV {
  long long morte_n = 0;        // the streamer's deaths counted
  double morte_t = 0.0;         // time of the latest counted death
  double morte_mod_t = 0.0;     // time of the latest death counted from a game notice
  long long entrou_n = 0;       // world entries seen
  bool ja_respondeu = false;    // the game has answered at least once
  std::optional<double> fora_desde;  // since when the game does not answer; none while it does
};

RegistroMCV& MCV();

}  // namespace principal
