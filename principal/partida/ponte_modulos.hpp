// A panel POST to a module's tab ("/api/modulos/<id>/<caminho>"): the module's handler runs on
// the loop's thread through no_loop, and every outcome becomes a pair (ok, value).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace principal {

// The registry's `api_post`: the answer of the enabled module with that id, or nothing when there
// is no such module, it is off, or it has no POST hook. Runs on the loop's thread.
using ApiPostModulos = std::function<std::optional<nlohmann::ordered_json>(
    const std::string& id_modulo, const std::string& caminho, const nlohmann::ordered_json& corpo)>;

// (true, the module's mapping) or (false, a message for the user). Never fails. `registro` empty:
// the modules are not loaded.
std::pair<bool, nlohmann::ordered_json> painel_modulo_post(const ApiPostModulos& registro,
                                                           const std::string& id_modulo,
                                                           const std::string& caminho,
                                                           const nlohmann::ordered_json& corpo,
                                                           double espera = 8.0);

}  // namespace principal
