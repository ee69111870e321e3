// A fake update service on a free 127.0.0.1 port, at the byte level: it records each request and
// answers each path as the test scripts it, including what a conforming server never sends (a
// body longer than declared, a cut body, a stall after the head).
//
//   pares::ServicoAtualizacao s;
//   s.roteiro("/v1/checar", pares::Deixa::corpo(R"({"proximo": 900})"));
//   s.roteiro("/v1/zip/9.0.0", pares::Deixa::redirecionar("http://127.0.0.1:1/x"));
//   ... s.pedidos()[0].corpo
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pares/tcp_roteirizado.hpp"

namespace pares {

struct Deixa {
  enum class Tipo { corpo, redirecionar, declarar, pedacos, parar, status, cortar, gotejar };
  Tipo tipo = Tipo::corpo;
  std::string corpo;     // the body (or, for redirecionar, the Location)
  int status = 200;
  std::size_t declarado = 0;  // declarar: the Content-Length sent with `corpo`

  static Deixa de_corpo(std::string c, int status = 200) { return {Tipo::corpo, std::move(c), status, 0}; }
  static Deixa redirecionar(std::string local, int status = 302) { return {Tipo::redirecionar, std::move(local), status, 0}; }
  // The head says `n` bytes; the body sent is `c` (shorter or longer as the test likes).
  static Deixa declarar(std::string c, std::size_t n) { return {Tipo::declarar, std::move(c), 200, n}; }
  // Chunked transfer: no length, the body in pieces.
  static Deixa em_pedacos(std::string c) { return {Tipo::pedacos, std::move(c), 200, 0}; }
  // The head, then nothing until the client leaves.
  static Deixa travar() { return {Tipo::parar, {}, 200, 0}; }
  // Declares the whole body, sends half of it and closes.
  static Deixa cortar(std::string c) { return {Tipo::cortar, std::move(c), 200, 0}; }
  // Declares the whole body and sends it one byte every `ms` milliseconds, until the client leaves.
  static Deixa gotejar(std::string c, std::size_t ms) { return {Tipo::gotejar, std::move(c), 200, ms}; }
};

struct PedidoServico {
  std::string metodo, caminho, cabeca, corpo;
};

class ServicoAtualizacao {
 public:
  ServicoAtualizacao();
  unsigned short porta() const { return tcp_->porta(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(porta()); }
  void roteiro(const std::string& caminho, Deixa d);
  std::vector<PedidoServico> pedidos() const;
  // How many requests named that path.
  std::size_t pedidos_de(const std::string& caminho) const;

 private:
  void atender(LadoTcp& l);
  mutable std::mutex m_;
  std::map<std::string, Deixa> roteiros_;
  std::vector<PedidoServico> pedidos_;
  std::unique_ptr<TcpRoteirizado> tcp_;
};

}  // namespace pares
