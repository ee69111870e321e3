// The tasks a piece of work started, for whoever must know when they have ended.
//
//   std::vector<nucleo::Tarefa> iniciadas;
//   { nucleo::AnotarTarefas anotar(iniciadas); fazer(); }  // every spawn on this thread meanwhile
#pragma once
#include <vector>

#include "nucleo/tarefas.hpp"

namespace nucleo {

// While one lives, every task started on this thread is also added to `lista`. Nested ones each
// see only their own.
class AnotarTarefas {
 public:
  explicit AnotarTarefas(std::vector<Tarefa>& lista);
  ~AnotarTarefas();
  AnotarTarefas(const AnotarTarefas&) = delete;
  AnotarTarefas& operator=(const AnotarTarefas&) = delete;

 private:
  std::vector<Tarefa>* antes_;
};

}  // namespace nucleo
