// The freeze watchdog on a clock of its own: the grace, a stall, a held-up sleep and the spacing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "principal/partida/vigia_travou.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace principal;

namespace {

// A loop that runs posted beats at once unless it is blocked, over a hand-driven clock.
struct Cena {
  double t = 1000.0;
  // Intervals [de, ate) (seconds after the start) while the loop runs nothing.
  std::vector<std::pair<double, double>> bloqueios;
  std::vector<std::function<void()>> fila;
  std::vector<std::pair<double, double>> alarmes;  // (when, stalled)
  double fim = 0;
  double inicio = 1000.0;
  std::vector<double> sonos_segurados;  // starts of sleeps that last 10 s instead of 2

  bool bloqueado(double quando) const {
    for (auto& [de, ate] : bloqueios)
      if (quando - inicio >= de && quando - inicio < ate) return true;
    return false;
  }
  void rodar_fila() {
    if (bloqueado(t)) return;
    for (auto& f : fila) f();
    fila.clear();
  }
  void rodar(double ate) {
    fim = inicio + ate;
    definir_batida(t);
    AlvoVigiaTravou a;
    a.agora = [this] { return t; };
    a.dormir = [this](double s) {
      bool segurado = false;
      for (double d : sonos_segurados)
        if (t - inicio <= d && d < t - inicio + s) segurado = true;
      double alvo = t + (segurado ? 10.0 : s);
      // The loop runs whatever was posted as soon as it is free again.
      while (t < alvo) {
        t = std::min(alvo, t + 0.5);
        rodar_fila();
      }
    };
    a.postar = [this](std::function<void()> f) {
      if (t >= fim) return false;  // the loop has closed
      fila.push_back(std::move(f));
      rodar_fila();
      return true;
    };
    a.alarme = [this](double parado) { alarmes.emplace_back(t - inicio, parado); };
    _vigia_travou(a);
  }
};

}  // namespace

TEST(VigiaTravou, Tabela) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<double, double>> bloqueios;
    std::vector<double> segurados;
    double duracao;
    std::size_t alarmes;  // the first one always written with a stall of 8 to 10 s
  };
  const std::vector<Caso> casos = {
      {"5 s parado: nada", {{40, 45}}, {}, 120, 0},
      {"20 s parado: um alarme", {{40, 60}}, {}, 120, 1},
      {"parado dentro da carência: conta só depois dela", {{10, 70}}, {}, 120, 1},
      {"meia hora parado: um alarme a cada 10 minutos", {{40, 40 + 1800}}, {}, 1900, 3},
      {"sono segurado não acusa", {{40, 60}}, {44}, 120, 0},
  };
  for (const auto& c : casos) {
    Cena cena;
    cena.bloqueios = c.bloqueios;
    cena.sonos_segurados = c.segurados;
    cena.rodar(c.duracao);
    ASSERT_EQ(cena.alarmes.size(), c.alarmes) << c.nome;
    if (cena.alarmes.empty()) continue;
    EXPECT_GT(cena.alarmes[0].second, 8.0) << c.nome;
    EXPECT_LT(cena.alarmes[0].second, 10.5) << c.nome;
    for (std::size_t i = 1; i < cena.alarmes.size(); ++i)
      EXPECT_GE(cena.alarmes[i].first - cena.alarmes[i - 1].first, 600.0) << c.nome;
  }
}

std::mutex parado_m;
std::condition_variable parado_cv;
bool parado_solto = false;

// The main thread waits in here while another thread takes every thread's chain.
__attribute__((noinline)) std::string principal_parado_no_teste() {
  std::string pilhas;
  std::thread fotografo([&] {
    pilhas = _pilhas_de_todos();
    std::lock_guard lk(parado_m);
    parado_solto = true;
    parado_cv.notify_all();
  });
  {
    std::unique_lock lk(parado_m);
    parado_cv.wait(lk, [] { return parado_solto; });
  }
  fotografo.join();
  asm volatile("");
  return pilhas;
}

#ifdef _WIN32
// The offset in this executable of the first frame of `pilha` that returns into the function at
// `funcao` (within `tamanho` bytes of its start), and its line's position; npos when none does.
std::pair<std::uintptr_t, std::size_t> quadro_dentro(const std::string& pilha, const void* funcao,
                                                      std::uintptr_t tamanho) {
  const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
  const auto inicio = reinterpret_cast<std::uintptr_t>(funcao) - base;
  const std::string marca = "File \"testes_principal.exe\", line 0, in ? +0x";
  for (std::size_t i = pilha.find(marca); i != std::string::npos; i = pilha.find(marca, i + 1)) {
    const std::uintptr_t d = std::stoull(pilha.substr(i + marca.size(), 16), nullptr, 16);
    if (d > inicio && d <= inicio + tamanho) return {d, i};
  }
  return {0, std::string::npos};
}
#endif

TEST(VigiaTravou, PilhaDoPrincipalParadoComAsFuncoes) {
  parado_solto = false;
  const std::string p = principal_parado_no_teste();
  const std::string primeiro = p.substr(0, p.find("\n--- fio "));
  EXPECT_NE(primeiro.find(" (principal)\n  File \""), std::string::npos) << p;
#ifdef _WIN32
  // The executable carries no debugging symbols on Windows: each call is its module and offset,
  // and the wait's frame is found by the address of the function it waits in.
  const auto [dentro, linha] =
      quadro_dentro(primeiro, reinterpret_cast<const void*>(&principal_parado_no_teste), 0x800);
  ASSERT_NE(linha, std::string::npos) << p;
  // The test's body calls it: one of this executable's frames comes before it, outermost first.
  EXPECT_LT(primeiro.find("File \"testes_principal.exe\""), linha) << p;
  return;
#endif
  EXPECT_NE(primeiro.find("principal_parado_no_teste"), std::string::npos) << p;
  // The calls of one thread, outermost first: the test's body above the wait it is in.
  EXPECT_LT(primeiro.find("PilhaDoPrincipalParadoComAsFuncoes"), primeiro.find("principal_parado_no_teste")) << p;
}

TEST(VigiaTravou, PilhasDeTodosComOPrincipalPrimeiro) {
  std::string p = _pilhas_de_todos();
  EXPECT_EQ(p.rfind("--- fio ", 0), 0u) << p;
  EXPECT_NE(p.find(" (principal)\n"), std::string::npos) << p;
  EXPECT_LT(p.find(" (principal)\n"), p.find('\n'));
  EXPECT_LE(p.size(), 18000u * 4);
}
