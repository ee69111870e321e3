#include "principal/diario/eventos.hpp"

#include <algorithm>
#include <cstdio>

#include "nucleo/de_fora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/saida.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/comum/segundos.hpp"

namespace principal {

namespace {
// The event counter of the run; touched on the loop thread only.
long long EV_N = 0;

}  // namespace

void Evento::anotar_falha(std::string texto) {
  std::lock_guard g(m_);
  falhas_.push_back(std::move(texto));
}

std::vector<std::string> Evento::falhas() const {
  std::lock_guard g(m_);
  return falhas_;
}

std::size_t Evento::n_falhas() const {
  std::lock_guard g(m_);
  return falhas_.size();
}

EventoPtr evento_atual() { return _EV.get(); }

EventoPtr definir_evento(EventoPtr ev) {
  EventoPtr anterior = _EV.get();
  auto token = _EV.set(std::move(ev));
  (void)token;  // putting back the previous value by hand keeps the scope helper simple
  return anterior;
}

void restaurar_evento(EventoPtr anterior) { auto token = _EV.set(std::move(anterior)); (void)token; }

void reiniciar_numeracao_eventos() { EV_N = 0; }

EventoPtr ev_new(std::string_view kind, std::string_view who, std::string_view detail) {
  auto ev = std::make_shared<Evento>();
  ev->id = ++EV_N;
  ev->kind = std::string(kind);
  ev->who = std::string(who);
  ev->t0 = segundos::monotonico();
  EST.mais_um("ev_" + ev->kind);
  EventoCorrente corrente(ev);
  diario(kind, nucleo::de_fora(who) + "  " + std::string(detail));
  return ev;
}

void ev_open(const EventoPtr& ev) {
  if (ev) ++ev->abertos;
}

void ev_done(const EventoPtr& ev, std::string_view extra) {
  if (!ev) return;
  if (--ev->abertos > 0) return;
  double dt = segundos::monotonico() - ev->t0;
  // A game command that failed is counted apart from the event's other problems (a file it could
  // not save, a failure of the program): the count of failed commands says only that.
  const auto falhas = ev->falhas();
  const std::size_t nf = falhas.size();
  const auto nf_cmd = static_cast<std::size_t>(std::count_if(falhas.begin(), falhas.end(), [](const std::string& f) {
    return f.starts_with("CMD: ") || f.starts_with("CMD-TOPO: ");
  }));
  std::string status = nf == 0 ? "OK" : "COM FALHAS";
  std::string texto = status + ": " + std::to_string(ev->cmds) + " comandos, " + std::to_string(nf_cmd) + " falha(s)";
  if (nf > nf_cmd) texto += ", " + std::to_string(nf - nf_cmd) + " outro(s) problema(s)";
  texto += ", " + std::to_string(ev->lentos) + " lento(s), " + nucleo::fixo(dt, 2) + "s";
  if (ev->semmud != 0) texto += ", " + std::to_string(ev->semmud) + " fill(s) sem mudança";
  if (!extra.empty()) texto += " " + std::string(extra);
  {
    EventoCorrente corrente(ev);
    diario("RESULTADO", texto, nf > 0, false);
  }
  ULTIMOS.push("#" + std::to_string(ev->id) + " " + ev->kind + " " + ev->who + " " + status);
}

nucleo::awaitable<void> executar_ev(EventoPtr ev, nucleo::awaitable<void> coro) {
  // The task is its own: the previous current event is not put back.
  (void)definir_evento(ev);
  std::exception_ptr passa;
  try {
    co_await std::move(coro);
  } catch (...) {
    auto e = std::current_exception();
    if (nucleo::e_cancelamento(e) || nucleo::e_pedido_saida(e))
      passa = e;
    else
      diario_excecao("tarefa do evento");
  }
  ev_done(ev);
  if (passa) std::rethrow_exception(passa);
}

}  // namespace principal
