// Ending the process.
//
//   throw nucleo::PedidoSaida{77};         // or nucleo::pedir_saida(77): unwinds to main
//   nucleo::ao_sair([] { escrever_fim(); });   // exit-time writers, run by executar_principal
//   nucleo::sair_agora(0);                // `sair` and the restart: flush, then end at once
//
// main() runs its body through executar_principal, which turns an exit request into the status,
// then runs the exit-time writers (newest first, each under its own catch) and returns the status.
// PedidoSaida is deliberately not a std::exception, so `catch (const std::exception&)` in
// ordinary handlers lets it pass; code that catches everything must rethrow it.
#pragma once
#include <exception>
#include <functional>

namespace nucleo {

struct PedidoSaida {
  int status = 0;
};

[[noreturn]] void pedir_saida(int status);

// True when `e` holds an exit request.
bool e_pedido_saida(const std::exception_ptr& e);

// Registers a writer to run once at normal exit.
void ao_sair(std::function<void()> escritor);
// Registers a flush that sair_agora runs before ending the process (the diary file, logs).
void ao_descarregar(std::function<void()> descarga);

// Runs the exit-time writers once (later calls do nothing).
void rodar_escritores_saida();

// Runs `corpo`; an exit request becomes its status. Then the exit-time writers run.
int executar_principal(const std::function<int()>& corpo);

// Runs the flushes, flushes the standard streams and ends the process with `status` at once
// (no exit-time writers, no destructors).
[[noreturn]] void sair_agora(int status);

}  // namespace nucleo
