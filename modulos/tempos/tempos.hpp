// The mode timers: one small panel card with, for each chat mode, how often it acts, how long a
// viewer waits between requests and how long a queued request stays valid. The numbers are the
// modes' own settings; this module shows them, clamps new values into fixed bounds and saves them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"

namespace modulos::tempos {

Info INFO();
Definicao definicao();

inline constexpr std::array<std::string_view, 4> MODOS = {"chunks", "drops", "aleatorio", "comandos"};

struct Campo {
  std::string_view campo;  // intervalo, cooldown, validade
  std::string_view chave;  // the setting
  double min, max;
  long long padrao;
};
// The three fields of a mode, in the order intervalo, cooldown, validade; nullptr for another mode.
const std::array<Campo, 3>* campos(std::string_view modo);

// `v` read as a number and clamped into [mn, mx]: a whole result as an integer, else rounded to one
// decimal (half to even on the exact value); `padrao` when it cannot be read or is not a number.
json _num(const json& v, double mn, double mx, const json& padrao);

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx) : ctx_(ctx) {}

  std::string modo() const;
  json valores(std::string_view modo) const;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

 private:
  Contexto& ctx_;
  // The panel card follows from the settings alone.
  VersaoPorChave<Foto> versao_;
};

}  // namespace modulos::tempos
