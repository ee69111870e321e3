// The streamer card ("Meu card"): its settings under `meu_card`, its two pictures in the data
// folder, its public link through the central service's card publisher, and the community
// balloon's counts from Discord's public invite API (refreshed at most every 900 s on a thread of
// its own). Every operation runs on a panel request thread.
#pragma once
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

inline constexpr std::size_t CARD_IMAGEM_MIN = 500;
inline constexpr std::size_t CARD_IMAGEM_MAX = 4000000;
inline constexpr double COMUNIDADE_INTERVALO_S = 900.0;

// The central service's card publisher: publish {card, previa, nick, destaque} or switch off
// {desligar: true}; answers {ok, url, desligado} or {ok: false, erro}. Without a central service
// (this build) it answers "sem_central".
inline nucleo::Gancho<nlohmann::ordered_json(const nlohmann::ordered_json& pedido)> card_publicar{
    "card_publicar", "relatos", nlohmann::ordered_json{{"ok", false}, {"erro", "sem_central"}}};
// The totals of every stored live (`totais` of the live summary); null: {lives 0, desde 0}.
inline nucleo::Gancho<nlohmann::ordered_json(const std::filesystem::path& historico, const std::filesystem::path& lives)>
    resumo_totais{"resumo_totais", "relatos", nlohmann::ordered_json()};

struct OpcoesCard {
  std::filesystem::path dados;  // the data folder: the pictures and the lives files
  // Discord's API base and the community's invite code (build settings; tests: a local fake). No
  // invite code: this copy knows no community, asks nobody and says so.
  std::string discord_base = "https://discord.com";
  std::string convite;
};
void definir_opcoes_card(OpcoesCard o);

nlohmann::ordered_json card_dados_cfg(const nlohmann::ordered_json& cfg);
nlohmann::ordered_json card_imagens();
nlohmann::ordered_json card_imagem_salvar_corpo(const nlohmann::ordered_json& corpo);
// Saves through the run's settings (CFG) and answers card_dados_cfg of the saved settings.
nlohmann::ordered_json card_salvar_corpo(const nlohmann::ordered_json& corpo);
nlohmann::ordered_json card_link_corpo(const nlohmann::ordered_json& corpo);

// The cleaned `meu_card` after applying `corpo` to `atual` (no save).
nlohmann::ordered_json card_limpar(const nlohmann::ordered_json& atual, const nlohmann::ordered_json& corpo);

nlohmann::ordered_json comunidade_dados_cfg(const nlohmann::ordered_json& cfg);
// Tests: the counts back to the start and no fetch running (waits for a running one).
void comunidade_zerar();

}  // namespace principal
