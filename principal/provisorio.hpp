// The program's clock readings in seconds, for the diary (the runtime's injectable clock).
#pragma once

namespace principal::provisorio {

double agora();
double monotonico();

}  // namespace principal::provisorio
