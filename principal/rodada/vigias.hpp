// Loops that keep the game in shape while a run lasts (daylight and night vision, the death watch
// that resets the block queue, the dogs that follow the player) and the spawn kit. Their commands
// go one at a time straight to the game channel on the worker pool; replies are not judged.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "principal/comum/mcv.hpp"

namespace principal {

class State;
using json = nlohmann::ordered_json;

// The game watch's count of the player's deaths (`MCV` morte_n): the companion mod's and the
// Bedrock bridge's notices count there, and so does the game-log watch.
long long mortes_vistas();

// A death that the death watch read on the scoreboard. Until the game-log watch brings its own
// source, the start-up plugs in `contar_morte_do_placar`, so that the dogs, which read only the
// game watch's count, follow every death the scoreboard shows.
inline nucleo::Gancho<void()> morte_vista_no_placar{"morte_vista_no_placar", "diagnostico"};
// One death into the game watch, unless it counted one less than 8 s ago (the same death told by
// a notice).
void contar_morte_do_placar(RegistroMCV& mcv = MCV());

// The count of the game's answer to a score read ("<player> has <n> [<objective>]"); nothing for a
// refusal, a page or words of another shape, whatever numbers they hold.
std::optional<long long> _ler_numero(const std::optional<std::string>& out, std::string_view jogador,
                                     std::string_view objetivo);

boost::asio::awaitable<void> manter_ambiente(State& state);
boost::asio::awaitable<void> vigia_morte(State& state);

// The dogs' shared record: `visto` once an action named the dog tag.
struct RegistroCaes {
  bool visto = false;
};
extern RegistroCaes CAES;
inline constexpr std::string_view CAES_MARCA = "tf_caes_marca";

std::string _caes_sel(const json& cfg);
boost::asio::awaitable<void> _caes_limpar_marcas(const json& cfg);
boost::asio::awaitable<void> vigia_caes(State& state);

std::vector<std::string> build_kit_commands(const json& cfg);
// Sends every kit command; the first refusal of the game, or none when each was taken (a cut or
// late reply counts as taken: it may have given its item).
boost::asio::awaitable<std::optional<std::string>> dar_kit(State& state);

}  // namespace principal
