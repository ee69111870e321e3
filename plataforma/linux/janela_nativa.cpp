// Linux has no windows of this kind: COM set-up succeeds as a no-op, and everything that would make
// a window answers as a system without them, so a window process ends before any window exists
// (its loader library cannot be loaded first). The main program's controls find no window.
#include "plataforma/janela_nativa.hpp"

#include "plataforma/ambiente.hpp"

namespace plataforma {

namespace {

class JanelasLinux final : public JanelasNativas {
 public:
  bool iniciar_com() override { return true; }
  void ciente_de_dpi() override {}
  void definir_app_id(const std::string&) override {}
  void definir_variavel(const std::string& nome, const std::string& valor) override {
    plataforma::definir_variavel(nome, valor);
  }
  int versao_do_sistema() override { return 0; }
  bool carregar_compositor() override { return false; }
  std::optional<int> dpi_do_sistema() override { return std::nullopt; }
  Retangulo area_de_trabalho() override { return {}; }
  std::optional<Retangulo> area_do_monitor_proximo(const Retangulo&) override { return std::nullopt; }
  bool registrar_classe(const ClasseJanela&) override { return false; }
  Janela criar_janela(const CriacaoJanela&) override { return 0; }
  void destruir(Janela) override {}
  void mostrar(Janela, bool) override {}
  void iniciar_timer(Janela, unsigned, unsigned) override {}
  void postar_fechar(Janela) override {}
  void encerrar_laco(int) override {}
  std::optional<int> laco_de_mensagens() override { return std::nullopt; }
  std::intptr_t padrao(Janela, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
  void tamanho_minimo(std::intptr_t, int, int) override {}
  Retangulo retangulo_cliente(Janela) override { return {}; }
  Retangulo retangulo_janela(Janela) override { return {}; }
  bool botao_esquerdo_apertado() override { return false; }
  Ponto cursor() override { return {}; }
  std::optional<bool> cursor_visivel() override { return std::nullopt; }
  Janela janela_da_frente() override { return 0; }
  void mover(Janela, int, int) override {}
  void redimensionar(Janela, int, int) override {}
  std::intptr_t estilo_ex(Janela) override { return 0; }
  void definir_estilo_ex(Janela, std::intptr_t) override {}
  void camada_opaca(Janela) override {}
  void atributo_compositor(Janela, unsigned, std::int32_t) override {}
};

}  // namespace

std::unique_ptr<JanelasNativas> janelas_nativas() { return std::make_unique<JanelasLinux>(); }

int fechar_janelas_da_classe(const std::string&, int) { return 0; }

bool trazer_classe_para_frente(const std::string&) { return false; }

}  // namespace plataforma
