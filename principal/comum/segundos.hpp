// The program's clock readings in seconds, for the diary (the runtime's injectable clock).
#pragma once

namespace principal::segundos {

double agora();
double monotonico();

}  // namespace principal::segundos
