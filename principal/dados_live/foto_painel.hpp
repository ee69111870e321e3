// The panel's snapshot: one JSON document of the whole program at one instant, built on the loop
// (`painel_montar`), written as bytes once per build (`painel_foto_bytes`) and handed out by the
// panel server as they are. The 35 keys come in a fixed order the pages rely on.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace modulos {
struct EstadosGuardados;
}

namespace principal {

class State;

// What the snapshot takes from parts above this folder or not in this build. An empty member
// gives the start value the panel expects of that part (said beside each).
struct FontesFoto {
  // The actions file in force (empty: no actions listed).
  std::function<std::filesystem::path()> arquivo_acoes;
  // The tray tooltip from the live's (on, seconds).
  std::function<void(bool ao_vivo, double segundos)> bandeja_atualizar;
  // The modules tab {lista, dados} (empty: no modules). The loop's build passes the versions of
  // the states it keeps as text (a module still at its version comes as a discarded value);
  // painel_montar passes nothing.
  std::function<nlohmann::ordered_json(const modulos::EstadosGuardados*)> modulos;
  // The hotkey registrar's `estado` (empty: {}).
  std::function<nlohmann::ordered_json()> atalhos_estado;
  // Window and floating chat, phone access, CPU and memory, LivePix (each empty: {}).
  std::function<nlohmann::ordered_json(const nlohmann::ordered_json& cfg)> janela, celular, livepix;
  std::function<nlohmann::ordered_json()> sistema;
  // The search for the companion programs (empty: pronto, not searching, "indisponivel").
  std::function<nlohmann::ordered_json()> programas_pc;
  // The stronghold search {estado, msg, buscando} (empty: waiting for the world).
  std::function<nlohmann::ordered_json()> stronghold;
  // The new-world card of the configuration (empty: {}), the new-world state {ultimo, quando, msg,
  // ok, aguardando} (empty: nothing created) and its "opened" mark while the game answers.
  std::function<nlohmann::ordered_json(const nlohmann::ordered_json& cfg)> mundo_info;
  std::function<nlohmann::ordered_json()> mundo_estado;
  std::function<void()> mundo_aberto;
  // Whether the demo live runs (empty: no demo).
  std::function<bool()> demo_ativo;
  // Where error reports go: {central: a maker's service takes them, arquivo: the file on this PC
  // that keeps them meanwhile} (empty: no service, nothing kept).
  std::function<nlohmann::ordered_json()> relatos;
};

// `painel_montar`: the snapshot map. Loop thread only. Also does what painel_manter does. Raises on
// a broken setting or part (the caller keeps the previous bytes).
nlohmann::ordered_json painel_montar(State& state, const FontesFoto& fontes);

// What every build does besides reading, for the times nobody asks for a snapshot: the live check
// (which ends a silent live), the tray tooltip and the new world's "opened" mark while the game
// answers. Loop thread only.
void painel_manter(State& state, const FontesFoto& fontes);

// The snapshot as the panel reads it: one line, ", " and ": ", raw UTF-8 (bad text as U+FFFD).
std::string painel_foto_bytes(const nlohmann::ordered_json& foto);
// painel_foto_bytes(painel_montar(...)) as one step, without copying the shared lists into a map
// first: what the loop builds for the panel.
std::string painel_montar_bytes(State& state, const FontesFoto& fontes);

}  // namespace principal
