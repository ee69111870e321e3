// Phone access: the second panel server, on every network interface, that a phone on the home
// network reaches after a one-time invitation; the `celular` console command that switches it and
// shows its links; and what the panel shows of it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/painel/painel.hpp"

namespace principal {

inline constexpr int CELULAR_PORTA_PADRAO = 47240;

struct DependenciasCelular {
  // The panel's producers: the live settings (nullptr while no run state is recorded) and their
  // change-and-save; the phone server serves with them.
  std::shared_ptr<const ProdutoresPainel> produtores;
  std::function<void(std::string_view)> log;        // a time-stamped line, copied to the panel and diary
  std::function<void(std::string_view)> imprimir;   // a printed console line
  // A console line that must not reach the panel's console list nor the diary (it carries a key).
  std::function<void(std::string_view)> imprimir_so_console;
  // This PC's home-network addresses.
  std::function<std::vector<std::string>()> ips;
  // Where the phone server listens: every interface, unless the program is told otherwise for a
  // test (QZV_CELULAR_ENDERECO); an address other than 0.0.0.0 is then the only link address too.
  std::string endereco = "0.0.0.0";
  // The Windows firewall rule for the phone ports.
  nucleo::Gancho<bool()> e_windows{"e_windows", "janela_win", false};
  nucleo::Gancho<std::pair<bool, std::string>(int de, int ate)> firewall_liberar{
      "firewall_liberar", "janela_win", std::pair<bool, std::string>{false, "so_windows"}};
  nucleo::Gancho<std::pair<bool, std::string>()> firewall_remover{"firewall_remover", "janela_win",
                                                                   std::pair<bool, std::string>{false, "so_windows"}};
};

// Installs what the phone access uses (the composition root, once; tests, per test).
void definir_celular(std::shared_ptr<DependenciasCelular> deps);

// Starts the phone server on the first free port of `painel_celular_porta` .. +9 (skipping the PC
// panel's), makes the first invitation, opens the firewall and keeps `painel_celular` on. True when
// it runs (already, or now). Refuses while the PC panel holds no run state.
bool celular_ligar();
// Stops it; the paired phones stay paired.
void celular_desligar();
// The console command `celular` with its words.
void cmd_celular(const std::vector<std::string>& args);
// "http://<address>:<port>/?k=<key>", one per address; empty while the phone server is off.
nlohmann::ordered_json cel_links_atuais();
// The panel snapshot's `celular` record.
nlohmann::ordered_json _cel_estado(const nlohmann::ordered_json& cfg);
// The firewall step for the ten ports from `porta`: "ok", "sem_admin", "falhou", or empty away
// from Windows.
std::string _cel_firewall(int porta);
// The running phone server (tests), or nullptr.
std::shared_ptr<ServidorPainel> servidor_celular();

}  // namespace principal
