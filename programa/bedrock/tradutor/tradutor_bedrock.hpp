// The Java-to-Bedrock translator: one Java Edition command line, as the actions file and the
// command builders write it, becomes one step a Bedrock game connected by `/connect` can run.
//
//   auto passos = programa::bedrock::traduzir("give @p diamond", "Ana");
//   // passos.size() == 1; passos[0].tipo == "cmd"; passos[0].linha == "give @s diamond 1"
//   auto p = programa::bedrock::traduzir("summon tnt ~ ~1 ~ {Fuse:40}", "Ana", ponte_novo_id)[0];
//   // p.tipo == "addon"; p.linha == "scriptevent vantiro:tnt {\"i\":\"b1\",\"o\":[0,1,0],\"f\":40}"
//
// Pure: it sends nothing, opens nothing and keeps nothing between calls, so any thread may call it
// (a shared `novo_id` must be safe for that itself).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace programa::bedrock {

// One translated step.
struct Passo {
  // "cmd": a Bedrock command in `linha`; "addon": an order line for the carried add-on in
  // `linha`, its id in `id`; "ignorar": a decoration Bedrock lacks, counts as done; "nao": no
  // Bedrock form, `motivo` says why; "especial": a question the bridge answers itself
  // ("vida", "pos" or "guarda:" followed by dimension tests).
  std::string tipo{};
  std::string linha{};
  std::optional<std::string> id{};
  std::string motivo{};
  std::string especial{};

  bool operator==(const Passo&) const = default;
};

// For logs: Passo('cmd', 'give @s diamond 1') with the first non-empty of linha, motivo, especial.
std::string texto_passo(const Passo& p);

// Makes the id of each add-on order ("b1f", ...): letters and digits, at most 12.
using NovoId = std::function<std::string()>;

// Always exactly one step. `nick` is the streamer's Minecraft name (it becomes @s). Without
// `novo_id`, the orders of this one call are numbered "t1", "t2", ...
std::vector<Passo> traduzir(std::string_view linha, std::string_view nick = {}, const NovoId& novo_id = {});

}  // namespace programa::bedrock
