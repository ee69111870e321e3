// A thread's reusable room for composing a text: a diary entry is built in it and copied where it
// is kept, so composing allocates nothing once the room has grown. A nested user on the same
// thread (a hook that writes its own entry meanwhile) gets a fresh text instead.
#pragma once
#include <cstddef>
#include <string>

namespace principal {

struct SalaTexto {
  std::string texto;
  bool ocupada = false;
};

class UsoDaSala {
 public:
  explicit UsoDaSala(SalaTexto& s) : sala_(s.ocupada ? nullptr : &s) {
    if (!sala_) return;
    sala_->ocupada = true;
    sala_->texto.clear();
  }
  ~UsoDaSala() {
    if (!sala_) return;
    sala_->ocupada = false;
    // A long text's room (a traceback's) is let go.
    if (sala_->texto.capacity() > MAXIMO_GUARDADO) std::string().swap(sala_->texto);
  }
  UsoDaSala(const UsoDaSala&) = delete;
  UsoDaSala& operator=(const UsoDaSala&) = delete;
  std::string& texto() { return sala_ ? sala_->texto : propria_; }

 private:
  static constexpr std::size_t MAXIMO_GUARDADO = 4096;
  SalaTexto* sala_;
  std::string propria_;
};

}  // namespace principal
