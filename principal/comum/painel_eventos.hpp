// The panel's record of what happens in the live: every gift, follow, block request, queue
// clearing, test action and donation becomes one numbered record in `PN` ("Ao vivo" and the block
// column), entered under its live event when it has one, and counted.
//
// This is the recording part only. The live summary and the plug-in modules receive each record
// through the two hooks below, which their own subsystems plug in.
#pragma once
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/comum/gancho_resumo.hpp"

namespace principal {

inline constexpr std::size_t PAINEL_LISTA_MAXIMO = 400;  // past it, the oldest 100 go
inline constexpr std::size_t PAINEL_LISTA_CORTE = 100;
inline constexpr std::size_t PAINEL_POR_EV_MAXIMO = 300;

// Records one happening: `id` (the panel sequence), `t` (now), `tipo`, then the caller's fields (a
// caller's `id`, `t` or `tipo` wins). "bloco" and "reset" go to the block column, the rest to "Ao
// vivo". With `ev` (not 0) the record is also entered under that live event. Returns the record.
// Any thread.
nlohmann::ordered_json painel_evento(std::string_view tipo, std::optional<long long> ev,
                                     const nlohmann::ordered_json& campos);

// Changes fields of the stored record numbered `id` in the live column (a donation's outcome, known
// after it was recorded); nothing when it already left the list. Any thread.
void painel_evento_mudar(long long id, const nlohmann::ordered_json& campos);

// A simulated event (the panel's or the console's tests): `simulado` or `teste` true, or `user`
// written as text being exactly "teste".
bool _evento_de_teste(const nlohmann::ordered_json& dados);

// A real gift, follow or donation for the live summary (not for test or demo records).
inline GanchoResumo<void(const nlohmann::ordered_json& registro)> resumo_evento_painel{
    "resumo_evento_painel", "relatos"};
// A record for the plug-in modules: the event "evento_tiktok" (gifts and follows) or
// "evento_painel" (blocks, actions, donations), with a copy of the record.
inline nucleo::Gancho<void(std::string_view evento, const nlohmann::ordered_json& registro)>
    modulos_evento_painel{"modulos_evento_painel", "modulos"};

}  // namespace principal
