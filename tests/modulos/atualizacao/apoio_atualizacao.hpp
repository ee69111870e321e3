// The update module on a test context, a manual clock and an engine that answers what the test
// scripts (and records what it was asked); the engine's calls run on the loop's thread.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/apoio_contexto.hpp"
#include "modulos/atualizacao/atualizacao.hpp"
#include "nucleo/apoio_laco.hpp"
#include "nucleo/hora.hpp"

namespace teste {

namespace pa = programa::atualizacao;

struct MotorFalso final : pa::Motor {
  std::string fixo;
  std::optional<json> ultima;
  json novidades = json::array();
  // The service's reply to each check; empty: it does not answer.
  std::function<programa::presenca::Resposta()> responder;
  pa::ResultadoVerificacao legado{"em_dia", "", {}, std::nullopt, ""};
  pa::ResultadoInstalacao instalacao, pelo_arquivo, desfeita;
  std::function<void()> durante;  // runs inside every install and undo

  std::vector<json> corpos;
  std::vector<std::string> enderecos;
  int legados = 0, instalacoes = 0, arquivos = 0, desfazimentos = 0;
  std::string chave_recebida, dados_recebidos;
  bool exigiu = false;
  json manifesto_recebido;

  bool versao_maior(const std::string& nova, const std::string& atual) override { return partes(nova) > partes(atual); }
  std::string servidor_fixo() override { return fixo; }
  std::optional<json> ultima_atualizacao(const std::filesystem::path&) override { return ultima; }
  json novidades_locais(const std::filesystem::path&, std::size_t limite) override {
    json r = json::array();
    for (std::size_t i = 0; i < novidades.size() && i < limite; ++i) r.push_back(novidades[i]);
    return r;
  }
  programa::presenca::Resposta checar_servidor(const std::string& url, const json&, const json& corpo, double) override {
    enderecos.push_back(url);
    corpos.push_back(corpo);
    if (!responder) throw pa::ErroAtualizacao("sem conexão com o servidor", "download");
    return responder();
  }
  pa::ResultadoVerificacao verificar(const json&, const std::string&) override {
    ++legados;
    return legado;
  }
  pa::ResultadoInstalacao baixar_e_aplicar(const json&, const std::filesystem::path&, const std::string&, const json& man,
                                           std::string_view publica, bool exigir) override {
    ++instalacoes;
    manifesto_recebido = man;
    chave_recebida = std::string(publica);
    exigiu = exigir;
    if (durante) durante();
    return instalacao;
  }
  pa::ResultadoInstalacao aplicar_arquivo(const std::filesystem::path&, const std::string&, std::string_view dados,
                                          std::string_view publica, bool exigir) override {
    ++arquivos;
    dados_recebidos = std::string(dados);
    chave_recebida = std::string(publica);
    exigiu = exigir;
    if (durante) durante();
    return pelo_arquivo;
  }
  pa::ResultadoInstalacao desfazer(const std::filesystem::path&, const std::string&) override {
    ++desfazimentos;
    if (durante) durante();
    return desfeita;
  }
  // Why an undo would be refused; empty: it would go through.
  std::string recusa_desfazer = "não há atualização anterior para desfazer";
  std::string recusa_de_desfazer(const std::filesystem::path&, const std::string&) override { return recusa_desfazer; }
  pa::VoltaSemSinal volta;  // the rollback a dead swapper left undone
  std::string chave_da_volta;
  pa::VoltaSemSinal voltar_sem_sinal(const std::filesystem::path&, const std::string&, std::string_view publica) override {
    chave_da_volta = std::string(publica);
    return volta;
  }

  // A version as its numbers (a missing third counts as 0); another form is refused.
  static std::vector<int> partes(const std::string& v) {
    std::vector<int> r;
    std::stringstream in(v);
    std::string p;
    while (std::getline(in, p, '.')) {
      if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("versão inválida: " + v + " (use o formato 1.00)");
      r.push_back(std::stoi(p));
    }
    if (r.size() < 2 || r.size() > 3) throw std::invalid_argument("versão inválida: " + v + " (use o formato 1.00)");
    r.resize(3, 0);
    return r;
  }
};

// A manifest of `versao` as the engine's check hands it over.
inline json manifesto_de(const std::string& versao) {
  return {{"versao", versao}, {"data", "2025-06-01"}, {"zip", "https://servico.exemplo/v1/zip/" + versao},
          {"bytes", 1234}, {"sha256", std::string(64, 'a')}, {"titulo", "Nova"}, {"novidades", {"uma", "duas"}},
          {"assinatura", std::string(128, 'b')}, {"servidor", true}};
}

inline std::string quando_local(double segundos) {
  using namespace std::chrono;
  return nucleo::formatar_hora(system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(segundos))),
                               "%Y-%m-%d %H:%M:%S");
}

struct CenaAtualizacao {
  LacoManual l;
  ContextoTeste c;
  std::shared_ptr<MotorFalso> motor = std::make_shared<MotorFalso>();
  bool sem_id = false;
  std::vector<std::string> avisos;  // Windows notices shown
  std::unique_ptr<modulos::atualizacao::Modulo> m;

  explicit CenaAtualizacao(json cfg = json::object()) : c(std::move(cfg)) {
    c.ctx->servicos.por<void(std::string)>("aviso_windows", [this](std::string t) { avisos.push_back(std::move(t)); });
  }
  double agora() const { return l.relogio->parede(); }
  modulos::atualizacao::Modulo& criar() {
    modulos::atualizacao::Dependencias d;
    d.motor = [this] { return motor; };
    d.chave = [] { return std::string(32, 'K'); };
    d.identificador_pc = [this] {
      if (sem_id) throw std::runtime_error("sem machine-id");
      return std::string("pc-de-teste");
    };
    d.em_linha = true;
    m = std::make_unique<modulos::atualizacao::Modulo>(*c.ctx, std::move(d));
    return *m;
  }
  void no_laco(const std::function<void()>& f) { l.no_laco(f); }
  void rodar(nucleo::awaitable<void> aw) { nucleo::rodar_ate(l.laco, std::move(aw)); }
  // The reply offering `versao`, then asking again in `proximo` seconds.
  void oferecer(const std::string& versao, std::int64_t proximo = 900) {
    motor->responder = [versao, proximo] { return programa::presenca::Resposta{proximo, manifesto_de(versao)}; };
  }
  void nada_oferecido(std::int64_t proximo = 900) {
    motor->responder = [proximo] { return programa::presenca::Resposta{proximo, std::nullopt}; };
  }
  std::vector<std::string> console() const { return c.console_(); }
  bool disse(const std::string& trecho) const {
    for (const auto& l : c.console_())
      if (l.find(trecho) != std::string::npos) return true;
    return false;
  }
};

}  // namespace teste
