#include "principal/provisorio.hpp"

#include "nucleo/relogio.hpp"

namespace principal::provisorio {

double agora() { return nucleo::relogio().parede(); }
double monotonico() { return nucleo::relogio().monotonico(); }

}  // namespace principal::provisorio
