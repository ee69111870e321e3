#include "principal/comum/texto_de_valor.hpp"

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"

namespace principal {

std::string texto_de_valor(const nlohmann::ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "None";
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_number_float()) return nucleo::repr_real(v.get<double>());
  return nucleo::dumps(v);
}

std::string texto_ou_vazio(const nlohmann::ordered_json& v) {
  if (v.is_null()) return "";
  return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
}

}  // namespace principal
