// A loop on a manual clock that also waits for the worker pool and the loop's HTTP calls, so tasks
// that send game commands can be driven to their end with simulated time; and a recording stand-in for
// the command runner.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/nucleo/apoio_laco.hpp"
#include "nucleo/pool.hpp"
#include "plataforma/http_laco.hpp"
#include "principal/comemoracoes/decoracao.hpp"

namespace teste {

using json = nlohmann::ordered_json;

// True while a worker of the program's pool or of the decoration commands' has work.
inline bool pools_ocupados() {
  return nucleo::MC_POOL().ocupadas() || nucleo::MC_POOL().na_fila() || principal::pool_enfeites().ocupadas() ||
         principal::pool_enfeites().na_fila();
}

// Lets the loop, the pool and the clock move until `pronto()`; the clock only moves while nothing
// else can happen, in steps of 10 ms.
inline void conduzir(LacoManual& m, const std::function<bool()>& pronto, double limite_simulado = 120.0) {
  double andou = 0;
  const auto fim_real = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pronto()) {
    ASSERT_LT(std::chrono::steady_clock::now(), fim_real) << "a tarefa não terminou";
    ASSERT_LT(andou, limite_simulado) << "tempo simulado esgotado";
    if (m.laco.rodar_pendentes()) continue;
    if (pools_ocupados() || plataforma::http_no_laco_em_andamento()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    if (m.laco.rodar_pendentes()) continue;
    m.relogio->avancar(0.01);
    andou += 0.01;
  }
  m.laco.rodar_pendentes();
}

// Starts `fazer` as a task and drives it to its end.
inline nucleo::Tarefa rodar(LacoManual& m, std::function<nucleo::awaitable<void>()> fazer) {
  nucleo::Tarefa t = m.iniciar(std::move(fazer));
  conduzir(m, [&] { return t.terminou(); });
  return t;
}

// The command runner replaced by a recorder: each command takes `duracao` simulated seconds and
// answers "OK" (or nothing for the commands that begin with `sem_resposta`).
struct ExecutorGravador {
  struct Chamada {
    std::string cmd;
    int retries;
    double inicio, fim = -1;
  };
  std::shared_ptr<std::vector<Chamada>> chamadas = std::make_shared<std::vector<Chamada>>();
  double duracao = 0;
  std::string sem_resposta = "\x01";

  ExecutorGravador() { instalar(); }
  ~ExecutorGravador() { principal::definir_executor_comandos(nullptr); }

  void instalar() {
    auto lista = chamadas;
    principal::definir_executor_comandos(
        [this, lista](const json&, std::string cmd, int retries) -> nucleo::awaitable<std::optional<std::string>> {
          return gravar(lista, std::move(cmd), retries, duracao, sem_resposta);
        });
  }

  static nucleo::awaitable<std::optional<std::string>> gravar(std::shared_ptr<std::vector<Chamada>> lista,
                                                             std::string cmd, int retries, double duracao,
                                                             std::string sem) {
    const std::size_t i = lista->size();
    lista->push_back({cmd, retries, nucleo::relogio().monotonico()});
    if (duracao > 0) co_await nucleo::dormir(duracao);
    (*lista)[i].fim = nucleo::relogio().monotonico();
    if (cmd.rfind(sem, 0) == 0) co_return std::nullopt;
    co_return std::string("OK");
  }

  std::vector<std::string> textos() const {
    std::vector<std::string> r;
    for (const auto& c : *chamadas) r.push_back(c.cmd);
    return r;
  }
};

// The run's counters replaced by a recorder.
struct ContagemGravada {
  std::shared_ptr<std::vector<std::string>> nomes = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<int> evento = std::make_shared<int>(0);
  ContagemGravada() {
    auto n = nomes;
    auto e = evento;
    principal::definir_contagem_comandos({[n](std::string_view s) { n->emplace_back(s); }, [e] { ++*e; }});
  }
  ~ContagemGravada() { principal::definir_contagem_comandos({}); }
  int quantos(const std::string& nome) const {
    int k = 0;
    for (const auto& s : *nomes) k += s == nome;
    return k;
  }
};

inline principal::Palco palco_de(std::shared_ptr<json> cfg, std::size_t esperando = 0, bool seguir = true) {
  return {[cfg] { return std::const_pointer_cast<const json>(std::make_shared<json>(*cfg)); },
          [seguir] { return seguir; }, [esperando] { return esperando; }};
}

}  // namespace teste
