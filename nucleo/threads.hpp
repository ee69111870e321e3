// Threads of our own: every one has a name and a body that catches everything.
//
//   std::thread t = nucleo::iniciar_thread("painel", [] { servir(); });
//
// A failure that leaves the body is reported through the failure hook (called inside the catch
// handler, with the failure current, and the place "thread '<nome>'") and ends only that thread.
// An exit request (nucleo::PedidoSaida) leaving a thread ends it quietly. The start-up plugs the
// diary into the hook:  nucleo::relato_thread.ligar(principal::diario_excecao);
#pragma once
#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "nucleo/gancho.hpp"

namespace nucleo {

// Called inside a catch handler; `onde` names the place of the failure.
using RelatoFalha = std::function<void(std::string_view onde)>;

// Inside a catch handler: "erro em <onde>: <texto>" on standard error, what the failure hooks
// answer while the program has not plugged its diary in.
void relatar_no_erro_padrao(std::string_view onde);

// The failure hook of threads.
inline Gancho<void(std::string_view onde)> relato_thread{"relato_thread", "nucleo",
                                                         relatar_no_erro_padrao};

// Gives a thread's name to the operating system as the thread takes it (plugged by the program:
// the runtime makes no system call of its own); unplugged, the name lives only in nome_da_thread.
// A plain pointer rather than a hook object: threads may start before any static object is made
// and run after they are gone, and a pointer is valid for the whole process.
using NomearNoSistema = void (*)(const std::string& nome);
inline std::atomic<NomearNoSistema> nomear_no_sistema{nullptr};

// Starts a named thread running `corpo`.
std::thread iniciar_thread(std::string nome, std::function<void()> corpo);

// Runs `corpo` as the body of the named thread it is called on (for threads made elsewhere).
void corpo_de_thread(const std::string& nome, const std::function<void()>& corpo) noexcept;

// The name given to the calling thread ("" for threads not started here).
const std::string& nome_da_thread();

// Text of the failure being handled (inside a catch handler): type-independent `what()` or a
// generic description.
std::string descrever_excecao_atual();

// The failure's type name without its namespaces ("filesystem_error", "ErroMod"), for the
// "kind: text" form of user messages.
std::string nome_do_tipo(const std::exception& e);
// "kind: text" of the failure being handled (inside a catch handler).
std::string tipo_e_texto_atual();

}  // namespace nucleo
