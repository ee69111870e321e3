#include "principal/comum/mcv.hpp"

namespace principal {

RegistroMCV& MCV() {
  static RegistroMCV r;
  return r;
}

}  // namespace principal
