// A 127.0.0.1 listener that never accepts: a client's TCP connection completes in the kernel and
// then waits for an answer that never comes (a WebSocket handshake left pending). With `encher`
// its accept queue is full first, so that a new client's connect itself stays pending.
#pragma once
#include <memory>
#include <string>

namespace pares {

class OuvinteMudo {
 public:
  explicit OuvinteMudo(bool encher = false);
  ~OuvinteMudo();
  OuvinteMudo(const OuvinteMudo&) = delete;
  OuvinteMudo& operator=(const OuvinteMudo&) = delete;

  unsigned short porta() const { return porta_; }
  std::string url() const;  // "ws://127.0.0.1:<porta>/"

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
  unsigned short porta_ = 0;
};

}  // namespace pares
