#include "nucleo/gancho.hpp"

#include <algorithm>
#include <iostream>
#include <mutex>

namespace nucleo {

namespace {
struct Registro {
  std::mutex m;
  std::vector<const detalhe::RegistroGancho*> todos;
  std::function<void(std::string_view, int)> aviso;
};
Registro& registro() {
  static Registro* r = new Registro;  // outlives every static hook
  return *r;
}
}  // namespace

void definir_aviso_gancho(std::function<void(std::string_view nome, int subsistema)> aviso) {
  auto& r = registro();
  std::lock_guard g(r.m);
  r.aviso = std::move(aviso);
}

std::vector<EstadoGancho> ganchos() {
  auto& r = registro();
  std::lock_guard g(r.m);
  std::vector<EstadoGancho> v;
  v.reserve(r.todos.size());
  for (const auto* h : r.todos) v.push_back({h->nome(), h->subsistema(), h->ligado()});
  return v;
}

std::vector<EstadoGancho> ganchos_desligados(const std::vector<int>& prontos) {
  std::vector<EstadoGancho> v;
  for (auto& e : ganchos()) {
    if (e.ligado || std::find(prontos.begin(), prontos.end(), e.subsistema) == prontos.end()) continue;
    bool repetido = std::any_of(v.begin(), v.end(), [&](const EstadoGancho& x) {
      return x.nome == e.nome && x.subsistema == e.subsistema;
    });
    if (!repetido) v.push_back(std::move(e));
  }
  return v;
}

namespace detalhe {

RegistroGancho::RegistroGancho(std::string_view nome, int subsistema)
    : nome_(nome), subsistema_(subsistema) {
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
  if (avisado_.exchange(true)) return;
  std::function<void(std::string_view, int)> aviso;
  {
    auto& r = registro();
    std::lock_guard g(r.m);
    aviso = r.aviso;
  }
  // Told outside the lock: the diary may itself call a hook.
  if (aviso)
    aviso(nome_, subsistema_);
  else
    std::cerr << "gancho não ligado: " << nome_ << " (subsistema " << subsistema_ << ")\n";
}

}  // namespace detalhe
}  // namespace nucleo
