// No administrator prompt here: the process never counts as administrator and never elevates.
#include "plataforma/elevacao.hpp"

namespace plataforma {

namespace {

class ElevacaoAusente final : public Elevacao {
 public:
  bool eh_administrador() override { return false; }
  // A standard account: nothing to become by a yes/no prompt.
  std::optional<int> tipo_de_elevacao() override { return 1; }
  std::intptr_t abrir_como_administrador(const std::filesystem::path&, const std::string&,
                                         const std::filesystem::path&) override {
    return 0;
  }
};

}  // namespace

Elevacao& elevacao_do_sistema() {
  static ElevacaoAusente e;
  return e;
}

}  // namespace plataforma
