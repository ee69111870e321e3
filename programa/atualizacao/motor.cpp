#include "programa/atualizacao/motor.hpp"

#include <nlohmann/json.hpp>

#include "nucleo/cripto.hpp"
#include "nucleo/texto.hpp"

namespace programa::atualizacao {

namespace {

class MotorAusente final : public Motor {
 public:
  bool versao_maior(const std::string&, const std::string&) override { throw ErroAtualizacao(std::string(AUSENTE)); }
  std::string servidor_fixo() override { return {}; }
  std::optional<json> ultima_atualizacao(const std::filesystem::path&) override { return std::nullopt; }
  json novidades_locais(const std::filesystem::path&, std::size_t) override { return json::array(); }
  presenca::Resposta checar_servidor(const std::string&, const json&, const json&, double) override {
    throw ErroAtualizacao(std::string(AUSENTE));
  }
  ResultadoVerificacao verificar(const json&, const std::string&) override {
    return {"erro", "", {}, std::nullopt, std::string(AUSENTE), ""};
  }
  ResultadoInstalacao baixar_e_aplicar(const json&, const std::filesystem::path&, const std::string& atual,
                                       const json&, std::string_view, bool) override {
    return falha(atual);
  }
  ResultadoInstalacao aplicar_arquivo(const std::filesystem::path&, const std::string& atual, std::string_view,
                                      std::string_view, bool) override {
    return falha(atual);
  }
  ResultadoInstalacao desfazer(const std::filesystem::path&, const std::string& atual, std::string_view) override {
    return falha(atual);
  }
  std::string recusa_de_desfazer(const std::filesystem::path&, const std::string&, std::string_view) override {
    return std::string(AUSENTE);
  }
  VoltaSemSinal voltar_sem_sinal(const std::filesystem::path&, const std::string&, std::string_view) override {
    return {};
  }

 private:
  static ResultadoInstalacao falha(const std::string& atual) {
    ResultadoInstalacao r;
    r.de = atual;
    r.erro = std::string(AUSENTE);
    r.codigo = "outro";
    return r;
  }
};

}  // namespace

std::shared_ptr<Motor> motor_ausente() {
  static const std::shared_ptr<Motor> m = std::make_shared<MotorAusente>();
  return m;
}

std::string chave_de_hex(std::string_view texto) {
  const std::string t = nucleo::strip(texto);
  if (t.empty()) return {};
  const bool forma = t.size() == 64 && t.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!forma) throw std::invalid_argument("a chave pública da atualização precisa ter 64 dígitos hexadecimais");
  return nucleo::de_hex(t);
}

}  // namespace programa::atualizacao
