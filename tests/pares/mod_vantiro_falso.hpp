// A fake of the program's companion game mod, on the same port as the game's command API (a
// ModJogo): GET /v1/server names it "Vantiro"; its own routes under /vantiro/v1/ (info, estado,
// exec, acao, acoes, parar, and eventos held open as "data:" lines) check X-Vantiro-Chave and
// answer 401 with an `erro` to a wrong key. It keeps a temporary game folder whose
// config/vantiro.json holds its port and key (and a logs/latest.log the test may append to).
#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pares/mod_jogo.hpp"

namespace pares {

class ModVantiroFalso {
 public:
  using json = nlohmann::ordered_json;
  static constexpr const char* CHAVE = "chave-do-mod-falso-0123456789";

  explicit ModVantiroFalso(std::string chave = CHAVE);
  ~ModVantiroFalso();

  ModJogo& jogo() { return jogo_; }
  std::string base() const { return jogo_.base(); }
  unsigned short porta() const { return jogo_.porta(); }
  const std::string& chave() const { return chave_; }
  const std::filesystem::path& pasta_jogo() const { return pasta_; }
  // Appends lines (each ended by "\n") to logs/latest.log.
  void escrever_log(const std::vector<std::string>& linhas);

  // What the routes answer.
  void info(json j);
  void estado(json j);
  // How the next orders of /acao end: the answer to the POST (a status and a body), then the
  // summary /acoes reports once it has been asked `polls` times (in state "andando" before).
  struct RoteiroAcao {
    int status = 200;
    json resposta;                // empty: {"ok": true, "id": <next id>}
    json fim;                     // the ended summary's extra members ({"estado": "feita", ...})
    int polls = 0;
  };
  void roteiro_acao(RoteiroAcao r);
  std::vector<json> acoes_recebidas() const;  // the orders posted, in order
  std::vector<json> execs_recebidos() const;  // the bodies of /exec
  int paradas() const;

  // The stream: a notice (its id given here, growing) kept and sent to open streams; a connection
  // asking `desde` gets the kept notices with a greater id first.
  long long avisar(json aviso);
  // Sends a raw line to the open streams (for malformed lines).
  void linha_crua(std::string linha);
  // Ends every open stream at once.
  void derrubar();
  // While stalled, open streams send nothing (not even the kept notices).
  void travar(bool sim);
  // The targets of every /eventos request, in order.
  std::vector<std::string> pedidos_eventos() const;
  // Waits until n /eventos requests arrived.
  bool esperar_conexoes(std::size_t n, std::chrono::milliseconds limite) const;
  int streams_abertos() const;

 private:
  std::optional<Resposta> rota(const Pedido& p);
  Resposta responder_json(const json& j, int status = 200) const;

  std::string chave_;
  std::filesystem::path pasta_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  json info_, estado_;
  RoteiroAcao roteiro_;
  struct Acao {
    json id;
    int polls_restantes;
    json fim;
  };
  std::vector<Acao> acoes_;
  std::vector<json> recebidas_, execs_;
  int paradas_ = 0;
  long long proximo_id_ = 0, proxima_acao_ = 7;
  std::vector<std::pair<long long, std::string>> avisos_;  // (id, line) of every notice
  std::vector<std::string> cruas_;                          // raw lines not yet sent, per stream
  unsigned geracao_ = 0;  // bumped by derrubar()
  bool travado_ = false;
  int abertos_ = 0;
  std::vector<std::string> pedidos_eventos_;
  ModJogo jogo_;  // last: its server stops before the rest goes
};

}  // namespace pares
