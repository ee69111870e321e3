#include "plataforma/protecao_dados.hpp"

namespace plataforma {

namespace {

class SemProtecao final : public ProtecaoDados {
 public:
  std::string proteger(std::string_view, std::string_view) override { throw ErroProtecao(TEXTO); }
  std::string desproteger(std::string_view, std::string_view) override { throw ErroProtecao(TEXTO); }

 private:
  static constexpr const char* TEXTO = "proteção de dados do Windows indisponível neste sistema";
};

}  // namespace

std::shared_ptr<ProtecaoDados> protecao_do_sistema() {
  static const auto unica = std::make_shared<SemProtecao>();
  return unica;
}

}  // namespace plataforma
