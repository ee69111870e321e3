// The chunk marker: an invisible marker entity the game itself places at the corner (lowest X and
// Z) of the player's chunk, with the player's height recorded in the score `tfy` and the marker
// moved into a band of heights where the fills written relative to it stay inside the world.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace principal {

using json = nlohmann::ordered_json;

inline const std::string MARCADOR = "@e[type=minecraft:marker,tag=tfchunk,limit=1]";
inline constexpr long long FUNDO_OVERWORLD = -59;
inline constexpr long long TOPO_OVERWORLD = 319;

// Mark of this run in every per-request marker tag: the start time in seconds modulo 1679616,
// lower-case hexadecimal, taken once.
const std::string& SESSAO();

std::string tag_marcador(long long n, const std::string& sessao = SESSAO());
std::string seletor_marcador(const std::string& tag);
// The selector that finds the marker only in the dimension where the command executes.
std::string seletor_na_dimensao(const std::string& sel);

std::vector<std::string> build_marker_commands(const json& cfg);
std::pair<std::vector<std::string>, std::string> build_marker_commands_fast(
    const json& cfg, long long n, const std::string& sessao = SESSAO());

struct Faixa {
  long long baixo, alto;
  bool operator==(const Faixa&) const = default;
};
struct LimitesMarcador {
  Faixa overworld, outras;
  bool operator==(const LimitesMarcador&) const = default;
};
// `acima` (a number or a text of one; 15..200 after cutting the fraction); throws for no number.
LimitesMarcador limites_marcador(const json& acima = 15);
std::vector<std::string> build_marker_clamp_commands(const std::string& sel, const json& acima = 15);

// Sends one command once (no retry) and gives the reply, or none when the game did not answer.
using EnviarComandoTarefa = std::function<boost::asio::awaitable<std::optional<std::string>>(std::string)>;

// Sends the marker commands one at a time, then records and clamps the marker's height. False when
// a marker command got no answer (the rest is not sent); trouble while clamping only reaches the
// diary. `feito`, when given, is called once every marker command has its answer, before the height
// step: the marker's outcome is known from then on (the answer will be true).
boost::asio::awaitable<bool> preparar_marcador(const json& cfg, std::vector<std::string> cmds,
                                               std::string sel, EnviarComandoTarefa run_cmd,
                                               std::function<void()> feito = {});

}  // namespace principal
