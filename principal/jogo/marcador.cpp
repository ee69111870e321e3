/*
 * Builds the command texts that place, find and height-limit a marker, and runs them in order
 * through a sender the caller supplies. A tag made from the run's mark and a request number
 * becomes a selector, which the commands carry and which is returned for later use.
 * preparar_marcador sends those commands, then the clamp commands. The score `tfy` must be written
 * before the clamps, which read it.
 */
#include "principal/jogo/marcador.hpp"

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cstdio>

#include "nucleo/texto.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/diario/diario.hpp"
#include "principal/jogo/leitura_cfg.hpp"

namespace principal {

using namespace boost::asio::experimental::awaitable_operators;

const std::string& SESSAO() {
  static const std::string sessao = [] {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
    char buf[16];
    // The remainder is at most 1679615, hexadecimal 19a0ff, so the text always fits the buffer.
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(s % 1679616));
    return std::string(buf);
  }();
  return sessao;
}

// The "n" is no hexadecimal digit, so it keeps the two parts apart: session "1a2b" and n 7 give
// "tfq1a2bn7".
std::string tag_marcador(long long n, const std::string& sessao) {
  return nucleo::juntar({"tfq", sessao, "n", std::to_string(n)});
}

std::string seletor_marcador(const std::string& tag) {
  return nucleo::juntar({"@e[type=minecraft:marker,tag=", tag, ",limit=1]"});
}

// Swaps the last character, taken to be the closing "]", for a distance condition. That condition
// makes the game search just the executing dimension, while a selector without one searches all of
// them.
std::string seletor_na_dimensao(const std::string& sel) {
  return nucleo::juntar({std::string_view(sel).substr(0, sel.empty() ? 0 : sel.size() - 1), ",distance=0..]"});
}

std::vector<std::string> build_marker_commands(const json& cfg) {
  const std::string p = jogador_cmd(cfg);
  // The tag is the same for each request, so old markers go first. `data get` rounds the scaled
  // coordinate down and the store multiplies it by 16: X -5.3 becomes -0.33, then -1, then -16,
  // the chunk's low edge.
  return {
      "kill @e[type=minecraft:marker,tag=tfchunk]",
      "execute at " + p + " run summon minecraft:marker ~ ~ ~ {Tags:[\"tfchunk\"]}",
      "execute store result entity " + MARCADOR + " Pos[0] double 16 run data get entity " + p +
          " Pos[0] 0.0625",
      "execute store result entity " + MARCADOR + " Pos[2] double 16 run data get entity " + p +
          " Pos[2] 0.0625",
  };
}

// Needs no kill first: the tag holds the request number, so the returned selector finds this
// request's marker among others. The shared "tfchunk" tag stays on it too.
std::pair<std::vector<std::string>, std::string> build_marker_commands_fast(
    const json& cfg, long long n, const std::string& sessao) {
  const std::string p = jogador_cmd(cfg);
  const std::string tag = tag_marcador(n, sessao);
  std::string s = seletor_marcador(tag);
  std::vector<std::string> cmds;
  cmds.reserve(3);
  cmds.push_back(nucleo::juntar({"execute at ", p, " run summon minecraft:marker ~ ~ ~ {Tags:[\"tfchunk\",\"", tag, "\"]}"}));
  cmds.push_back(nucleo::juntar({"execute store result entity ", s, " Pos[0] double 16 run data get entity ", p, " Pos[0] 0.0625"}));
  cmds.push_back(nucleo::juntar({"execute store result entity ", s, " Pos[2] double 16 run data get entity ", p, " Pos[2] 0.0625"}));
  return {std::move(cmds), std::move(s)};
}

LimitesMarcador limites_marcador(const json& acima) {
  // Throws when the setting is no whole number. With 15 the bands are -34..304 and 25..240; even
  // at 200 they are -34..119 and 25..55, so the low end stays below the high one.
  const long long a = std::min(200LL, std::max<long long>(15, inteiro_exigido(acima, "altura_relevo_acima")));
  return {{FUNDO_OVERWORLD + 25, TOPO_OVERWORLD - a}, {25, 255 - a}};
}

