// Command-line dispatch: the last step of every start, which hands the process to exactly one road.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

// A Ctrl+C that reached the guard of the normal run.
struct Interrompido {};

// The roads whose work lives in other parts of the program. Each starts as a function that says
// that part is not available in this version; the part replaces it when it exists.
struct Estradas {
  // Window processes: the exit status; a failure other than an exit request ends with 5.
  std::function<int(const std::vector<std::string>& args)> janela_painel;
  std::function<int(const std::vector<std::string>& args)> janela_vidro;
  std::function<int()> autoteste;
  std::function<std::pair<bool, std::string>(const nlohmann::ordered_json& cfg)> instalar_mod_corrigido;
  std::function<void(std::string_view pid)> esperar_pid;
  std::function<bool()> pedir_administrador;
  std::function<bool()> ir_para_segundo_plano;
  // Runs `main` on a new event loop until it returns (0); throws Interrompido on Ctrl+C.
  std::function<int()> rodar_main;
};
Estradas& ESTRADAS();

// The roads of parts not built yet.
int janela_indisponivel(const std::vector<std::string>& args);
int autoteste_indisponivel();
std::pair<bool, std::string> instalador_indisponivel(const nlohmann::ordered_json& cfg);

// `config.json` as it lies on disk: a leading byte-order mark skipped; an empty table when it is
// missing, unreadable, not JSON or not an object.
nlohmann::ordered_json ler_config_cru(const std::filesystem::path& caminho);

// Runs the road the command line asks for and returns the process's exit status.
int despachar(const std::vector<std::string>& args);

}  // namespace principal
