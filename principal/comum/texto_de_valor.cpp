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

std::string texto_python(const nlohmann::ordered_json& v) {
  return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
}

std::string texto_python_da_chave(const nlohmann::ordered_json& cfg, const char* chave, const char* padrao) {
  if (!cfg.is_object() || !cfg.contains(chave)) return padrao;
  return nucleo::str_python(cfg[chave]);
}

}  // namespace principal
