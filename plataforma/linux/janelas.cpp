// No Windows desktop here: no window is ever listed, nothing is changed, no key reads as held.
#include "plataforma/janelas.hpp"

namespace plataforma {

namespace {

class JanelasAusentes final : public Janelas {
 public:
  std::vector<AlcaJanela> listar() override { return {}; }
  bool visivel(AlcaJanela) override { return false; }
  int tamanho_titulo(AlcaJanela) override { return 0; }
  std::string titulo(AlcaJanela, int) override { return {}; }
  std::string classe(AlcaJanela) override { return {}; }
  std::intptr_t estilo_estendido(AlcaJanela) override { return 0; }
  void definir_estilo_estendido(AlcaJanela, std::intptr_t) override {}
  bool definir_posicao(AlcaJanela, std::intptr_t, int, int, int, int, unsigned) override { return false; }
  bool definir_alfa(AlcaJanela, std::uint32_t, std::uint8_t, std::uint32_t) override { return false; }
  std::optional<AreaTela> area_de_trabalho() override { return std::nullopt; }
  bool maximizada(AlcaJanela) override { return false; }
  void restaurar(AlcaJanela) override {}
  bool pedir_fechar(AlcaJanela) override { return false; }
  bool tecla_abaixada(int) override { return false; }
  std::optional<unsigned> dpi(AlcaJanela) override { return std::nullopt; }
};

}  // namespace

bool e_windows() { return false; }

Janelas& janelas_do_sistema() {
  static JanelasAusentes j;
  return j;
}

}  // namespace plataforma
