#include "principal/partida/vigia_travou.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/sistema.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace {

std::atomic<double>& BATIDA() {
  static std::atomic<double> t{nucleo::relogio().monotonico()};
  return t;
}

// The watchdog's timing.
constexpr double PERIODO = 2.0;
constexpr double CARENCIA = 30.0;
constexpr double SONO_SEGURADO = 6.0;
constexpr double ESPACO = 600.0;

}  // namespace

double batida() { return BATIDA().load(); }
void definir_batida(double t) { BATIDA().store(t); }

void _vigia_travou(const AlvoVigiaTravou& alvo) {
  const double inicio = alvo.agora();
  double ultimo_alarme = 0.0;
  for (;;) {
    double t = alvo.agora();
    alvo.dormir(PERIODO);
    double agora = alvo.agora();
    // Inside the grace, or after a sleep that was itself held up: the lost time is not the loop's.
    if (t - inicio < CARENCIA || agora - t > SONO_SEGURADO) {
      definir_batida(agora);
      continue;
    }
    if (!alvo.postar([a = alvo.agora] { definir_batida(a()); })) return;
    double parado = agora - batida();
    if (parado > TRAVA_S && agora - ultimo_alarme > ESPACO) {
      ultimo_alarme = agora;
      try {
        alvo.alarme(parado);
      } catch (...) {
      }
    }
  }
}

std::string _pilhas_de_todos() {
  // Linux gives no safe snapshot of another running thread's calls: each thread is listed with
  // what the system says it is doing.
  std::string r;
  bool primeiro = true;
  for (const auto& f : plataforma::fios_do_processo()) {
    if (!primeiro) r += "\n";
    primeiro = false;
    r += "--- fio " + (f.nome.empty() ? std::string("?") : f.nome) + (f.principal ? " (principal)" : "") + "\n";
    r += "  (pilha não disponível neste sistema; estado: " + (f.estado.empty() ? std::string("?") : f.estado) + ")\n";
  }
  return nucleo::cortar(r, 18000);
}

struct AlcanceLaco::Estado {
  std::mutex m;
  nucleo::Laco* laco = nullptr;
};

AlcanceLaco::AlcanceLaco(nucleo::Laco* laco) : e_(std::make_shared<Estado>()) { e_->laco = laco; }

bool AlcanceLaco::postar(std::function<void()> f) {
  std::lock_guard lk(e_->m);
  if (!e_->laco) return false;
  e_->laco->postar(std::move(f));
  return true;
}

void AlcanceLaco::fechar() {
  std::lock_guard lk(e_->m);
  e_->laco = nullptr;
}

void vigia_travamento_iniciar(const AlcanceLaco& laco) {
  try {
    AlcanceLaco alcance = laco;
    std::thread t = nucleo::iniciar_thread("vigia-travou", [alcance]() mutable {
      AlvoVigiaTravou a;
      a.agora = [] { return nucleo::relogio().monotonico(); };
      a.dormir = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
      a.postar = [&alcance](std::function<void()> f) { return alcance.postar(std::move(f)); };
      a.alarme = [](double parado) {
        diario("TRAVOU",
               "o programa ficou " + nucleo::fixo(parado, 0) +
                   " s sem responder (o laço principal parou)\n" + _pilhas_de_todos(),
               true, std::nullopt, 20000);
      };
      _vigia_travou(a);
    });
    t.detach();
  } catch (...) {
  }
}

}  // namespace principal
