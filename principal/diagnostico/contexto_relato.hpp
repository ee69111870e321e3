// The context of each error report: what the program was doing (live or not, minutes, the game's
// log), the computer's processors, memory and free disk (never its name or its user's), the latest
// lines about the game, a fixed set of settings, the black box's last minutes and the end of the
// diary reduced to the tags that never carry chat text, viewer names or donation messages.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

// The streamer's own names, which the report queue removes from every later report text.
inline nucleo::Gancho<void(const std::vector<std::optional<std::string>>& nomes)> relatos_definir_nomes{
    "relatos_definir_nomes", "relatos"};

struct MemoriaDoComputador {
  std::uint64_t total = 0;   // bytes
  std::uint64_t livre = 0;   // bytes available
  int carga = 0;             // percent in use, as the system reports it
};
// The computer's memory, as the readers of the computer report it; none when they cannot.
inline nucleo::Gancho<std::optional<MemoriaDoComputador>()> memoria_do_computador{
    "memoria_do_computador", "sondas_pc", std::optional<MemoriaDoComputador>()};

inline const std::vector<std::string> TAGS_SEGURAS_NO_RELATO = {
    "INICIO", "RESET",   "EXCECAO", "TRAVOU",   "BANDEJA", "PAINEL",    "PAINEL-API", "PAINEL-JS",
    "OVERLAY-JS", "MOD", "CONEXAO", "MC-PASTA", "MC-AMBIENTE", "MC-ABRIU", "MC-LAG", "MC-CONEXAO"};

inline const std::vector<std::string> AJUSTES_NO_RELATO = {
    "modo_chat",      "modulos_ativos",  "painel_modo",          "idioma_painel",   "segundo_plano",
    "atualizacao_auto", "iniciar_ao_abrir", "chunk_inteira",      "fila_maxima",     "intervalo_fila_longa",
    "painel_celular", "uso_ligado",      "relatorios_erro",      "mundo_novo_tipo", "limpar_fila_a_cada_minutos",
    "comandos_ao_mesmo_tempo", "exigir_seguir", "exigir_presente"};

// What the context reads beyond the shared records; the program's own is set at start-up.
struct FontesContextoRelato {
  // The black box's events of the last `segundos`, oldest first.
  std::function<std::vector<nlohmann::ordered_json>(double segundos)> caixa_ultimos;
};
void definir_fontes_contexto_relato(FontesContextoRelato f);

// `pc`: processors, memory, free disk of the data folder; an entry that cannot be read is left out.
nlohmann::ordered_json _pc_no_relato();
// The diary's last `n` lines of the safe tags, from its last 120,000 bytes; "" when none or unreadable.
std::string _registro_seguro(std::size_t n = 120);
// The whole context record. Called by the report queue inside its own lock: it records no error
// and writes no problem line.
nlohmann::ordered_json _contexto_relato();


}  // namespace principal