std::vector<std::string> build_marker_clamp_commands(const std::string& sel, const json& acima) {
  const std::string o = seletor_na_dimensao(sel);
  const LimitesMarcador l = limites_marcador(acima);
  auto n = [](long long v) { return std::to_string(v); };
  constexpr std::string_view ow = "execute in minecraft:overworld ";
  // `at @s` returns to the marker's own dimension and position after `execute in`, so the teleport
  // changes the height alone.
  constexpr std::string_view tp = " at @s run tp @s ~ ";
  std::vector<std::string> out;
  out.reserve(5);
  // Must stay first, since preparar_marcador awaits index 0 before sending the rest. Teleporting
  // leaves the score alone, so it keeps the height from before the clamp.
  out.push_back(nucleo::juntar({"execute as ", sel, " store result score @s tfy run data get entity @s Pos[1]"}));
  out.push_back(nucleo::juntar({ow, "if entity ", o, " if score ", o, " tfy matches ..", n(l.overworld.baixo - 1), " as ", sel,
                        tp, n(l.overworld.baixo), " ~"}));
  out.push_back(nucleo::juntar({ow, "if entity ", o, " if score ", o, " tfy matches ", n(l.overworld.alto + 1), ".. as ", sel,
                        tp, n(l.overworld.alto), " ~"}));
  // Outside the Overworld the dimension-bound selector finds nothing, so the score is read through
  // the plain one.
  out.push_back(nucleo::juntar({ow, "unless entity ", o, " if score ", sel, " tfy matches ..", n(l.outras.baixo - 1), " as ",
                        sel, tp, n(l.outras.baixo), " ~"}));
  out.push_back(nucleo::juntar({ow, "unless entity ", o, " if score ", sel, " tfy matches ", n(l.outras.alto + 1), ".. as ",
                        sel, tp, n(l.outras.alto), " ~"}));
  return out;
}

boost::asio::awaitable<bool> preparar_marcador(const json& cfg, std::vector<std::string> cmds,
                                               std::string sel, EnviarComandoTarefa run_cmd,
                                               std::function<void()> feito) {
  // Read before the first suspension: the settings may be swapped while this waits.
  auto it = cfg.find(std::string_view("altura_relevo_acima"));
  const json acima = it == cfg.end() ? json(15) : *it;
  // Every awaited operation is named first: GCC 12 may destroy temporaries of a co_await
  // expression twice.
  for (std::string& c : cmds) {
    // Each needs the one before: the marker must exist before its position is written.
    auto envio = run_cmd(std::move(c));
    std::optional<std::string> resposta = co_await std::move(envio);
    if (!resposta) co_return false;
  }
  if (feito) feito();
  try {
    // The reply is ignored: the game refuses to add an objective that already exists, which is
    // normal after the first request.
    auto objetivo = run_cmd("scoreboard objectives add tfy dummy");
    co_await std::move(objetivo);
    // A setting that is no number throws here, after the marker is placed; the marker then keeps
    // its height and the result is still true.
    std::vector<std::string> prender = build_marker_clamp_commands(sel, acima);
    auto gravar = run_cmd(prender[0]);
    co_await std::move(gravar);
    // Each of the other four acts only in its own case, so they may all go at once.
    auto a = run_cmd(prender[1]), b = run_cmd(prender[2]), c = run_cmd(prender[3]),
         d = run_cmd(prender[4]);
    auto juntos = std::move(a) && std::move(b) && std::move(c) && std::move(d);
    co_await std::move(juntos);
  } catch (const boost::system::system_error& e) {
    if (e.code() == boost::asio::error::operation_aborted) throw;  // cancellation passes through
    diario_excecao("prender a altura do marcador");
  } catch (const std::exception&) {
    diario_excecao("prender a altura do marcador");
  }
  co_return true;
}

}  // namespace principal
