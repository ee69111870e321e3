// What the actions editor takes from subsystems that plug in later.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "nucleo/gancho.hpp"

namespace principal {

// One step of the Java-to-Bedrock translator, as the first Bedrock list reads it.
struct PassoBedrock {
  std::string tipo;  // "cmd", "addon", "ignorar", "nao", "especial"
  std::string linha;
  std::optional<std::string> id;
  std::string motivo;
  std::optional<std::string> especial;
};

// The Java-to-Bedrock translator's `traduzir` of one Java command line for the player `nick`.
// Unplugged: no step, and every line goes to the Bedrock list unchanged.
inline nucleo::Gancho<std::vector<PassoBedrock>(const std::string& linha, const std::string& nick)> traduzir{
    "traduzir", "bedrock_tradutor", std::vector<PassoBedrock>{}};

// 35: `ACOES_PADRAO`, the actions that come ready with the program (beginning with a line
// break). Unplugged: the empty text, and a new actions file holds only the template.
inline nucleo::Gancho<std::string()> acoes_padrao{"ACOES_PADRAO", "ferramentas", std::string()};

}  // namespace principal
