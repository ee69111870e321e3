// After a chunk fill of an action: asks the game whether the middle of the chunk became the fill's
// block, and says so on the console (and in the diary for a refusal).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/tarefas.hpp"
#include "principal/jogo/marcador.hpp"

namespace principal {

// The query of a qualifying line ("!chunk fill ~x y ~z x y z block", eight words), or none.
std::optional<std::string> consulta_fill(const json& cfg, const std::string& line, const std::string& sel);

// `enviar` sends one command once (no retry). Never raises for a reply it does not understand.
nucleo::awaitable<void> _conferir_fill(json cfg, std::string nome, std::string line, std::string sel,
                                       EnviarComandoTarefa enviar);

// Forgets the warnings of unanswered checks (tests).
void _aviso_conf_limpar();

}  // namespace principal
