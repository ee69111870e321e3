#include "nucleo/guarda.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "nucleo/saida.hpp"

namespace nucleo {

namespace {
// GUARDA's failure counts, by task name; only the loop thread touches them.
std::map<std::string, int, std::less<>>& falhas() {
  static auto* f = new std::map<std::string, int, std::less<>>();
  return *f;
}

std::string sem_decimais(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f", s);
  return b;
}

// A failure the guard lets through: a cancellation of this task, or a request to end the program.
bool passa_direto(const std::exception_ptr& e) {
  return e_pedido_saida(e) || (e_cancelamento(e) && tarefa_cancelada());
}
}  // namespace


int falhas_da_guarda(std::string_view nome) {
  auto it = falhas().find(nome);
  return it == falhas().end() ? 0 : it->second;
}

std::string texto_da_guarda(std::string_view nome, int n, double pausa_s, bool religar) {
  std::string t = "parte '" + std::string(nome) + "' (parou com erro; ";
  if (religar)
    t += "religando em " + sem_decimais(pausa_s) + "s, " + std::to_string(n) + "ª vez)";
  else
    t += "não repete)";
  return t;
}

awaitable<void> _guardado(std::string nome, std::function<awaitable<void>()> fabrica, bool religar, double pausa) {
  for (;;) {
    std::exception_ptr falha;
    try {
      awaitable<void> run = fabrica();
      co_await std::move(run);
      co_return;
    } catch (...) {
      falha = std::current_exception();
    }
    if (passa_direto(falha)) std::rethrow_exception(falha);
    const int n = ++falhas()[nome];
    const double espera = std::min(60.0, pausa * n);
    try {
      std::rethrow_exception(falha);
    } catch (...) {
      try {
        relato_guarda(texto_da_guarda(nome, n, espera, religar));
      } catch (...) {
        // A failing report must not stop the guard.
      }
    }
    if (!religar) co_return;
    co_await dormir(espera);
  }
}

}  // namespace nucleo
