#include "modulos/tempos/tempos.hpp"

#include <cmath>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace modulos::tempos {

Info INFO() {
  return {"tempos", "Tempos dos modos", "1.00",
          "Um painelzinho para escolher de quanto em quanto tempo as coisas do chat acontecem, em cada modo.",
          true};
}

Definicao definicao() {
  return {"tempos", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx);
          }};
}

namespace {

const std::array<std::array<Campo, 3>, 4> TABELA = {{
    {{{"intervalo", "segundos_entre_pedidos", 1, 600, 8},
      {"cooldown", "cooldown_por_pessoa_segundos", 0, 3600, 20},
      {"validade", "validade_pedido_segundos", 10, 3600, 180}}},
    {{{"intervalo", "drops_segundos", 2, 120, 10},
      {"cooldown", "drops_cooldown_segundos", 0, 600, 20},
      {"validade", "drops_validade_segundos", 10, 3600, 180}}},
    {{{"intervalo", "aleatorio_intervalo", 1, 120, 15},
      {"cooldown", "aleatorio_cooldown_segundos", 0, 600, 20},
      {"validade", "aleatorio_validade_segundos", 10, 3600, 180}}},
    {{{"intervalo", "comandos_segundos", 1, 300, 5},
      {"cooldown", "comandos_cooldown_segundos", 0, 600, 20},
      {"validade", "comandos_validade_segundos", 10, 3600, 120}}},
}};

// The setting's value, or the table default when it is missing.
json atual(const json& cfg, const Campo& c) {
  auto it = cfg.find(std::string(c.chave));
  return it != cfg.end() ? *it : json(c.padrao);
}

}  // namespace

const std::array<Campo, 3>* campos(std::string_view modo) {
  for (std::size_t i = 0; i < MODOS.size(); ++i)
    if (MODOS[i] == modo) return &TABELA[i];
  return nullptr;
}

json _num(const json& v, double mn, double mx, const json& padrao) {
  std::optional<double> x;
  if (v.is_boolean()) x = v.get<bool>() ? 1.0 : 0.0;
  else if (v.is_number()) x = v.get<double>();
  else if (v.is_string()) x = nucleo::ler_real(v.get<std::string>());
  if (!x || std::isnan(*x)) return padrao;
  const double n = std::max(mn, std::min(mx, *x));
  if (n == std::floor(n)) return json(static_cast<long long>(n));
  return json(nucleo::arredondar(n, 1));
}

std::string Modulo::modo() const {
  const auto cfg = ctx_.cfg();
  auto it = cfg->find("modo_chat");
  std::string m = it == cfg->end() ? "chunks" : it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
  m = nucleo::minusculas(m);
  return campos(m) ? m : "chunks";
}

json Modulo::valores(std::string_view modo) const {
  const auto cfg = ctx_.cfg();
  json r = json::object();
  if (const auto* cs = campos(modo))
    for (const auto& c : *cs) r[std::string(c.campo)] = _num(atual(*cfg, c), c.min, c.max, json(c.padrao));
  return r;
}

std::optional<json> Modulo::estado() {
  json modos = json::object(), limites = json::object();
  for (auto m : MODOS) {
    modos[std::string(m)] = valores(m);
    json l = json::object();
    for (const auto& c : *campos(m))
      l[std::string(c.campo)] = json::array({static_cast<long long>(c.min), static_cast<long long>(c.max), c.padrao});
    limites[std::string(m)] = std::move(l);
  }
  return json{{"modo", modo()}, {"modos", std::move(modos)}, {"limites", std::move(limites)}};
}

std::optional<std::uint64_t> Modulo::versao_estado() { return versao_.de(ctx_.cfg()); }

std::optional<json> Modulo::api(const std::string& caminho, const Consulta&) {
  if (caminho != "estado") return std::nullopt;
  json r = *estado();
  r["ok"] = true;
  return r;
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_bruto) {
  if (caminho != "salvar") return std::nullopt;
  const json corpo = corpo_bruto.is_object() ? corpo_bruto : json::object();
  std::string m;
  if (auto it = corpo.find("modo"); it != corpo.end() && nucleo::verdadeiro(*it))
    m = nucleo::minusculas(it->is_string() ? it->get<std::string>() : nucleo::str_python(*it));
  else
    m = modo();
  const auto* cs = campos(m);
  if (!cs) return json{{"ok", false}, {"erro", "Modo inválido."}};
  ctx_.gravar_config([&](json& cfg) {
    for (const auto& c : *cs) {
      auto it = corpo.find(std::string(c.campo));
      if (it == corpo.end()) continue;
      const json v = _num(*it, c.min, c.max, atual(cfg, c));
      const std::string chave(c.chave);
      if (chave == "segundos_entre_pedidos") {
        cfg[chave] = v;
        continue;
      }
      // The other modes count whole seconds. A hand-edited value that is no number stays as it is
      // when the new one cannot be read either.
      if (auto x = nucleo::para_real(v); x && std::isfinite(*x)) cfg[chave] = static_cast<long long>(std::trunc(*x));
    }
  });
  return json{{"ok", true}, {"valores", valores(m)}};
}

}  // namespace modulos::tempos
