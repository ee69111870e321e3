// A world for running actions: a run State, the scripted fake game mod (every command recorded
// with the simulated time it arrived at), the action engine's console and diary lines, and a loop
// on the manual clock that also waits for the worker pool.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/de_fora.hpp"
#include "tests/principal/apoio/apoio_celebracao.hpp"
#include "tests/principal/apoio/apoio_state.hpp"
#include "pares/mod_jogo.hpp"
#include "principal/acoes/corpo_acao.hpp"
#include "principal/rodada/motor.hpp"
#include "principal/rodada/trabalhadores.hpp"
#include "principal/rodada/vigias.hpp"

namespace teste_acao {

using principal::Acao;
using principal::Opcao;
using principal::Relatorio;
using pares::ModJogo;
using json = nlohmann::ordered_json;

inline bool tem(const std::string& s, const std::string& p) { return s.find(p) != std::string::npos; }

inline Acao acao(std::string nome, std::vector<std::string> linhas, std::vector<Opcao> opcoes = {}, double segurar = 0) {
  Acao a;
  a.nome = std::move(nome);
  a.linhas = std::move(linhas);
  a.opcoes = std::move(opcoes);
  a.segurar_fila = segurar;
  return a;
}

// One run's world, ready for a run of the action runner.
struct Mundo {
  teste::LacoManual l;
  teste_state::Ambiente amb;
  ModJogo mod;
  std::unique_ptr<principal::State> st;
  std::vector<std::string> console, diario;
  std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::pair<double, std::string>>> recebidos =
      std::make_shared<std::vector<std::pair<double, std::string>>>();
  nucleo::Tarefa tarefa;
  json resultado = "nada";

  Mundo() {
    amb.mudar([this](json& c) {
      c["minecraft_api"] = mod.base();
      c["jogador"] = "Streamer01";
      c["stronghold_ao_vivo"] = false;
      c["bloquear_end"] = false;
    });
    st = amb.state();
    principal::definir_saida_motor({[this](std::string_view t) { console.push_back(nucleo::sem_marcas_de_fora(t)); },
                                    [this](std::string_view t) { diario.push_back(nucleo::sem_marcas_de_fora(t)); },
                                    [this](std::string_view tag, std::string_view t, bool) {
                                      diario.push_back(std::string(tag) + " " + nucleo::sem_marcas_de_fora(t));
                                    }});
    auto mm = m;
    auto rec = recebidos;
    mod.responder_com([mm, rec](const std::string& cmd) -> std::optional<pares::Resposta> {
      std::lock_guard lk(*mm);
      rec->emplace_back(nucleo::relogio().monotonico(), cmd);
      return std::nullopt;
    });
    principal::CAES.visto = false;
  }
  ~Mundo() {
    principal::definir_saida_motor({});
    principal::definir_servicos_acao({});
  }

  void config(const std::function<void(json&)>& f) { amb.mudar(f); }

  void iniciar(Acao a, std::string nick = "Ana", long long repeat = 1, std::shared_ptr<Relatorio> rel = nullptr,
               std::string gift = "Rosa", long long coins = 1) {
    tarefa = l.iniciar([this, a, nick, repeat, rel, gift, coins]() -> nucleo::awaitable<void> {
      auto aw = principal::_run_action_corpo(*st, a, nick, "user_" + nick, gift, repeat, coins, rel);
      resultado = co_await std::move(aw);
    });
  }
  void ate_o_fim() { teste::conduzir(l, [this] { return tarefa.terminou(); }); }
  json rodar(Acao a, std::string nick = "Ana", long long repeat = 1, std::shared_ptr<Relatorio> rel = nullptr) {
    iniciar(std::move(a), std::move(nick), repeat, std::move(rel));
    ate_o_fim();
    return resultado;
  }

  std::vector<std::pair<double, std::string>> cmds() const {
    std::lock_guard lk(*m);
    return *recebidos;
  }
  std::vector<std::string> textos() const {
    std::vector<std::string> r;
    for (const auto& [t, c] : cmds()) r.push_back(c);
    return r;
  }
  // Simulated time (from the clock's start) at which the first command holding `p` arrived; -1: none.
  double quando(const std::string& p) const {
    for (const auto& [t, c] : cmds())
      if (tem(c, p)) return t - 1000.0;
    return -1;
  }
  long long contar(const std::string& p) const {
    long long n = 0;
    for (const auto& c : textos()) n += tem(c, p);
    return n;
  }
};

}  // namespace teste_acao
