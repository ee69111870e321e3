// The one way the Linux build starts another program. posix_spawn has no attribute for resource
// limits, and the program raises its own open-file limit at start-up: a browser, a game launcher or
// a helper started with that limit may misbehave (select() cannot take descriptors past 1,024), so
// each child gets back the limit the program itself was started with before it runs.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace plataforma::inicio {

struct Pedido {
  std::vector<std::string> args;  // args[0]: the program, looked up on PATH when it holds no '/'
  std::string pasta;              // the child's folder; empty: ours
  int saida = -1, erros = -1;     // descriptors for its output and errors; -1: /dev/null
  bool fechar_herdados = false;   // close every descriptor past the three streams
  bool sessao = true;             // a session of its own; false: a process group of its own
  bool todos_a_padrao = false;    // every signal to its default (else only those we catch)
  std::vector<int> a_padrao;      // these to their default too
  bool desbloquear = false;       // nothing blocked (else what the calling thread blocks)
  const std::map<std::string, std::string>* ambiente = nullptr;  // null: ours
};

// Starts it; the child's id, or the errno its start failed with in `erro` (the child then reaped).
pid_t iniciar(const Pedido& pedido, int& erro);

// The open-file soft limit the program was started with (kept when it was raised), or none.
bool limite_brando_de_partida(unsigned long long& brando);

}  // namespace plataforma::inicio
