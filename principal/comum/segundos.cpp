#include "principal/comum/segundos.hpp"

#include "nucleo/relogio.hpp"

namespace principal::segundos {

double agora() { return nucleo::relogio().parede(); }
double monotonico() { return nucleo::relogio().monotonico(); }

}  // namespace principal::segundos
