// `vantiro --autoteste`: loads the program without network, game or user files and reports in
// one line whether this copy is whole ("AUTOTESTE-OK <versão>" or "AUTOTESTE-FALHOU: ...").
// The update engine runs it on a new version before installing it.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

// One loaded module as the self-test looks at it.
struct ItemModulo {
  std::string id;
  bool ativo = false;
  std::string erro;  // empty: it loaded
};

// The parts the self-test loads, each a hook of the subsystem that owns it. An unplugged part is
// not in this build: its checks are skipped (and the hook says so once).
struct PecasAutoteste {
  // The block dictionary for the settings: how many ways of writing map to a block, and whether
  // "stone" is among the block names.
  nucleo::Gancho<std::pair<std::size_t, bool>(const nlohmann::ordered_json& cfg)> dicionario{"autoteste_dicionario", "blocos"};
  // A run state built from the settings: the block that the comment "pedra" asks for.
  nucleo::Gancho<std::optional<std::string>(const nlohmann::ordered_json& cfg)> pedra{"autoteste_pedra", "rodada"};
  // Loads the modules with the self-test's inert context; the items in loading order.
  nucleo::Gancho<std::vector<ItemModulo>(const nlohmann::ordered_json& cfg, const std::filesystem::path& base,
                                         const std::filesystem::path& dados)>
      modulos{"autoteste_modulos", "modulos"};
  // The modules tab's state (only a failure counts).
  nucleo::Gancho<void()> estado_painel{"autoteste_estado_painel", "modulos"};
  // The item and mob catalogues that ship beside the program: what is wrong with them (an update
  // that lost a file fails here), nothing when sound.
  nucleo::Gancho<std::vector<std::string>()> catalogos{"autoteste_catalogos", "drops_kits_jaula"};
  // The Bedrock add-on the program carries: what is wrong with it, empty when it is whole.
  nucleo::Gancho<std::string()> addon_bedrock{"autoteste_addon_bedrock", "bedrock_ponte"};
  // The program's wiring built over the settings: each hook of a subsystem this build holds that
  // is left unplugged, as "name (part)".
  nucleo::Gancho<std::vector<std::string>(const nlohmann::ordered_json& cfg)> ganchos{"autoteste_ganchos", "processo"};
  // The Java-to-Bedrock translator as the actions editor reaches it: the first step's Bedrock line
  // for a Java line and a nick.
  nucleo::Gancho<std::string(const std::string& linha, const std::string& nick)> tradutor{"autoteste_tradutor",
                                                                                           "bedrock_tradutor"};
};

// The parts of this build that need no running program (the composition root adds the others).
PecasAutoteste pecas_autoteste();

// The settings the self-test uses: a deep copy of the defaults with `jogador` "AutoTeste".
nlohmann::ordered_json config_autoteste();

// The result line for the problems found.
std::string linha_autoteste(const std::vector<std::string>& problemas);

// Runs the self-test; prints the line, writes it to QZV_AUTOTESTE_SAIDA when set, and returns
// 0 when sound, 1 otherwise.
int autoteste(const std::filesystem::path& base_dir, const std::filesystem::path& dados_dir,
              const PecasAutoteste& pecas = pecas_autoteste());

}  // namespace principal
