// One row of the start-up's table of long-running tasks: the task's name and its function, already
// bound to the run state. The parts that own a task make its row; the start-up runs them all.
#pragma once
#include <functional>
#include <string>

#include "nucleo/tarefas.hpp"

namespace principal {

// A task function already bound to the run state and its extra arguments.
using FuncaoTarefa = std::function<nucleo::awaitable<void>()>;

struct TarefaLonga {
  std::string nome;
  FuncaoTarefa fn;
  bool apos_iniciar = true;  // held until the run starts; false: runs from the opening
};

}  // namespace principal
