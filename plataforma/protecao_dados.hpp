// The system's own protected storage for secrets, tied to the current user (DPAPI on Windows).
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plataforma {

struct ErroProtecao : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ProtecaoDados {
 public:
  virtual ~ProtecaoDados() = default;
  // Both throw ErroProtecao when the system refuses or has no such facility. `entropia` is extra
  // secret input that must be the same for both calls.
  virtual std::string proteger(std::string_view dados, std::string_view entropia) = 0;
  virtual std::string desproteger(std::string_view blob, std::string_view entropia) = 0;
};

// The system's protection. Linux has none: the answer refuses every call.
std::shared_ptr<ProtecaoDados> protecao_do_sistema();

}  // namespace plataforma
