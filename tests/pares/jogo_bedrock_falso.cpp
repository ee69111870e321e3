#include "jogo_bedrock_falso.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "apoio/processo.hpp"
#include "nucleo/json.hpp"

namespace pares {
namespace {

std::string achar_node() {
#ifdef _WIN32
  const char* path = std::getenv("PATH");
  // A Windows program on the Windows PATH (under Wine the Linux node is not one).
  std::istringstream in(path ? path : "");
  std::string dir;
  while (std::getline(in, dir, ';')) {
    auto p = std::filesystem::path(dir) / "node.exe";
    std::error_code ec;
    if (!dir.empty() && std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return {};
#else
  return apoio::node_da_maquina();
#endif
}

}  // namespace

std::string JogoBedrockFalso::pasta() {
  return (std::filesystem::path(VANTIRO_FONTES) / "tests" / "pares" / "bedrock_falso").string();
}

bool JogoBedrockFalso::disponivel(std::string* motivo) {
  if (achar_node().empty()) {
    if (motivo) *motivo = "esta máquina não tem o node";
    return false;
  }
  if (!std::filesystem::exists(std::filesystem::path(pasta()) / "node_modules" / "ws")) {
    if (motivo) *motivo = "falta o ws do jogo falso: rode scripts/dependencias.sh";
    return false;
  }
  return true;
}

JogoBedrockFalso::JogoBedrockFalso() {
  std::string motivo;
  if (!disponivel(&motivo)) throw std::runtime_error(motivo);
  apoio::Processo::Opcoes o;
  o.argumentos = {"bedrock_falso.mjs"};
  o.pasta = pasta();
  p_ = std::make_unique<apoio::Processo>(achar_node(), o);
  esperar("pronto");
}

JogoBedrockFalso::~JogoBedrockFalso() {
  try {
    comando({{"cmd", "sair"}});
    p_->fechar_entrada();
    p_->esperar(std::chrono::seconds(5));
  } catch (...) {
  }
}

void JogoBedrockFalso::comando(const json& c) { p_->escrever(nucleo::dumps(c, nucleo::ESTILO_COMPACTO) + "\n"); }

void JogoBedrockFalso::conectar(int porta, json roteiro, const std::string& caminho, const std::string& origem,
                                std::vector<std::string> protocolos, json cabecalhos) {
  comando({{"cmd", "conectar"},
           {"url", "ws://127.0.0.1:" + std::to_string(porta) + caminho},
           {"origem", origem},
           {"protocolos", protocolos},
           {"cabecalhos", std::move(cabecalhos)},
           {"roteiro", std::move(roteiro)}});
}

void JogoBedrockFalso::enviar(const json& obj, bool em_texto) {
  comando({{"cmd", "enviar"}, {"obj", obj}, {"texto", em_texto}});
}

bool JogoBedrockFalso::ler_ate(std::size_t n, double prazo) {
  if (relatos_.size() >= n) return true;
  const std::string marca = "{\"n\":" + std::to_string(n) + ",";
  if (!p_->esperar_saida(marca, std::chrono::milliseconds(static_cast<long long>(prazo * 1000)))) return false;
  std::istringstream in(p_->saida());
  std::string linha;
  std::size_t i = 0;
  while (std::getline(in, linha)) {
    if (linha.rfind("{\"n\":", 0) != 0) continue;
    if (++i <= relatos_.size()) continue;
    relatos_.push_back(nucleo::ler_json(linha));
    tomados_.push_back(false);
  }
  return relatos_.size() >= n;
}

JogoBedrockFalso::json JogoBedrockFalso::esperar(const std::function<bool(const json&)>& filtro, double prazo) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(prazo);
  for (std::size_t i = 0;; ++i) {
    if (i >= relatos_.size()) {
      const double resta = std::chrono::duration<double>(fim - std::chrono::steady_clock::now()).count();
      if (resta <= 0 || !ler_ate(i + 1, resta)) {
        std::string todos;
        for (const auto& r : relatos_) todos += nucleo::dumps(r) + "\n";
        throw std::runtime_error("o jogo falso não relatou o esperado; relatos:\n" + todos + p_->erros());
      }
    }
    if (!tomados_[i] && filtro(relatos_[i])) {
      tomados_[i] = true;
      return relatos_[i];
    }
  }
}

JogoBedrockFalso::json JogoBedrockFalso::esperar(const std::string& ev, double prazo) {
  return esperar([&](const json& r) { return r.value("ev", "") == ev; }, prazo);
}

std::vector<JogoBedrockFalso::json> JogoBedrockFalso::relatos() { return relatos_; }

}  // namespace pares
