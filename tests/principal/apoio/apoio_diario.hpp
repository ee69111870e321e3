// The diary entries written while a capture lives, read back from the diary's in-memory ring.
#pragma once
#include <string>

#include "principal/diario/diario_arquivo.hpp"

namespace apoio {

// How many times `trecho` stands in `texto`.
inline std::size_t ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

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
