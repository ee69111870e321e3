// A settings or JSON value as text, as the program's stored files expect it: text as it is,
// null as "None", booleans as "True"/"False", integers in decimal and reals by their shortest form.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace principal {

std::string texto_de_valor(const nlohmann::ordered_json& v);
// Text as it is, null as "", anything else as Python's str() would show it.
std::string texto_ou_vazio(const nlohmann::ordered_json& v);
// Text as it is, anything else (null too) as Python's str() would show it.
std::string texto_python(const nlohmann::ordered_json& v);
// A settings key's value as Python's str() shows it; `padrao` when the key (or the object) is missing.
std::string texto_python_da_chave(const nlohmann::ordered_json& cfg, const char* chave, const char* padrao);

}  // namespace principal
