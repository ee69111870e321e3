// Carrying out one admitted block request: the dimension rule, the protected-zone check, the
// on-screen announcement, then either the companion mod's own swap or the fill commands at the
// request's chunk marker, the no-change check and the timings.
#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "programa/minecraft/mod_vantiro.hpp"
#include "nucleo/gancho.hpp"

namespace principal {

class State;
using json = nlohmann::ordered_json;

// Head and tail of the announcement, split from its groups and loose commands: with three groups
// or more the head is the first two (the title's is the second) and the rest is the tail; with
// fewer, every group is the head. The loose commands (action bar, chat line, sound) go out with the
// head's last group, `grupo_dos_soltos`, as part of it.
struct DivisaoAnuncio {
  std::vector<std::vector<std::string>> nucleo;
  std::vector<std::vector<std::string>> cauda;
  std::vector<std::string> soltos;
  std::size_t grupo_dos_soltos = 0;
};
DivisaoAnuncio dividir_anuncio(std::vector<std::vector<std::string>> stages, std::vector<std::string> rest);

// What the block swap needs of the companion mod's client (the composition root plugs the mod's
// own; without one every request uses the fills). A refusal of the mod is its ErroMod.
using ErroMod = programa::mod_vantiro::ErroMod;
struct ClienteTroca {
  // The "trocar_chunk" order for the block (the same area and filter rules as the fills).
  std::function<json(const json& cfg, const std::string& bid, const std::vector<std::string>& extras,
                     bool proteger_lava)>
      pedido_troca;
  // Blocking; the started action's record (with `id`); raises ErroMod.
  std::function<json(const json& pedido)> acao;
  // Blocking; the action's final record, or nothing after `limite` seconds.
  std::function<std::optional<json>(const json& id, double limite)> esperar_acao;
};
// Blocking; the client for the running game, or nothing (a hook of the companion-mod client).
inline nucleo::Gancho<std::optional<ClienteTroca>(const json& cfg)> cliente_troca{"cliente_troca", "minecraft"};
// Never blocks: what `cliente_troca` would answer when it can be known without the game folder or
// a probe; nothing otherwise (then the blocking hook is asked on a worker). Spares a request the
// hop to the pool and back, which on an idle machine costs more than the rest of its start.
inline nucleo::Gancho<std::optional<std::optional<ClienteTroca>>(const json& cfg)> cliente_troca_sem_espera{
    "cliente_troca_sem_espera", "minecraft"};

using Passo = std::function<boost::asio::awaitable<void>()>;

// The swap by the companion mod. True: done; false: refused (`motivo_recusa` set); nothing: the
// request goes on with the fills.
boost::asio::awaitable<std::optional<bool>> _troca_pelo_mod(State& state, ClienteTroca cli,
                                                            std::string nick, std::string bid,
                                                            std::string block_name, Passo avisos,
                                                            Passo avisos_cauda, double* titulo,
                                                            double t0);

// True: the floor was changed; false: refused, with the reason in `motivo_recusa` (blocked
// dimension, protected zone, the mod's refusal, or a game that took none of the fills). A failure
// to reach the game otherwise leaves as an exception.
boost::asio::awaitable<bool> run_request(State& state, std::string nick, std::string bid);

}  // namespace principal
