// Command-line dispatch: the last step of every start, which hands the process to exactly one road.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

// A Ctrl+C that reached the guard of the normal run.
struct Interrompido {};

// The roads of parts not built yet: what their hooks answer while unplugged.
int janela_indisponivel(const std::vector<std::string>& args);
int autoteste_indisponivel();
std::pair<bool, std::string> instalador_indisponivel(const nlohmann::ordered_json& cfg);

// The roads whose work lives in other parts of the program: hooks that the composition root plugs
// (`main`), each named after its part. While a part is missing its road says so.
struct Estradas {
  // Window processes: the exit status; a failure other than an exit request ends with 5.
  nucleo::Gancho<int(const std::vector<std::string>& args)> janela_painel{"janela_painel", "janelas_proprias", janela_indisponivel};
  nucleo::Gancho<int(const std::vector<std::string>& args)> janela_vidro{"janela_vidro", "janelas_proprias", janela_indisponivel};
  nucleo::Gancho<int()> autoteste{"autoteste", "processo", autoteste_indisponivel};
  nucleo::Gancho<std::pair<bool, std::string>(const nlohmann::ordered_json& cfg)> instalar_mod_corrigido{
      "instalar_mod_corrigido", "diagnostico", instalador_indisponivel};
  // The wait for the copy that handed over (empty: the system's own).
  std::function<void(std::string_view pid)> esperar_pid;
  nucleo::Gancho<bool()> pedir_administrador{"pedir_administrador", "processo", false};
  nucleo::Gancho<bool()> ir_para_segundo_plano{"ir_para_segundo_plano", "processo", false};
  // Runs `main` on a new event loop until it returns (0); throws Interrompido on Ctrl+C.
  nucleo::Gancho<int()> rodar_main{"rodar_main", "processo", 0};
};
Estradas& ESTRADAS();

// `config.json` as it lies on disk: a leading byte-order mark skipped; an empty table when it is
// missing, unreadable, not JSON or not an object.
nlohmann::ordered_json ler_config_cru(const std::filesystem::path& caminho);

// Runs the road the command line asks for and returns the process's exit status.
int despachar(const std::vector<std::string>& args);

}  // namespace principal
