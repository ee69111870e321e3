// The close of a live: its running summary is closed, stored in the recent lives and in the long
// history, announced in the diary and, unless switched off and only with a central service set,
// handed to the usage sender. Never lets a failure out.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/comum/gancho_resumo.hpp"

namespace principal {

// The live summary's side that the reports part plugs: close the open summary (null when none was
// open or the live was shorter than 120 s), store it first in the recent lives, add it to the
// history, and build and send the usage package (with the unified chat's platforms and, when the
// streamer allows it, a cleaned sample of its messages).
struct ServicosResumo {
  GanchoResumo<nlohmann::ordered_json(std::optional<double> agora)> terminar{"resumo_terminar", "relatos",
                                                                            nlohmann::ordered_json()};
  nucleo::Gancho<void(const std::filesystem::path& caminho, const nlohmann::ordered_json& r)> guardar{
      "resumo_guardar", "relatos"};
  nucleo::Gancho<void(const std::filesystem::path& caminho, const nlohmann::ordered_json& r,
                      const std::filesystem::path& lives)>
      guardar_historico{"resumo_guardar_historico", "relatos"};
  // The unified chat module's platforms in use, and a copy of its message list taken under its
  // lock (empty without the module).
  nucleo::Gancho<std::vector<std::string>()> chat_plataformas{"uso_chat_plataformas", "relatos",
                                                              std::vector<std::string>()};
  nucleo::Gancho<nlohmann::ordered_json()> chat_mensagens{"uso_chat_mensagens", "relatos",
                                                          nlohmann::ordered_json::array()};
  // The cleaned chat sample of the messages since `desde_ms`.
  nucleo::Gancho<nlohmann::ordered_json(const nlohmann::ordered_json& mensagens, long long desde_ms)> amostra_chat{
      "uso_amostra_chat", "relatos", nlohmann::ordered_json()};
  // `montar` may store the installation's usage id in `cfg`, the settings being changed.
  nucleo::Gancho<nlohmann::ordered_json(const nlohmann::ordered_json& r, const nlohmann::ordered_json& info,
                                        nlohmann::ordered_json& cfg, const nlohmann::ordered_json& chat)>
      montar{"uso_montar", "relatos", nlohmann::ordered_json()};
  nucleo::Gancho<bool(const std::string& base, const nlohmann::ordered_json& pacote)> enviar{"uso_enviar_pacote", "relatos",
                                                                                             false};
};
ServicosResumo& RESUMO_SERVICOS();

struct CaminhosResumo {
  std::filesystem::path lives;      // lives.json
  std::filesystem::path historico;  // historico_lives.json
  // The central service's base address; empty: nothing is sent.
  std::string central;
};
void definir_caminhos_resumo(CaminhosResumo c);

// `resumo_fechar`: the live ended at `agora` (none: now). Never raises.
void resumo_fechar(std::optional<double> agora = std::nullopt);

// The diary line of a stored summary.
std::string linha_resumo(const nlohmann::ordered_json& r);

}  // namespace principal
