/*
 * Keeps two process-wide callback lists behind one mutex, one for each way out: executar_principal
 * runs the writers, sair_agora the flushes. Both copy their list under the lock and call it
 * unlocked, so a callback may register another without deadlock, though the new one misses the run
 * in progress.
 */
#include "nucleo/saida.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <vector>

namespace nucleo {

namespace {
std::mutex m;
struct RegistroSaida {
  std::vector<std::function<void()>> escritores;
  std::vector<std::function<void()>> descargas;
  bool rodou = false;
};
RegistroSaida& reg() {
  // Never deleted, so the lists stay usable during static destruction.
  static auto* r = new RegistroSaida();
  return *r;
}
}  // namespace

void pedir_saida(int status) { throw PedidoSaida{status}; }

bool e_pedido_saida(const std::exception_ptr& e) {
  if (!e) return false;
  try {
    // An exception_ptr does not expose its type; rethrowing lets the catch clauses test it.
    std::rethrow_exception(e);
  } catch (const PedidoSaida&) {
    return true;
  } catch (...) {
    return false;
  }
}

void ao_sair(std::function<void()> escritor) {
  std::lock_guard lk(m);
  reg().escritores.push_back(std::move(escritor));
}

void ao_descarregar(std::function<void()> descarga) {
  std::lock_guard lk(m);
  reg().descargas.push_back(std::move(descarga));
}

void rodar_escritores_saida() {
  std::vector<std::function<void()>> lista;
  {
    std::lock_guard lk(m);
    if (reg().rodou) return;
    // Set before any writer runs, so a writer that calls back in here returns at once instead of
    // recursing.
    reg().rodou = true;
    lista = reg().escritores;
  }
  for (auto it = lista.rbegin(); it != lista.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      // One failing writer must not keep the others from running.
    }
  }
}

int executar_principal(const std::function<int()>& corpo) {
  int status = 0;
  try {
    status = corpo();
  } catch (const PedidoSaida& p) {
    status = p.status;
  } catch (...) {
    rodar_escritores_saida();
    throw;
  }
  rodar_escritores_saida();
  return status;
}

void sair_agora(int status) {
  std::vector<std::function<void()>> lista;
  {
    std::lock_guard lk(m);
    lista = reg().descargas;
  }
  // Oldest first, unlike the writers.
  for (auto& d : lista) {
    try {
      d();
    } catch (...) {
    }
  }
  std::cout.flush();
  std::cerr.flush();
  // Not fflush(nullptr): that waits on standard input while the console reader is blocked on it.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace nucleo
