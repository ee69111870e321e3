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
#include "plataforma/pilha.hpp"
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
  // Each thread notes its own return addresses when a signal asks it to (at most 100 ms each);
  // one that does not answer shows what the system says it is doing.
  const auto fios = plataforma::fios_do_processo();
  std::vector<long> tids;
  for (const auto& f : fios) tids.push_back(f.tid);
  std::vector<plataforma::PilhaDeFio> pilhas;
  try {
    pilhas = plataforma::pilhas_dos_fios(tids, 0.1, 12);
  } catch (...) {
  }
  std::string r;
  for (std::size_t i = 0; i < fios.size(); ++i) {
    const auto& f = fios[i];
    if (i > 0) r += "\n";
    r += "--- fio " + (f.nome.empty() ? std::string("?") : f.nome) + (f.principal ? " (principal)" : "") + "\n";
    const plataforma::PilhaDeFio* p = i < pilhas.size() ? &pilhas[i] : nullptr;
    if (p && p->respondeu && !p->quadros.empty()) {
      for (const auto& q : p->quadros) r += "  " + plataforma::linha_de_quadro(q) + "\n";
    } else {
      r += "  (não respondeu a tempo; estado: " + (f.estado.empty() ? std::string("?") : f.estado) + ")\n";
    }
    if (r.size() > 18000 * 4) break;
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
