// The listener a Minecraft Bedrock game reaches with `/connect`: one TCP port, an address filter,
// the WebSocket upgrade, and a running Sessao handed to its user for every upgraded connection.
//
//   programa::bedrock::Servidor srv(47262, [](std::shared_ptr<Sessao> s) { ... },
//                                   registro, "0.0.0.0", VERSAO_COMANDO, e_da_rede_de_casa);
//   int porta = srv.iniciar();    // std::system_error when the port cannot be taken
//   ...
//   srv.parar();                  // no more connections; sessions handed over live on
//
// Left to its defaults it listens on 127.0.0.1 and admits only 127.0.0.1. The accept loop runs on
// "bedrock-servidor"; each upgrade and the callback that follows it on a thread of its own
// ("bedrock-conexao"). The server decides nothing about pairing and keeps no list of sessions:
// a session lives as long as its user holds it.
//
// The destructor stops the server and waits for its threads, callbacks still running included:
// once it returns, nothing of the server runs and no callback of its user is called.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "programa/bedrock/conexao/bedrock_sessao.hpp"

namespace programa::bedrock {

class Servidor {
 public:
  using AoConectar = std::function<void(std::shared_ptr<Sessao>)>;
  // The peer's IPv4 address in dotted form; true admits it. A failure counts as false.
  using AceitaIp = std::function<bool(const std::string&)>;

  // Stores the arguments; opens nothing. Without `aceita_ip`, only "127.0.0.1" is admitted.
  Servidor(int porta, AoConectar ao_conectar, Registro registro = {},
           std::string host = "127.0.0.1", int versao_comando = VERSAO_COMANDO,
           AceitaIp aceita_ip = {});
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  // Opens the port (0: the system's choice) and starts accepting; the port now listened on.
  // std::system_error when the socket cannot be made, bound or put to listening (nothing then
  // keeps running); ErroBedrock when started before or stopped.
  int iniciar();
  // Stops accepting and drops the upgrades under way; callbacks already running finish, and
  // sessions already handed over stay open. Any thread, any number of times, before iniciar too.
  void parar();

  // The port asked for; after iniciar, the port bound.
  int porta() const;
  const std::string& host() const { return host_; }
  int versao_comando() const { return versao_comando_; }
  // Connections closed at once because too many upgrades were under way.
  std::uint64_t recusadas() const;
  // Upgrades cut because a newer connection from the same address took their place.
  std::uint64_t cedidas() const;

 private:
  struct Estado;
  std::shared_ptr<Estado> e_;
  std::string host_;
  int versao_comando_;
  std::thread aceitador_;
};

}  // namespace programa::bedrock
