#include "atualizador/atualizador.hpp"
#include "atualizador/transporte.hpp"
#include "atualizador/troca.hpp"

namespace atualizador {

namespace motor_interno {

class MotorDoPrograma final : public programa::atualizacao::Motor {
 public:
  bool versao_maior(const std::string& nova, const std::string& atual) override {
    return atualizador::versao_maior(nova, atual);
  }
  std::string servidor_fixo() override { return atualizador::servidor_fixo(); }
  std::optional<json> ultima_atualizacao(const fs::path& base) override { return atualizador::ultima_atualizacao(base); }
  json novidades_locais(const fs::path& base, std::size_t limite) override {
    return atualizador::novidades_locais(base, limite);
  }
  programa::presenca::Resposta checar_servidor(const std::string& url_base, const json& cfg, const json& corpo,
                                               double limite_s) override {
    return atualizador::checar_servidor(url_base, cfg, corpo, limite_s);
  }
  ResultadoVerificacao verificar(const json& cfg, const std::string& versao_atual) override {
    return atualizador::verificar(cfg, versao_atual);
  }
  ResultadoInstalacao baixar_e_aplicar(const json& cfg, const fs::path& base, const std::string& versao_atual,
                                       const json& man, std::string_view publica, bool exigir) override {
    return atualizador::baixar_e_aplicar(cfg, base, versao_atual, man, publica, exigir);
  }
  ResultadoInstalacao aplicar_arquivo(const fs::path& base, const std::string& versao_atual, std::string_view dados,
                                      std::string_view publica, bool exigir) override {
    return atualizador::aplicar_arquivo(base, versao_atual, dados, publica, exigir);
  }
  ResultadoInstalacao desfazer(const fs::path& base, const std::string& versao_atual,
                               std::string_view publica) override {
    return atualizador::desfazer(base, versao_atual, publica);
  }
  std::string recusa_de_desfazer(const fs::path& base, const std::string& versao_atual,
                                 std::string_view publica) override {
    return atualizador::recusa_de_desfazer(base, versao_atual, publica);
  }
  programa::atualizacao::VoltaSemSinal voltar_sem_sinal(const fs::path& base, const std::string& versao_atual,
                                                        std::string_view publica) override {
    return atualizador::voltar_sem_sinal(base, versao_atual, publica);
  }
};

}  // namespace motor_interno

std::shared_ptr<programa::atualizacao::Motor> motor_do_programa() {
  static const auto m = std::make_shared<motor_interno::MotorDoPrograma>();
  return m;
}

}  // namespace atualizador
