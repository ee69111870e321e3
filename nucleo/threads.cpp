#include "nucleo/threads.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <exception>
#include <mutex>

#include "nucleo/saida.hpp"

namespace nucleo {

namespace {
std::mutex relato_m;
RelatoFalha& relato() {
  static auto* r = new RelatoFalha();
  return *r;
}
thread_local std::string nome_thread;

void relatar_padrao(std::string_view onde) {
  const std::string texto = descrever_excecao_atual();
  std::fprintf(stderr, "erro em %.*s: %s\n", static_cast<int>(onde.size()), onde.data(), texto.c_str());
}
}  // namespace

void definir_relato_thread(RelatoFalha r) {
  std::lock_guard lk(relato_m);
  relato() = std::move(r);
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
  nome_thread = nome;
  try {
    corpo();
  } catch (const PedidoSaida&) {
    // An exit request inside a thread only ends that thread.
  } catch (...) {
    RelatoFalha r;
    {
      std::lock_guard lk(relato_m);
      r = relato();
    }
    try {
      if (r)
        r("thread '" + nome + "'");
      else
        relatar_padrao("thread '" + nome + "'");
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
