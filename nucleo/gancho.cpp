/*
 * Keeps one process-wide list of live hooks: the base constructor adds the hook's address and the
 * destructor removes it, with one mutex guarding both the list and the notice function. State
 * queries return copies, so callers read them without the lock.
 */
#include "nucleo/gancho.hpp"

#include <algorithm>
#include <iostream>
#include <mutex>

namespace nucleo {

namespace {
struct Registro {
  std::mutex m;
  std::vector<const detalhe::RegistroGancho*> todos;
  std::function<void(std::string_view, std::string_view)> aviso;
};
Registro& registro() {
  static Registro* r = new Registro;  // outlives every static hook
  return *r;
}
}  // namespace

void definir_aviso_gancho(std::function<void(std::string_view nome, std::string_view parte)> aviso) {
  auto& r = registro();
  std::lock_guard g(r.m);
  r.aviso = std::move(aviso);
}

std::vector<EstadoGancho> ganchos() {
  auto& r = registro();
  std::lock_guard g(r.m);
  std::vector<EstadoGancho> v;
  v.reserve(r.todos.size());
  for (const auto* h : r.todos) v.push_back({h->nome(), h->parte(), h->ligado()});
  return v;
}

std::vector<EstadoGancho> ganchos_desligados(const std::vector<std::string_view>& prontas) {
  std::vector<EstadoGancho> v;
  for (auto& e : ganchos()) {
    if (e.ligado || std::find(prontas.begin(), prontas.end(), e.parte) == prontas.end()) continue;
    // Copies of a hook with the same name and part give one entry; the same name under another
    // part gives its own.
    bool repetido = std::any_of(v.begin(), v.end(), [&](const EstadoGancho& x) {
      return x.nome == e.nome && x.parte == e.parte;
    });
    if (!repetido) v.push_back(std::move(e));
  }
  return v;
}

namespace detalhe {

RegistroGancho::RegistroGancho(std::string_view nome, std::string_view parte)
    : nome_(nome), parte_(parte) {
  auto& r = registro();
  std::lock_guard g(r.m);
  r.todos.push_back(this);
}

RegistroGancho::~RegistroGancho() {
  auto& r = registro();
  std::lock_guard g(r.m);
  r.todos.erase(std::remove(r.todos.begin(), r.todos.end(), this), r.todos.end());
}

void RegistroGancho::avisar_desligado() const {
  // The exchange lets a single caller through even when several threads arrive at once. The flag
  // is never reset, so a hook plugged and later unplugged stays quiet.
  if (avisado_.exchange(true)) return;
  std::function<void(std::string_view, std::string_view)> aviso;
  {
    auto& r = registro();
    std::lock_guard g(r.m);
    // std::mutex is not recursive: a notice that met another unplugged hook while this lock was
    // held would lock it twice.
    aviso = r.aviso;
  }
  // Told outside the lock: the diary may itself call a hook.
  if (aviso)
    aviso(nome_, parte_);
  else
    std::cerr << "gancho não ligado: " << nome_ << " (" << parte_ << ")\n";
}

}  // namespace detalhe
}  // namespace nucleo
