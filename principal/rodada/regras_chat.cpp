// Reading and checking the intake settings once per change.
#include "principal/rodada/regras_chat.hpp"

#include <algorithm>
#include <cmath>

#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"

namespace principal {

using Json = nlohmann::ordered_json;

namespace {

// Defaults of the settings table, used when a value has the wrong type.
const Json PADRAO_BLOCOS_SEM_LIMITE = {"stone",    "cobblestone", "diamond_block", "water",
                                       "obsidian", "iron_block",  "hay_block"};
const Json PADRAO_PADROES_SEM_LIMITE = {"_planks$", "_log$", "_wood$"};
const Json PADRAO_GRUPOS = Json::array({Json::array({"sand", "red_sand", "gravel"})});

constexpr long long FILA_PADRAO = 50, FILA_MAX = 100000;

struct Leitor {
  const Json& cfg;
  const std::function<void(const std::string&)>& aviso;

  void avisar_tipo(const std::string& chave, const Json& valor, const std::string& usado) {
    if (aviso)
      aviso("Aviso: configuração '" + chave + "' com valor inválido (" + valor.dump() +
            "), usando " + usado);
  }

  // Whole number: `ausente` when the key is missing; `falso` when the value is empty, zero or
  // false (when given); `padrao` when the type is wrong; then clamped.
  long long inteiro(const std::string& chave, long long ausente, std::optional<long long> falso,
                    long long padrao, long long min, long long max) {
    auto it = cfg.find(chave);
    if (it == cfg.end()) return std::clamp(ausente, min, max);
    if (falso && !nucleo::verdadeiro(*it)) return std::clamp(*falso, min, max);
    auto v = nucleo::para_inteiro(*it);
    if (!v) {
      avisar_tipo(chave, *it, std::to_string(padrao));
      return padrao;
    }
    return std::clamp(static_cast<long long>(*v), min, max);
  }

  double real(const std::string& chave, double ausente, double falso, double padrao, double min,
              double max) {
    auto it = cfg.find(chave);
    if (it == cfg.end()) return std::clamp(ausente, min, max);
    if (!nucleo::verdadeiro(*it)) return std::clamp(falso, min, max);
    auto v = nucleo::para_real(*it);
    if (!v || std::isnan(*v)) {
      avisar_tipo(chave, *it, std::to_string(static_cast<long long>(padrao)));
      return padrao;
    }
    return std::clamp(*v, min, max);
  }

  // A list setting: absent or empty means none; not a list keeps the default.
  const Json& lista(const std::string& chave, const Json& padrao) {
    auto it = cfg.find(chave);
    if (it == cfg.end() || !nucleo::verdadeiro(*it)) {
      static const Json vazia = Json::array();
      return vazia;
    }
    if (!it->is_array()) {
      avisar_tipo(chave, *it, "o padrão");
      return padrao;
    }
    return *it;
  }
};

}  // namespace

RegrasChat RegrasChat::ler(const Json& cfg, const std::function<void(const std::string&)>& aviso) {
  RegrasChat r;
  if (!cfg.is_object()) return r;
  Leitor l{cfg, aviso};
  r.tamanho_maximo_comentario = l.inteiro("tamanho_maximo_comentario", 40, std::nullopt, 40, 1,
                                          100000);
  r.blocos_repetidos_apos = l.inteiro("blocos_repetidos_apos", 10, 0, 5, 0, 100000);
  for (const auto& b : l.lista("blocos_sem_limite", PADRAO_BLOCOS_SEM_LIMITE))
    if (b.is_string()) r.blocos_sem_limite.insert(b.get<std::string>());
  for (const auto& p : l.lista("padroes_sem_limite", PADRAO_PADROES_SEM_LIMITE)) {
    if (!p.is_string()) {
      if (aviso) aviso("Aviso: padrão de padroes_sem_limite não é texto, ignorado: " + p.dump());
      continue;
    }
    const std::string& txt = p.get_ref<const std::string&>();
    nucleo::Regex re(txt);
    if (!re.valido()) {
      if (aviso)
        aviso("Aviso: padrão inválido em padroes_sem_limite ignorado: '" + txt + "' (" +
              re.erro() + ")");
      continue;
    }
    r.padroes_sem_limite.push_back(std::move(re));
  }
  for (const auto& g : l.lista("grupos_repeticao", PADRAO_GRUPOS)) {
    if (!g.is_array()) continue;
    std::unordered_set<std::string> grupo;
    for (const auto& b : g)
      if (b.is_string()) grupo.insert(b.get<std::string>());
    r.grupos_repeticao.push_back(std::move(grupo));
  }
  r.cooldown_por_pessoa_segundos =
      l.real("cooldown_por_pessoa_segundos", 60.0, 0.0, 20.0, 0.0, 7.0 * 86400.0);
  r.fila_maxima = l.inteiro("fila_maxima", 50, std::nullopt, FILA_PADRAO, 1, FILA_MAX);
  r.pedidos_na_fila_por_pessoa =
      l.inteiro("pedidos_na_fila_por_pessoa", 1, std::nullopt, 1, 1, 100000);
  for (const char* pre : {"drops", "aleatorio", "comandos"}) {
    LimitesModo m;
    std::string p(pre);
    m.cooldown = l.real(p + "_cooldown_segundos", 20.0, 0.0, 20.0, 0.0, 7.0 * 86400.0);
    m.por_pessoa = l.inteiro(p + "_por_pessoa", 1, 1, 1, 1, 100000);
    r.modos[p] = m;
  }
  return r;
}

long long RegrasChat::fila_maxima_de(const Json& cfg) {
  if (!cfg.is_object()) return RegrasChat{}.fila_maxima;
  const std::function<void(const std::string&)> sem_aviso;
  return Leitor{cfg, sem_aviso}.inteiro("fila_maxima", 50, std::nullopt, FILA_PADRAO, 1, FILA_MAX);
}

bool RegrasChat::padrao_livre(const std::string& bid) const {
  for (const auto& p : padroes_sem_limite)
    if (p.encontra(bid)) return true;
  return false;
}

const LimitesModo& RegrasChat::modo(const std::string& pre) const {
  static const LimitesModo padrao;
  auto it = modos.find(pre);
  return it == modos.end() ? padrao : it->second;
}

}  // namespace principal
