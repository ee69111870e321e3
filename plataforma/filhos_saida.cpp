// The children that end with the program, on either system: the handles know how to end their
// own kind of process.
#include <algorithm>
#include <mutex>
#include <vector>

#include "plataforma/filhos.hpp"

namespace plataforma {

namespace {

struct FilhosDaSaida {
  std::mutex m;
  std::vector<std::shared_ptr<Filho>> filhos;
};
// Never destroyed: the exit path runs while other threads may still hand one over.
FilhosDaSaida& registro() {
  static auto* r = new FilhosDaSaida;
  return *r;
}

}  // namespace

void encerrar_na_saida(std::shared_ptr<Filho> filho) {
  if (!filho) return;
  FilhosDaSaida& r = registro();
  std::lock_guard g(r.m);
  // The ended ones go at each new one: a program open for days keeps only its live windows.
  std::erase_if(r.filhos, [](const std::shared_ptr<Filho>& f) { return f->codigo().has_value(); });
  r.filhos.push_back(std::move(filho));
}

int encerrar_filhos_da_saida() {
  std::vector<std::shared_ptr<Filho>> filhos;
  try {
    FilhosDaSaida& r = registro();
    std::lock_guard g(r.m);
    filhos.swap(r.filhos);
  } catch (...) {
    return 0;
  }
  int n = 0;
  for (const auto& f : filhos) {
    if (f->codigo()) continue;
    f->encerrar();
    ++n;
  }
  return n;
}

}  // namespace plataforma
