// The diary entries written while a capture lives, read back from the diary's in-memory ring.
#pragma once
#include <string>

#include "principal/diario/diario_arquivo.hpp"

namespace apoio {

class CapturaDiario {
 public:
  CapturaDiario() : inicio_(principal::ring_total()) {}
  // The new entries, one a line (at most the ring's 160 newest).
  std::string texto() const {
    auto novas = principal::ring_total() - inicio_;
    std::string r;
    for (const auto& l : principal::ring_ultimos(static_cast<std::size_t>(novas))) r += l + "\n";
    return r;
  }

 private:
  std::uint64_t inicio_;
};

}  // namespace apoio
