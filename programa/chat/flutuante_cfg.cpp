#include "programa/chat/flutuante_cfg.hpp"

#include <algorithm>
#include <cmath>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/sistema.hpp"
#include "programa/chat/chat_fontes.hpp"
#include "programa/chat/eventos_chat.hpp"

namespace programa::flutuante_cfg {

namespace {

bool numero(const json& v) { return v.is_number() && !v.is_boolean(); }

// Windows' build is read once, when the defaults are first built.
bool desfoque_inicial() {
  static const bool d = desfoque_padrao();
  return d;
}

const json& padrao_fixo() {
  static const json p = [] {
    json c = json::object();
    c["x"] = 60;
    c["y"] = 80;
    c["w"] = 400;
    c["h"] = 700;
    c["fonte"] = 16;
    c["negrito"] = false;
    c["contorno"] = 1;
    c["fundo"] = "vidro";
    c["opacidade"] = 0.9;
    c["sumir_s"] = 0;
    c["travado"] = false;
    c["fixado"] = true;
    c["bolinha"] = true;
    c["estatisticas"] = true;
    c["travar_depois"] = false;
    c["tema"] = TEMA_PADRAO();
    c["idioma"] = "pt";
    c["geo_rev"] = 0;
    c["foto"] = true;
    c["mostrar"] = eventos_chat::MOSTRAR_PADRAO();
    c["vidro"] = 45;
    c["desfoque"] = desfoque_inicial();
    c["vidro_real"] = true;
    c["destaque"] = true;
    return c;
  }();
  return p;
}

json mostrar(const json& v, const json& atual) {
  json r = eventos_chat::MOSTRAR_PADRAO();
  for (const json* fonte : {&atual, &v}) {
    if (!fonte->is_object()) continue;
    for (auto t : eventos_chat::TIPOS) {
      const auto it = fonte->find(std::string(t));
      if (it != fonte->end() && it->is_boolean()) r[std::string(t)] = *it;
    }
  }
  return r;
}

template <std::size_t N>
bool membro(const std::array<std::string_view, N>& lista, const json& v) {
  return v.is_string() &&
         std::find(lista.begin(), lista.end(), v.get_ref<const std::string&>()) != lista.end();
}

}  // namespace

json TEMA_PADRAO() {
  json t = json::object();
  t["fundo"] = "#14101f";
  t["superficie"] = "#1f1733";
  t["linha"] = "#3b2e5e";
  t["texto"] = "#f3eeff";
  t["suave"] = "#b4a8d6";
  t["acento"] = "#7c4dff";
  t["ok"] = "#5ee08a";
  t["erro"] = "#ff6a70";
  t["tk"] = "#ff7aa6";
  t["yt"] = "#ff6a70";
  t["tw"] = "#bfa3ff";
  t["ki"] = "#5ee08a";
  return t;
}

json PADRAO() { return padrao_fixo(); }

bool desfoque_para_build(std::optional<int> build) { return !build || *build >= 22000; }

bool desfoque_padrao() { return desfoque_para_build(plataforma::build_do_windows()); }

std::optional<std::string> hex6(const json& v) {
  std::string c = chat_fontes::cor(&v);
  if (c.empty()) return std::nullopt;
  return c;
}

json valida_tema(const json& v, const json& atual) {
  json r = TEMA_PADRAO();
  for (const json* fonte : {&atual, &v}) {
    if (!fonte->is_object()) continue;
    for (auto& [k, cor] : r.items()) {
      const auto it = fonte->find(k);
      if (it == fonte->end()) continue;
      if (auto h = hex6(*it)) cor = *h;
    }
  }
  return r;
}

json num(const json& v, long long lo, long long hi, const json& atual) {
  if (!numero(v)) return atual;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return atual;
  // Ties to the even neighbour, then held to the range.
  const double r = std::clamp(std::nearbyint(d), static_cast<double>(lo), static_cast<double>(hi));
  return static_cast<long long>(r);
}

json valida(std::string_view k, const json& v, const json& atual) {
  struct Faixa {
    std::string_view chave;
    long long lo, hi;
  };
  static constexpr Faixa FAIXAS[] = {{"x", -3000, 8000},  {"y", -3000, 8000},   {"w", LARG_MIN, 1800},
                                     {"h", ALT_MIN, 2400}, {"fonte", 10, 48},    {"contorno", 0, 4},
                                     {"geo_rev", 0, 999999}, {"vidro", 0, 100}};
  for (const auto& f : FAIXAS)
    if (k == f.chave) return num(v, f.lo, f.hi, atual);
  if (k == "opacidade") {
    if (!numero(v)) return atual;
    const double d = v.get<double>();
    if (std::isnan(d)) return atual;
    return nucleo::arredondar(std::clamp(d, OPACIDADE_MIN, 1.0), 2);
  }
  if (k == "sumir_s") {
    if (!v.is_number_integer()) return atual;
    const auto n = v.get<long long>();
    return std::find(SUMIR.begin(), SUMIR.end(), n) != SUMIR.end() ? v : atual;
  }
  if (k == "fundo") {
    if (v == "transparente") return "vidro";
    return membro(FUNDOS, v) ? v : atual;
  }
  if (k == "idioma") return membro(IDIOMAS, v) ? v : atual;
  if (k == "tema") return valida_tema(v, atual);
  if (k == "mostrar") return mostrar(v, atual);
  static constexpr std::string_view BOOLEANOS[] = {"negrito", "travado",  "fixado",   "bolinha", "estatisticas",
                                                   "travar_depois", "foto", "desfoque", "vidro_real", "destaque"};
  if (std::find(std::begin(BOOLEANOS), std::end(BOOLEANOS), k) != std::end(BOOLEANOS))
    return v.is_boolean() ? v : atual;
  return atual;
}

json limpar_config(const json& novo, const json& base) {
  json r = PADRAO();
  for (const json* fonte : {&base, &novo}) {
    if (!fonte->is_object()) continue;
    for (auto& [k, atual] : r.items()) {
      const auto it = fonte->find(k);
      if (it != fonte->end()) atual = valida(k, *it, atual);
    }
  }
  return r;
}

json limpar_config(const json& novo) { return limpar_config(novo, json(nullptr)); }

bool geometria_razoavel(const json& w, const json& h) {
  const auto grande = [](const json& v, int limite) { return numero(v) && v.get<double>() > limite; };
  return !grande(w, LARG_MAX_JANELA) && !grande(h, ALT_MAX_JANELA);
}

int porcento_da_janela(const json& cfg, bool vidro_de_verdade) {
  if (vidro_de_verdade) return 100;
  if (cfg.is_object() && cfg.contains("fundo") && cfg["fundo"] == "escuro") return 98;
  double o = 0.9;
  if (cfg.is_object() && cfg.contains("opacidade")) o = nucleo::real_ou(cfg["opacidade"], 0.9);
  if (std::isnan(o)) o = 0.9;
  return static_cast<int>(std::nearbyint(std::clamp(o, OPACIDADE_MIN, 1.0) * 100.0));
}

}  // namespace programa::flutuante_cfg
