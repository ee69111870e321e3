// The chat's counters and clocks: clearing the lists, the live's counts (zeroed by hand or by a new
// live the main program reports), the activity that says whether the live is on, the summary other
// parts read and the module's panel state.
#include <algorithm>
#include <cmath>
#include <set>

#include "modulos/chat/chat.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "programa/streamerbot/streamerbot_msgs.hpp"

namespace modulos::chat {

json Modulo::limpar_lista() {
  {
    std::lock_guard g(lock);
    buffer.clear();
    eventos.clear();
    ++limpezas;
  }
  return {{"ok", true}};
}

namespace {
// Lines of the live that ended can still come in just after TikFinity said it ended (the chat
// reads TikFinity on a connection of its own): they do not start a new stretch.
constexpr double MARGEM_DO_FIM_S = 2.0;
}  // namespace

void Modulo::_atividade(double agora) {
  const double t = agora != 0 ? agora : nucleo::relogio().parede();
  if (fim_anunciado != 0 && t >= fim_anunciado && t - fim_anunciado <= MARGEM_DO_FIM_S) return;
  const double mono = nucleo::relogio().monotonico();
  if (!atv_ult || mono - *atv_ult > ATIVIDADE_SILENCIO_S) atv_inicio = mono;
  atv_ult = mono;
  atv_ult_parede = t;
}

void Modulo::zerar_contagem() {
  json zeros = json::object();
  for (auto p : PLATAFORMAS) zeros[std::string(p)] = 0;
  const double agora = nucleo::relogio().parede();
  std::lock_guard g(lock);
  cont_live = std::move(zeros);
  ev_live = {{"presente", 0}, {"seguir", 0}};
  live_desde = agora;
}

namespace {
// A moment the main program offers as a service (a live's start or its announced end): 0 when the
// service is missing, fails or answers no finite number.
double momento_do_programa(const Contexto& ctx, const char* servico) {
  double t = 0;
  try {
    const auto* f = ctx.servicos.achar<double()>(servico);
    if (f && *f) t = (*f)();
  } catch (...) {
    return 0;
  }
  return std::isfinite(t) ? t : 0;
}
}  // namespace

void Modulo::_conferir_fim() {
  const double t = momento_do_programa(ctx_, "live_fim_t");
  if (t == 0 || _fim_ref.exchange(t) == t) return;
  // The source said the live is over: the activity up to then is no longer a live on; only what
  // comes after it (another platform's live, which never says it ended) starts a stretch again.
  std::lock_guard g(lock);
  fim_anunciado = t;
  if (atv_ult && atv_ult_parede <= t + MARGEM_DO_FIM_S) atv_ult.reset();
}

void Modulo::_conferir_live() {
  _conferir_fim();
  const double t = momento_do_programa(ctx_, "live_inicio_t");
  if (t == 0) return;
  // Two callers seeing the same new start at once both zero: the same as one zeroing.
  if (_live_ref.exchange(t) == t) return;
  bool depois;
  {
    std::lock_guard g(lock);
    depois = t > live_desde;
  }
  if (!depois) return;
  zerar_contagem();
  std::lock_guard g(lock);
  live_desde = t;
}

json Modulo::resumo() {
  _conferir_live();
  const double agora = nucleo::relogio().monotonico();
  std::lock_guard g(lock);
  long long msgs = 0;
  for (const auto& [p, n] : cont_live.items()) msgs += n.get<long long>();
  const bool ao_vivo = atv_ult && agora - *atv_ult <= ATIVIDADE_SILENCIO_S;
  json r = json::object();
  r["mensagens"] = msgs;
  r["plataformas"] = _plataformas();
  r["pode_enviar"] = ctx_.servicos.tem("streamerbot_enviar");
  r["presentes"] = ev_live["presente"];
  r["seguidores"] = ev_live["seguir"];
  r["ao_vivo"] = ao_vivo;
  r["ha"] = ao_vivo ? static_cast<long long>(std::floor(agora - atv_inicio)) : 0LL;
  return r;
}

// No versao_estado: `agora` (and `vistas_s`, once a platform spoke) move with the clock, so the
// state differs at every panel build.
std::optional<json> Modulo::estado() {
  _conferir_live();
  json cont, live;
  long long desde, total, limp;
  {
    std::lock_guard g(lock);
    cont = contagem;
    live = cont_live;
    desde = static_cast<long long>(std::floor(live_desde));
    total = seq;
    limp = limpezas;
  }
  const auto detectadas = _detectadas();
  const std::set<std::string> unicas(detectadas.begin(), detectadas.end());
  // The platforms' limits are the program's own constants: made once.
  static const json limites = [] {
    json l = json::object();
    for (std::size_t i = 0; i < PLATAFORMAS.size(); ++i)
      l[std::string(PLATAFORMAS[i])] = programa::streamerbot_msgs::LIMITES[i];
    return l;
  }();
  const auto contas = contas_sb();

  // Member by member into room made once: each `r["..."]` would look the key up among the ones
  // already there and grow the map step by step.
  json r = json::object();
  auto& o = r.get_ref<json::object_t&>();
  o.reserve(20);
  o.emplace_back("ligado", ligado());
  o.emplace_back("plataformas", _plataformas());
  o.emplace_back("escolhidas", _explicitas());
  o.emplace_back("ver", _ver());
  o.emplace_back("auto", _auto());
  o.emplace_back("contas", contas ? json(*contas) : json());
  o.emplace_back("detectadas", std::vector<std::string>(unicas.begin(), unicas.end()));
  o.emplace_back("desligadas", _desligadas());
  o.emplace_back("fontes", fontes());
  o.emplace_back("total", total);
  o.emplace_back("limpeza", limp);
  o.emplace_back("contagem", std::move(cont));
  o.emplace_back("cont_live", std::move(live));
  o.emplace_back("live_desde", desde);
  o.emplace_back("envios", envios());
  o.emplace_back("pode_enviar", ctx_.servicos.tem("streamerbot_enviar"));
  o.emplace_back("vistas_s", vistas_s());
  o.emplace_back("limites", limites);
  o.emplace_back("agora", nucleo::arredondar(nucleo::relogio().parede()));
  o.emplace_back("max_texto", programa::chat_fontes::MAX_TEXTO);
  return r;
}

}  // namespace modulos::chat
