#include "principal/dados_live/numeros_live.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "principal/ao_vivo/deteccao_live.hpp"
#include "principal/comum/compartilhado.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

constexpr long long SEM_ID = -1;
std::atomic<long long> ULTIMO_RESUMO{SEM_ID};

json numero_ou_null(long long v) { return v == PainelEstado::SEM_NUMERO ? json(nullptr) : json(v); }

// A count from the chat or the panel: none, 0 and empty count as 0; reals are cut; digits read.
std::optional<long long> contagem_de_valor(const json& v) {
  if (!nucleo::verdadeiro(v)) return 0;
  if (v.is_boolean()) return std::nullopt;
  auto n = nucleo::para_inteiro(v);
  if (!n) return std::nullopt;
  return *n;
}

}  // namespace

std::optional<long long> resumo_ultimo_id() {
  long long v = ULTIMO_RESUMO.load();
  if (v == SEM_ID) return std::nullopt;
  return v;
}

void definir_resumo_ultimo_id(std::optional<long long> id) { ULTIMO_RESUMO.store(id ? *id : SEM_ID); }

json live_stats() {
  const double agora = nucleo::relogio().monotonico();
  const auto t = LIVE.t_mono();
  const auto inicio = LIVE.inicio_mono();
  const bool ao_vivo = LIVE.ativo.load() && (!t || agora - *t <= LIVE_SILENCIO_S);
  const long long ha = ao_vivo && inicio ? static_cast<long long>(std::floor(agora - *inicio)) : 0;
  const auto base = LIVE.base();
  json st = json::object();
  st["ao_vivo"] = ao_vivo;
  st["ha"] = ha;
  st["espectadores"] = numero_ou_null(PN.espectadores.load());
  st["curtidas"] = numero_ou_null(PN.curtidas.load());
  st["presentes"] = std::max(0LL, PN.n_presentes.load() - base.first);
  st["seguidores"] = std::max(0LL, PN.n_seguidores.load() - base.second);
  return live_juntar(st);
}

json live_juntar(const json& st, std::optional<json> chat) {
  if (!chat) {
    try {
      chat = chat_resumo_live();
    } catch (...) {
      chat = json();
    }
  }
  if (!chat->is_object()) return st;
  json r = st;
  for (const char* k : {"presentes", "seguidores"}) {
    auto a = contagem_de_valor(st.contains(k) ? st[k] : json());
    auto b = contagem_de_valor(chat->contains(k) ? (*chat)[k] : json());
    if (a && b) r[k] = std::max(*a, *b);
  }
  auto av = r.find("ao_vivo");
  const bool ja = av != r.end() && av->is_boolean() && av->get<bool>();
  auto cav = chat->find("ao_vivo");
  if (!ja && cav != chat->end() && cav->is_boolean() && cav->get<bool>()) {
    r["ao_vivo"] = true;
    auto h = chat->find("ha");
    r["ha"] = h == chat->end() ? 0 : contagem_de_valor(*h).value_or(0);
  }
  return r;
}

json _live_painel(std::pair<bool, double> live) {
  json b = json::object();
  b["ativo"] = live.first;
  b["ha"] = std::isfinite(live.second) ? nucleo::arredondar(live.second) : 0;
  auto id = resumo_ultimo_id();
  b["resumo"] = id ? json(*id) : json(nullptr);
  try {
    json st = live_stats();
    json extra = json::object();
    if (st.value("ao_vivo", false) && !live.first) {
      extra["ativo"] = true;
      auto h = st.find("ha");
      extra["ha"] = h == st.end() || h->is_null() ? 0 : nucleo::para_inteiro(*h).value_or(0);
    }
    extra["espectadores"] = st.contains("espectadores") ? st["espectadores"] : json(nullptr);
    extra["presentes"] = st.contains("presentes") ? st["presentes"] : json(0);
    extra["seguidores"] = st.contains("seguidores") ? st["seguidores"] : json(0);
    for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
  } catch (...) {
    // The block keeps ativo, ha and resumo.
  }
  return b;
}

}  // namespace principal
