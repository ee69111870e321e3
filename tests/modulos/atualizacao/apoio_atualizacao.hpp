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
#include "programa/atualizacao/ed25519.hpp"

namespace teste {

namespace pa = programa::atualizacao;

struct MotorFalso final : pa::Motor {
  std::string fixo;
  std::optional<json> ultima;
  json novidades = json::array();
  // The service's reply to each check; empty: it does not answer.
  std::function<programa::presenca::Resposta()> responder;
  pa::ResultadoVerificacao legado{"em_dia", "", {}, std::nullopt, "", ""};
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
  pa::ResultadoInstalacao desfazer(const std::filesystem::path&, const std::string&, std::string_view) override {
    ++desfazimentos;
    if (durante) durante();
    return desfeita;
  }
  // Why an undo would be refused; empty: it would go through.
  std::string recusa_desfazer = "não há atualização anterior para desfazer";
  std::string recusa_de_desfazer(const std::filesystem::path&, const std::string&, std::string_view) override {
    return recusa_desfazer;
  }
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

// The maker's secret in these tests, and the public key the module is given.
inline const std::string SEGREDO_TESTE(32, 'S');
inline std::string chave_de_teste() { return programa::ed25519::chave_publica(SEGREDO_TESTE); }

// A manifest of `versao` as the engine's check hands it over, sealed with `segredo`.
inline json manifesto_de(const std::string& versao, const std::string& segredo = SEGREDO_TESTE) {
  const std::string sha(64, 'a');
  return {{"versao", versao}, {"data", "2025-06-01"}, {"zip", "https://servico.exemplo/v1/zip/" + versao},
          {"bytes", 1234}, {"sha256", sha}, {"titulo", "Nova"}, {"novidades", {"uma", "duas"}},
          {"assinatura", programa::presenca::assinar_manifesto(segredo, versao, sha, 1234)}, {"servidor", true}};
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
  std::string chave = chave_de_teste();  // the maker's public key the module holds
  std::vector<std::string> avisos;  // Windows notices shown
  std::unique_ptr<modulos::atualizacao::Modulo> m;

  explicit CenaAtualizacao(json cfg = json::object()) : c(std::move(cfg)) {
    c.ctx->servicos.por<void(std::string)>("aviso_windows", [this](std::string t) { avisos.push_back(std::move(t)); });
  }
  double agora() const { return l.relogio->parede(); }
  double mono() const { return l.relogio->monotonico(); }  // the module's waits run on it
  modulos::atualizacao::Modulo& criar() {
    modulos::atualizacao::Dependencias d;
    d.motor = [this] { return motor; };
    d.chave = [this] { return chave; };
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
  void oferecer(const std::string& versao, std::int64_t proximo = 900) { oferecer_manifesto(manifesto_de(versao), proximo); }
  void oferecer_manifesto(const json& man, std::int64_t proximo = 900) {
    motor->responder = [man, proximo] { return programa::presenca::Resposta{proximo, man, ""}; };
  }
  // The update service's reply as it comes over the wire, read by the program's own parser.
  void responder_com(const json& resposta) {
    motor->responder = [resposta] { return programa::presenca::ler_resposta(resposta); };
  }
  void nada_oferecido(std::int64_t proximo = 900) {
    motor->responder = [proximo] { return programa::presenca::Resposta{proximo, std::nullopt, ""}; };
  }
  std::vector<std::string> console() const { return c.console_(); }
  bool disse(const std::string& trecho) const {
    for (const auto& l : c.console_())
      if (l.find(trecho) != std::string::npos) return true;
    return false;
  }
};

}  // namespace teste
