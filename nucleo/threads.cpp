#include "nucleo/threads.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <exception>
#include <mutex>

#include "nucleo/saida.hpp"

#if defined(__MINGW32__)
// MinGW keeps thread_local variables in emulated TLS, whose storage a thread-exit key destructor
// frees, while the C++ runtime runs thread_local destructors from a key of its own. The keys run
// in the order they were made, and emulated TLS makes its key at the first thread_local access:
// the destructors then ran on freed storage and corrupted the heap as threads ended. Registering
// one destructor before anything touches a thread_local makes the C++ runtime's key the first.
extern "C" int __cxa_thread_atexit(void (*)(void*), void*, void*);
extern "C" void* __dso_handle;
namespace {
void nada(void*) {}
struct OrdemDasChaves {
  OrdemDasChaves() {
    static char marca;
    __cxa_thread_atexit(nada, &marca, &__dso_handle);
  }
};
__attribute__((init_priority(101))) OrdemDasChaves ordem_das_chaves;
}  // namespace
#endif

namespace nucleo {

namespace {
thread_local std::string nome_thread;
}  // namespace

void relatar_no_erro_padrao(std::string_view onde) {
  const std::string texto = descrever_excecao_atual();
  std::fprintf(stderr, "erro em %.*s: %s\n", static_cast<int>(onde.size()), onde.data(), texto.c_str());
}

std::string nome_do_tipo(const std::exception& e) {
  std::string tipo = typeid(e).name();
  int st = 0;
  char* nome = abi::__cxa_demangle(tipo.c_str(), nullptr, nullptr, &st);
  if (st == 0 && nome) tipo = nome;
  std::free(nome);
  auto p = tipo.rfind("::");
  if (p != std::string::npos) tipo = tipo.substr(p + 2);
  return tipo;
}

std::string tipo_e_texto_atual() {
  try {
    throw;
  } catch (const std::exception& e) {
    return nome_do_tipo(e) + ": " + e.what();
  } catch (...) {
    return "erro: " + descrever_excecao_atual();
  }
}

std::string descrever_excecao_atual() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const PedidoSaida& p) {
    return "pedido de saída (" + std::to_string(p.status) + ")";
  } catch (...) {
    return "falha desconhecida";
  }
}

void corpo_de_thread(const std::string& nome, const std::function<void()>& corpo) noexcept {
  try {
    // A pool's worker runs every job under its own name: told to the system once.
    if (nome_thread != nome) {
      nome_thread = nome;
      if (NomearNoSistema f = nomear_no_sistema.load()) f(nome);
    }
  } catch (...) {
  }
  try {
    corpo();
  } catch (const PedidoSaida&) {
    // An exit request inside a thread only ends that thread.
  } catch (...) {
    try {
      relato_thread("thread '" + nome + "'");
    } catch (...) {
      // The report itself failed: nothing more can be done without risking the process.
    }
  }
}

std::thread iniciar_thread(std::string nome, std::function<void()> corpo) {
  return std::thread([nome = std::move(nome), corpo = std::move(corpo)] { corpo_de_thread(nome, corpo); });
}

const std::string& nome_da_thread() { return nome_thread; }

}  // namespace nucleo
