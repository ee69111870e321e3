// Rebuilding the block dictionary while the program runs: after the console command `idiomas`
// and when the game turns out to use the other version numbering.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

#include "principal/blocos/dicionario_blocos.hpp"

namespace principal {

// Puts a new dictionary into the run's state: replaces `mapping` and `names` whole and drops the
// typo-repair caches, so the next repair lists its keys from the new dictionary.
using InstalarDicionario = std::function<void(std::shared_ptr<const Dicionario>)>;
// Writes the version class into the Commands mode's own record.
using VersaoComandos = std::function<void(const std::string&)>;
// The Commands mode's record of the version class (a hook of the Commands mode).
inline nucleo::Gancho<void(const std::string& classe)> versao_comandos{"versao_comandos", "comandos_vocabulario"};

// Builds the dictionary from `cfg`, installs it, rewrites `blocos_aceitos.txt` (a failure there is
// ignored) and logs the count of keys. A build failure reaches the caller; nothing is installed.
void recarregar_dicionario(const nlohmann::ordered_json& cfg, const InstalarDicionario& instalar);

// Records the class of the version the game reported (null = absent) and rebuilds the dictionary
// when it changed; true when the class changed. A rebuild failure goes to the diary.
bool definir_versao_mc(const nlohmann::ordered_json& cfg, const nlohmann::ordered_json& versao,
                       const InstalarDicionario& instalar, const VersaoComandos& versao_comandos);

}  // namespace principal
