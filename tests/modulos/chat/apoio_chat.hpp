// The chat module on a test context and a manual clock.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/apoio_contexto.hpp"
#include "modulos/chat/chat.hpp"
#include "nucleo/relogio.hpp"

namespace teste {

struct Chat {
  // Without a clock of its own choosing, a test gets a new manual one. Tests with a loop pass the
  // loop's clock, so that one advance moves both the sends and the module.
  explicit Chat(json cfg = json::object(), std::shared_ptr<nucleo::RelogioManual> r = nullptr)
      : relogio(r ? r : std::make_shared<nucleo::RelogioManual>()), troca(relogio), c(std::move(cfg)) {
    m = std::make_unique<modulos::chat::Modulo>(*c.ctx);
  }
  // {"chat": {...}} with the given sub-keys.
  static json cfg_chat(json chat) { return {{"chat", std::move(chat)}}; }

  modulos::chat::Modulo& operator*() { return *m; }
  modulos::chat::Modulo* operator->() { return m.get(); }

  // The order of these members matters: the clock is swapped in before the context and the module
  // are built, and the swap outlasts both on destruction.
  std::shared_ptr<nucleo::RelogioManual> relogio;
  nucleo::TrocaRelogio troca;
  ContextoTeste c;
  std::unique_ptr<modulos::chat::Modulo> m;
};

inline json msg(const std::string& p, const std::string& x, bool teste = false) {
  return {{"p", p}, {"u", "ana"}, {"n", "Ana"}, {"x", x}, {"c", ""}, {"av", ""},
          {"b", json::array()}, {"ps", json::array()}, {"teste", teste}, {"prim", false}};
}

inline std::vector<std::string> V(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

}  // namespace teste
