// The Streamer.bot module on a manual clock, with a scripted Streamer.bot (every request recorded
// with the clock's reading) and an in-memory vault.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/streamerbot/streamerbot.hpp"
#include "nucleo/apoio_laco.hpp"
#include "nucleo/json.hpp"

namespace teste {

namespace sbm = modulos::streamerbot;
namespace sb = programa::streamerbot;

// One request as the module made it. Chat messages and actions go into the same list, which keeps
// their order relative to each other.
struct Chamada {
  std::string via;  // "chat" or "acao"
  std::string plat;
  std::string texto;
  json args;
  double t;  // monotonic reading, relative to the fixture's start
};

// The functions from rede() hold a pointer to this object, so it must stay in place and outlive
// the module that uses them.
struct RedeRoteirizada {
  std::vector<Chamada> chamadas;
  // Scripted answers per platform (empty: ok).
  std::map<std::string, std::deque<sb::Resultado>> chat, acao;
  double t0 = 0;
  // Outlives any one module, so one built later reads what an earlier one saved.
  json cofre = json::object();
  int gravacoes_cofre = 0;
  bool falhar_cofre = false;

  // Answers {fail, ok} give one failure and then ok on every later call. A platform with no script
  // gets a default Resultado.
  sb::Resultado proximo(std::map<std::string, std::deque<sb::Resultado>>& m, const std::string& plat) {
    auto& fila = m[plat];
    if (fila.empty()) return {};
    sb::Resultado r = fila.front();
    if (fila.size() > 1) fila.pop_front();  // the last answer repeats
    return r;
  }

  sbm::Rede rede() {
    sbm::Rede r;
    // Recorded before the answer is chosen, so refused requests appear in the list too.
    r.chat = [this](std::string, int, std::string, std::string plat, std::string texto, bool) {
      chamadas.push_back({"chat", plat, texto, json(), nucleo::relogio().monotonico() - t0});
      return proximo(chat, plat);
    };
    r.acao = [this](std::string, int, std::string, std::string, json args) {
      const std::string plat = args.value("plataforma", "");
      chamadas.push_back({"acao", plat, args.value("message", ""), args, nucleo::relogio().monotonico() - t0});
      return proximo(acao, plat);
    };
    r.testar = [](std::string, int, std::string, std::string) {
      sb::ResultadoTeste t;
      t.ok = false;
      t.codigo = "offline";
      t.erro = "sem Streamer.bot neste teste";
      return t;
    };
    r.procurar = [](int, std::string) { return std::vector<sb::Encontrado>{}; };
    r.cofre_ler = [this] { return cofre; };
    r.cofre_gravar = [this](const json& d) {
      // Thrown before anything is stored, so a failed write changes neither the vault nor the
      // count.
      if (falhar_cofre) throw std::runtime_error("cofre travado");
      cofre = d;
      ++gravacoes_cofre;
    };
    return r;
  }

  std::vector<std::string> resumo() const {
    std::vector<std::string> r;
    // The time loses its fraction: a call at 1.75 s ends in "@1".
    for (const auto& c : chamadas) r.push_back(c.via + " " + c.plat + " " + c.texto + " @" + std::to_string(static_cast<int>(c.t)));
    return r;
  }
};

inline sb::Resultado falha(std::string codigo, std::string erro) { return sb::Resultado{false, std::move(codigo), std::move(erro)}; }

// The module is declared last and so destroyed first, while the context, the network and the loop
// still exist.
struct ModuloSB : ::testing::Test {
  apoio::PastaTemporaria pasta;
  LacoManual lm;
  ContextoTeste t{json{{"streamerbot", {{"ligado", true}}}, {"jogador", "Steve"}}, pasta.caminho()};
  RedeRoteirizada rede;
  std::unique_ptr<sbm::Modulo> m;
  bool iniciado = true;

  void SetUp() override {
    // Read before the module is built, so the recorded times count from its start.
    rede.t0 = nucleo::relogio().monotonico();
    t.ctx->servicos.por<bool()>("iniciado", [this] { return iniciado; });
    criar();
  }
  void criar() {
    // When called again, the new module is built before the old one is destroyed.
    m = std::make_unique<sbm::Modulo>(*t.ctx, rede.rede());
    m->rede_no_laco = true;
  }

  // A message through the panel's editor; its id.
  std::string nova(json msg) {
    json r;
    lm.no_laco([&] { r = *m->api_post("salvar", json{{"msg", msg}}); });
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
    // refused save therefore returns an empty id.
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r.value("id", "");
  }
  json pedir(const std::string& caminho, const json& corpo = json::object()) {
    json r;
    lm.no_laco([&] { r = *m->api_post(caminho, corpo); });
    return r;
  }
  // Runs a task of the module until it ends, moving the clock in quarter seconds (at most `limite`).
  template <class F>
  nucleo::Tarefa rodar(F fazer, double limite = 3600) {
    auto tarefa = lm.iniciar(std::move(fazer));
    // If the limit is reached the task is returned unfinished, so the caller should check
    // terminou().
    for (double passado = 0; !tarefa.terminou() && passado < limite; passado += 0.25) lm.avancar(0.25);
    return tarefa;
  }
};

}  // namespace teste
