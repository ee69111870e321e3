// Where the rest of the main program meets the modules: the program's one registry (`MODS`) and
// what the panel, the panel state and the phone ask of it. Each answers as if there were no
// module when the registry did not load. A panel POST to a module's tab ("/api/modulos/<id>/...")
// runs the module's handler on the loop's thread through no_loop, and every outcome becomes a
// pair (ok, value).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace modulos {
class Registro;
struct EstadosGuardados;
}

namespace principal {

// A panel record for the modules: the event "evento_tiktok" or "evento_painel" with {"evento": a
// copy of the record}; nothing without a registry. A failure goes to the diary. Any thread; on a
// loop's thread, after the tasks its turn woke have taken their first steps.
void emitir_evento_painel(std::string_view evento, const nlohmann::ordered_json& registro);

// The program's registry (nullptr: no modules); set once at start, before any server runs.
modulos::Registro* MODS();
void definir_mods(std::shared_ptr<modulos::Registro> registro);
// Counts the calls of definir_mods: a registry made at the address of one that is gone is told
// apart from it.
std::uint64_t mods_geracao();

// GET "/api/modulos/<id>/<caminho>" (`consulta`: each parameter with the list of its values):
// the module's answer, or nothing (404). Any thread.
std::optional<nlohmann::ordered_json> registro_api(const std::string& id, const std::string& caminho,
                                                  const nlohmann::ordered_json& consulta);
// POST: painel_modulo_post over the registry. A panel request thread.
std::pair<bool, nlohmann::ordered_json> registro_post(const std::string& id, const std::string& caminho,
                                                     const nlohmann::ordered_json& corpo);
// {"frame-src": [...]} or {}; any thread.
nlohmann::ordered_json registro_csp_extra();
// The modules' page files of the program folder: (style sheets, scripts).
std::pair<std::vector<std::string>, std::vector<std::string>> modulos_arquivos_web();
// Words the phone may not send.
std::vector<std::string> registro_comandos_so_pc();
// The modules' part of the panel state: {"lista": [...], "dados": {...}}; on the loop. With
// `guardados`: the registry's estado_painel with them.
nlohmann::ordered_json modulos_estado_painel(const modulos::EstadosGuardados* guardados = nullptr);

// The registry's `api_post`: the answer of the enabled module with that id, or nothing when there
// is no such module, it is off, or it has no POST hook. Runs on the loop's thread.
using ApiPostModulos = std::function<std::optional<nlohmann::ordered_json>(
    const std::string& id_modulo, const std::string& caminho, const nlohmann::ordered_json& corpo)>;

// (true, the module's mapping) or (false, a message for the user). Never fails. `registro` empty:
// the modules are not loaded.
std::pair<bool, nlohmann::ordered_json> painel_modulo_post(const ApiPostModulos& registro,
                                                           const std::string& id_modulo,
                                                           const std::string& caminho,
                                                           nlohmann::ordered_json corpo,
                                                           double espera = 8.0);

}  // namespace principal
