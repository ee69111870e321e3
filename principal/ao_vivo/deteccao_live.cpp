#include "principal/ao_vivo/deteccao_live.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/rodada/state.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view LIVE_EVENTOS[] = {"member", "linkmicbattle", "social",   "subscribe",
                                              "share",  "like",          "roomuser", "emote",
                                              "linkmicarmies", "chat",   "questionnew", "comment",
                                              "envelope", "gift",        "follow"};
constexpr std::string_view LIVE_FIM[] = {"streamend", "liveend", "stream_end", "live_end"};

template <std::size_t N>
bool na_lista(const std::string_view (&lista)[N], std::string_view v) {
  return std::find(std::begin(lista), std::end(lista), v) != std::end(lista);
}

void comecar_live(double agora) {
  LIVE.ativo.store(true);
  LIVE.definir_inicio(agora);
  LIVE.definir_base({PN.n_presentes.load(), PN.n_seguidores.load()});
  GANCHOS.resumo_comecar(agora);
  GANCHOS.caixa_marcar("live", json{{"estado", "comecou"}});
  USO.abrir_prob();
  PN.espectadores.store(PainelEstado::SEM_NUMERO);
  PN.curtidas.store(PainelEstado::SEM_NUMERO);
  diario("LIVE", "ENTROU AO VIVO: chegaram eventos da live");
}

std::atomic<double>& fim_anunciado() {
  static std::atomic<double> t{0.0};
  return t;
}

}  // namespace

ResumoPlataformas& RESUMO_PLAT() {
  static ResumoPlataformas r;
  return r;
}

double live_fim_anunciado() { return fim_anunciado().load(); }

void live_evento(std::string_view nome) {
  const double agora = nucleo::relogio().parede();
  if (na_lista(LIVE_FIM, nome)) {
    if (LIVE.ativo.load()) fim_anunciado().store(agora);
    live_atual(nullptr, "o TikFinity avisou que a live acabou");
    return;
  }
  if (!na_lista(LIVE_EVENTOS, nome)) return;
  LIVE.definir_t(agora);
  if (!LIVE.ativo.load()) comecar_live(agora);
}

std::pair<bool, double> live_atual(const State* state, std::string_view forcar_fim) {
  const double agora = nucleo::relogio().parede();
  const double mono = nucleo::relogio().monotonico();
  if (LIVE.ativo.load()) {
    std::string motivo(forcar_fim);
    if (motivo.empty() && state && !state->ws_ok) motivo = "o TikFinity desconectou";
    auto t = LIVE.t();
    const auto t_mono = LIVE.t_mono();
    if (motivo.empty() && t_mono && mono - *t_mono > LIVE_SILENCIO_S)
      motivo = std::to_string(static_cast<long long>(LIVE_SILENCIO_S)) + " s sem nenhum evento da live";
    // Only the caller that switches the flag off ends the live: once, whatever the threads.
    if (!motivo.empty() && LIVE.ativo.exchange(false)) {
      auto inicio = LIVE.inicio_mono();
      const double duracao = inicio ? mono - *inicio : 0.0;
      diario("LIVE", "SAIU DA LIVE (" + motivo + "); ficou " + nucleo::fixo(duracao / 60.0, 1) + " min ao vivo");
      GANCHOS.resumo_fechar(t && *t < agora ? *t : agora);
    }
  }
  const bool ativo = LIVE.ativo.load();
  auto inicio = LIVE.inicio_mono();
  return {ativo, ativo && inicio ? mono - *inicio : 0.0};
}

std::optional<long long> _int_ou_none(const json& v) {
  if (v.is_boolean()) return std::nullopt;
  if (v.is_number_integer()) {
    long long n = v.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                               v.get<unsigned long long>(), 1000000000000ULL))
                                         : v.get<long long>();
    if (n >= 0 && n < 1000000000000LL) return n;
    return std::nullopt;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isnan(d) || d < 0 || d >= 1e12) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (v.is_string()) {
    std::string s = nucleo::strip(v.get<std::string>());
    if (s.empty() || s.size() > 12) return std::nullopt;
    for (char c : s)
      if (c < '0' || c > '9') return std::nullopt;
    return std::stoll(s);
  }
  return std::nullopt;
}

void live_numeros(std::string_view nome, const json& data) {
  if (nome == "roomuser") {
    auto n = _int_ou_none(pick(data, {"viewerCount", "viewer_count", "viewers", "userCount", "roomUserCount",
                                      "user_count", "total"}));
    if (!n) return;
    if (PN.espectadores.load() == PainelEstado::SEM_NUMERO)
      diario("ESPECTADORES",
             "TikTok: " + std::to_string(*n) + " espectadores (primeiro número da live; o contador do OBS já usa)");
    PN.espectadores.store(*n);
    GANCHOS.resumo_numero("espectadores", *n);
    RESUMO_PLAT().plataforma("tiktok");
  } else if (nome == "like") {
    const long long atual = std::max(0LL, PN.curtidas.load());
    if (auto total = _int_ou_none(pick(data, {"totalLikeCount", "total_like_count", "totalLikes"}))) {
      PN.curtidas.store(std::max(atual, *total));
    } else if (auto n = _int_ou_none(pick(data, {"likeCount", "like_count", "count"})); n && *n) {
      PN.curtidas.store(atual + *n);
    }
    const long long c = PN.curtidas.load();
    if (c != PainelEstado::SEM_NUMERO) GANCHOS.resumo_numero("curtidas", c);
  }
}

}  // namespace principal
