// The program's game services as the queue chat modes reach them, faked: every command is kept;
// the probe's "say" line lands in a temporary latest.log while the fake pack "runs"; a saves folder
// with one world; the intake's give-backs, the panel events and the announcements kept in order.
// Everything runs on a hand-driven loop with a manual clock.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "modulos/contrato.hpp"
#include "nucleo/apoio_laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"

namespace teste {

class JogoFalso {
 public:
  using json = nlohmann::ordered_json;
  apoio::PastaTemporaria pasta;
  std::filesystem::path raiz = pasta.caminho() / "mc", saves = raiz / "saves", mundo = saves / "Mundo1",
                        log = raiz / "logs" / "latest.log";

  std::vector<std::string> cmds;        // every command, by either route, in order
  std::vector<double> quando;           // the monotonic clock at each of them
  // mc_exec's answer to its i-th call (from 0): a text, or none to fail. Unset: `resposta` and
  // `exec_entrega` decide.
  std::function<std::optional<std::string>(std::size_t i)> exec_por_linha;
  bool responde = true;                 // mc_cmd answers (else none)
  bool exec_entrega = true;             // mc_exec delivers (else it fails)
  std::string resposta;                 // what the game answers
  bool pacote_vivo = true;              // the probe's text reaches the log
  std::optional<bool> mc_ok;            // none: no such service
  bool bedrock = false;                 // mc_bedrock: the live on Bedrock, this Java world on the PC
  bool pausado = false;
  std::vector<std::string> devolvidos;  // pendente_menos
  std::vector<json> eventos;            // painel_evento's fields
  std::vector<std::pair<std::string, std::string>> avisos;
  bool aviso_falha = false;

  JogoFalso() {
    std::filesystem::create_directories(mundo);
    std::filesystem::create_directories(log.parent_path());
    std::ofstream(mundo / "level.dat") << "x";
    std::ofstream(mundo / "session.lock") << "x";
    std::ofstream(log) << "";
  }

  void ligar(modulos::Contexto& ctx) {
    auto& t = ctx.servicos;
    t.por<nucleo::awaitable<std::optional<std::string>>(std::string, int)>(
        "mc_cmd", [this](std::string c, int) { return cmd(this, std::move(c)); });
    t.por<nucleo::awaitable<std::string>(std::string)>("mc_exec", [this](std::string c) { return exec(this, std::move(c)); });
    t.por<std::pair<std::string, std::string>()>("mc_achar", [this] { return std::pair(raiz.string(), log.string()); });
    t.por<std::optional<std::string>()>("mundo_saves", [this] { return std::optional<std::string>(saves.string()); });
    t.por<bool()>("mc_ok", [this] { return !mc_ok || *mc_ok; });
    t.por<bool()>("mc_bedrock", [this] { return bedrock; });
    t.por<bool()>("pausado", [this] { return pausado; });
    t.por<void(std::string)>("pendente_menos", [this](std::string u) { devolvidos.push_back(std::move(u)); });
    t.por<void(std::string, std::optional<long long>, json)>(
        "painel_evento", [this](std::string, std::optional<long long>, json c) { eventos.push_back(std::move(c)); });
    t.por<nucleo::awaitable<void>(std::string, std::string)>(
        "avisar_escolha", [this](std::string n, std::string b) { return avisar(this, std::move(n), std::move(b)); });
  }

  // The commands that contain `parte`.
  std::vector<std::string> com(const std::string& parte) const {
    std::vector<std::string> r;
    for (const auto& c : cmds)
      if (c.find(parte) != std::string::npos) r.push_back(c);
    return r;
  }

 private:
  void ouvir(const std::string& c) {
    cmds.push_back(c);
    quando.push_back(nucleo::relogio().monotonico());
    const auto i = c.find("say [QZV] ok ");
    if (i != std::string::npos && pacote_vivo && responde)
      std::ofstream(log, std::ios::app) << "[12:00:00] [Server thread/INFO]: [Server] " << c.substr(i + 4) << "\n";
  }
  static nucleo::awaitable<std::optional<std::string>> cmd(JogoFalso* j, std::string c) {
    j->ouvir(c);
    if (!j->responde) co_return std::nullopt;
    co_return j->resposta;
  }
  static nucleo::awaitable<std::string> exec(JogoFalso* j, std::string c) {
    j->ouvir(c);
    if (j->exec_por_linha) {
      auto r = j->exec_por_linha(j->cmds.size() - 1);
      if (!r) throw std::runtime_error("o jogo não respondeu");
      co_return *r;
    }
    if (!j->exec_entrega) throw std::runtime_error("o jogo não respondeu");
    co_return j->resposta;
  }
  static nucleo::awaitable<void> avisar(JogoFalso* j, std::string n, std::string b) {
    j->avisos.emplace_back(n, b);
    if (j->aviso_falha) throw std::runtime_error("sem palco");
    co_return;
  }
};

// Runs the task made by `fazer` on the hand-driven loop until it ends, moving the clock in small
// steps (at most `limite` seconds). True when it ended.
inline bool rodar(LacoManual& l, std::function<nucleo::awaitable<void>()> fazer, double limite = 120.0) {
  auto t = l.iniciar(std::move(fazer));
  for (double s = 0; s <= limite && !t.terminou(); s += 0.05) l.avancar(0.05, 0.05);
  if (t.terminou() && t.falha()) std::rethrow_exception(t.falha());
  return t.terminou();
}

// A mode's console test against a game that refuses it, cuts its reply or runs out of time (the
// game took the command and may have run it) or does not answer: the line each gives after
// `prefixo`.
struct CasoDoTeste {
  bool responde;
  std::string resposta, linha;
};
inline std::vector<CasoDoTeste> casos_do_teste(const std::string& prefixo) {
  return {{true, "Unknown or incomplete command, see below for error",
           prefixo + "o teste não rodou: o jogo recusou: Unknown or incomplete command, see below for error."},
          {true, "CORTADA a resposta veio cortada (partial message)",
           prefixo + "o teste pode ter rodado: a resposta do jogo veio cortada (o comando pode ter rodado)."},
          {true, "TEMPO", prefixo + "o teste pode ter rodado: o jogo demorou demais para responder."},
          {false, "", prefixo + "o teste não rodou: o Minecraft não respondeu."}};
}

}  // namespace teste
