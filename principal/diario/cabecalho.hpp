// The diary's header lines at every start of the normal run: where the program runs, the diary's
// files, the whole configuration on one line (secrets hidden), and the verdict on the previous run.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

// The language runtime the program was built with, named without a product.
std::string runtime_do_programa();

// The configuration as the header shows it: keys and access codes "(oculto)" (empty when unset),
// and a list or table longer than 80 characters in its literal form as "<list com N itens>".
nlohmann::ordered_json config_curta(const nlohmann::ordered_json& cfg);

// The previous run's last six lines that are not summary lines, each "   " + its first 200
// characters, one per line.
std::string cauda_anterior(const std::string& cauda);

// Whether the computer started after the previous run ended (`fim` 0: unknown, so not restarted).
bool computador_reiniciado(double fim, double agora, double ligado_ha);

// The error-report queue's report on a previous run that did not end normally, with the black
// box's last minutes of that run as text.
inline nucleo::Gancho<void(const std::string& caixa_preta)> registrar_queda_anterior{"registrar_queda_anterior",
                                                                                     "relatos"};
// The black box's records of the previous run's last 600 s, as readable lines ("" when none).
inline nucleo::Gancho<std::string()> caixa_da_vez_anterior{"caixa_da_vez_anterior", "dados", std::string()};

// Writes the "CABECALHO" lines and, when an earlier diary was moved away at this start, the
// "ANTERIOR" verdict.
void registro_cabecalho(const nlohmann::ordered_json& cfg);

}  // namespace principal
