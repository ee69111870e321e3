// A fake of the game mod's command API (GET /v1/server, POST /v1/server/exec) on a free
// 127.0.0.1 port. It records every command it receives (text, time, how many requests were in
// flight at that moment, the "key" header) and answers from a scripted table: rules tried in the
// order they were added, the first whose prefix matches the command answers (a rule may be limited
// to its next n uses), else the default answer ("OK" unless changed).
#pragma once
#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pares/servidor_http.hpp"

namespace pares {

struct ComandoRecebido {
  std::string comando;
  std::chrono::steady_clock::time_point quando;
  int em_andamento = 0;  // requests being answered when this one arrived, itself included
  std::optional<std::string> chave;  // the "key" header, when sent
};

class ModJogo {
 public:
  ModJogo();

  std::string base() const { return servidor_.base(); }
  unsigned short porta() const { return servidor_.porta(); }
  ServidorHttp& servidor() { return servidor_; }

  // What GET /v1/server answers (a JSON text by default shaped like the mod's).
  void info(std::string corpo);
  // Answer commands that begin with `prefixo` ("" matches every command) with `r`; `vezes` limits
  // the rule to its next n uses.
  void responder(std::string prefixo, Resposta r, std::optional<int> vezes = std::nullopt);
  // A rule of its own: answers when it gives a value. It runs under the mod's lock.
  void responder_com(std::function<std::optional<Resposta>(const std::string&)> regra);
  void padrao(Resposta r);
  // Routes of another peer on the same port, tried before the command API (outside the mod's
  // lock): an answer, or nothing to go on.
  void rotas(std::function<std::optional<Resposta>(const Pedido&)> r);
  // When set, a request without this "key" header gets 401.
  void exigir_chave(std::optional<std::string> chave);

  std::vector<ComandoRecebido> comandos() const;
  std::vector<std::string> textos() const;  // only the command texts, in arrival order
  bool esperar_comandos(std::size_t n, std::chrono::milliseconds limite) const;
  void limpar();

  // Ready-made answers.
  static Resposta ok(std::string contagens = "");  // "OK" or "OK " + contagens
  static Resposta erro(std::string motivo);         // "ERRO " + motivo
  static Resposta texto(std::string corpo, int status = 200);
  static Resposta json(std::string corpo);  // another mod answering with JSON
  static Resposta pendurar();               // never answers

 private:
  struct Regra {
    std::string prefixo;
    Resposta resposta;
    std::optional<int> vezes;
    std::function<std::optional<Resposta>(const std::string&)> funcao;
  };
  Resposta atender(const Pedido& p);

  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::string info_;
  std::vector<Regra> regras_;
  Resposta padrao_;
  std::optional<std::string> chave_;
  std::function<std::optional<Resposta>(const Pedido&)> rotas_;
  std::vector<ComandoRecebido> comandos_;
  ServidorHttp servidor_;  // last: it stops before the rest goes
};

// Decodes an application/x-www-form-urlencoded body into its fields.
std::vector<std::pair<std::string, std::string>> ler_formulario(const std::string& corpo);

}  // namespace pares
