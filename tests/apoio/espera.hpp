// The end of a test's wait for an event: far enough that only a test gone wrong reaches it. What
// takes milliseconds alone may take seconds on a loaded machine, so a wait that names its event
// never gives up on a short count of tries.
//
//   apoio::ate_que([&] { return pronto(); });
//   for (const auto limite_espera = apoio::prazo_longo(); !pronto() && apoio::antes(limite_espera);) passo();
#pragma once
#include <chrono>
#include <thread>

namespace apoio {

inline constexpr std::chrono::seconds PRAZO_LONGO{60};

inline std::chrono::steady_clock::time_point prazo_longo() { return std::chrono::steady_clock::now() + PRAZO_LONGO; }

inline bool antes(std::chrono::steady_clock::time_point limite) { return std::chrono::steady_clock::now() < limite; }

// Looks at `pronto` every `passo` until it holds (true) or the long deadline has passed (false).
template <class Pronto>
bool ate_que(Pronto pronto, std::chrono::milliseconds passo = std::chrono::milliseconds(10)) {
  for (const auto limite = prazo_longo(); !pronto();) {
    if (!antes(limite)) return false;
    std::this_thread::sleep_for(passo);
  }
  return true;
}

}  // namespace apoio
