/*
 * Builds random firework rockets as summon commands and sends them one at a time through the
 * command runner. A share of the live takes a place in a bounded queue, waits on a lock for the
 * shares ahead, then launches. The queue count and its lock are unguarded and rely on running on
 * the loop; the random generator has its own mutex.
 */
#include "principal/jogo/canal_jogo.hpp"
#include "principal/comemoracoes/foguetes.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <memory>
#include <mutex>

#include "nucleo/numeros.hpp"
#include "nucleo/sincronia.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace {

std::mutex gerador_m;
// Callers hold `gerador_m` for as long as they use the returned reference.
std::mt19937_64& gerador_foguetes() {
  static std::mt19937_64 g{std::random_device{}()};
  return g;
}

// Held on the loop only.
struct FoguetesCompartilhar {
  std::unique_ptr<nucleo::Trava> trava;
  int fila = 0;
};
FoguetesCompartilhar& _FOGUETES_COMPARTILHAR() {
  static FoguetesCompartilhar f;
  return f;
}

constexpr double PAUSA_ENTRE_COMPARTILHAMENTOS = 0.2;

// Gives the queue place back when the coroutine's frame ends, so a share cancelled while waiting,
// or one whose launch throws, is uncounted too.
struct SaidaDaFila {
  ~SaidaDaFila() { --_FOGUETES_COMPARTILHAR().fila; }
};

}  // namespace

void semear_foguetes(std::uint64_t semente) {
  std::lock_guard lk(gerador_m);
  gerador_foguetes().seed(semente);
}

// The order of the draws is part of the result: for a given seed, moving one changes the rockets
// that follow.
Foguete sortear_foguete(std::mt19937_64& g) {
  std::uniform_int_distribution<std::size_t> cor(0, CORES_FOGUETE.size() - 1);
  std::uniform_int_distribution<std::size_t> forma(0, FORMAS_FOGUETE.size() - 1);
  std::uniform_real_distribution<double> desvio(-0.02, 0.02);
  Foguete f;
  f.cor = CORES_FOGUETE[cor(g)];
  f.esmaecer = CORES_FOGUETE[cor(g)];
  f.forma = FORMAS_FOGUETE[forma(g)];
  f.x = nucleo::arredondar(desvio(g), 3);
  f.z = nucleo::arredondar(desvio(g), 3);
  return f;
}

std::string dados_foguete(const Foguete& f) {
  return "{LifeTime:25,Motion:[" + nucleo::repr_real(f.x) + "d,0.0d," + nucleo::repr_real(f.z) +
         "d],FireworksItem:{id:\"minecraft:firework_rocket\",Count:1b,tag:{Fireworks:{Flight:1b,"
         "Explosions:[{Type:" +
         std::to_string(f.forma) + "b,Flicker:1b,Colors:[I;" + std::to_string(f.cor) + "],FadeColors:[I;" +
         std::to_string(f.esmaecer) + "]}]}}}}";
}

int altura_foguetes(const json& cfg) {
  auto it = cfg.find("foguetes_altura");
  if (it == cfg.end()) return 8;
  auto v = nucleo::para_inteiro(*it);
  if (!v) return 8;
  // Clamped in 64 bits before narrowing, so a huge setting gives 40 instead of wrapping; 3 gives
  // 6.
  return static_cast<int>(std::clamp<std::int64_t>(*v, 6, 40));
}

nucleo::awaitable<void> lancar_foguetes(std::shared_ptr<const json> cfg, long long n) {
  auto it = cfg->find("foguetes");
  if ((it != cfg->end() && !nucleo::verdadeiro(*it)) || n <= 0) co_return;
  const std::string jogador = jogador_cmd(*cfg);
  const int altura = altura_foguetes(*cfg);
  double pausa = 0.005;
  if (auto p = cfg->find("foguetes_intervalo_ms"); p != cfg->end()) {
    auto ms = nucleo::para_real(*p);
    if (!ms) throw std::invalid_argument("foguetes_intervalo_ms não é um número: " + p->dump());
    pausa = *ms / 1000.0;
  }
  const std::string base =
      "execute at " + jogador + " run summon minecraft:firework_rocket ~ ~" + std::to_string(altura) + " ~ ";
  for (long long i = 0; i < n; ++i) {
    Foguete f;
    {
      // Released before the co_await below: a std::mutex must not stay held across a suspension.
      std::lock_guard lk(gerador_m);
      f = sortear_foguete(gerador_foguetes());
    }
    (void)co_await executar_comando(cfg, base + dados_foguete(f), 0);
    // No pause after the last rocket: 3 rockets make 2 pauses. A zero or negative setting makes
    // none.
    if (i < n - 1 && pausa > 0) co_await nucleo::dormir(pausa);
  }
}

nucleo::awaitable<void> comemorar_compartilhamento(Palco palco, long long n) {
  auto& reg = _FOGUETES_COMPARTILHAR();
  if (reg.fila >= MAX_COMPARTILHAMENTOS) {
    diario("COMPARTILHOU", "muitos compartilhamentos juntos: este foi descartado (sem foguetes)");
    co_return;
  }
  if (!reg.trava) reg.trava = std::make_unique<nucleo::Trava>();
  ++reg.fila;
  SaidaDaFila saida;
  nucleo::Trava::Posse posse = co_await reg.trava->trancar();
  const std::shared_ptr<const json> cfg = palco.cfg();
  co_await lancar_foguetes(cfg, n);
  // Slept with the lock still held, which is what keeps the next share's rockets apart from these.
  co_await nucleo::dormir(PAUSA_ENTRE_COMPARTILHAMENTOS);
}

int compartilhamentos_na_fila() { return _FOGUETES_COMPARTILHAR().fila; }

}  // namespace principal
