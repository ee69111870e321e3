// The process's environment variables.
#pragma once
#include <optional>
#include <map>
#include <string>

namespace plataforma {

void definir_variavel(const std::string& nome, const std::string& valor);
void remover_variavel(const std::string& nome);

// The value of a variable as UTF-8 text; nothing when it is not set.
std::optional<std::string> ler_variavel(const std::string& nome);
// The whole environment of this process, by name.
std::map<std::string, std::string> ambiente_do_processo();

}  // namespace plataforma
