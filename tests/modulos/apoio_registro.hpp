// Test-only modules for the registry: a module whose every hook can be told what to answer or to
// throw, and a table built from plain descriptions.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modulos/apoio_contexto.hpp"
#include "modulos/registro.hpp"

namespace teste {

// The inherited constructors let a hook throw it with a message, and code that catches
// std::runtime_error or std::exception catches it too.
struct Falha : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Each override forwards to its std::function and returns what that returns; an exception thrown
// inside passes straight to the caller. A hook left unset gives the neutral answer instead: false,
// no value, or an empty task list. The check comes first because calling an empty std::function
// throws std::bad_function_call.
class ModuloTeste : public modulos::Modulo {
 public:
  std::function<bool(const std::string&, const std::vector<std::string>&)> f_comando;
  std::function<std::optional<json>()> f_estado;
  std::function<std::optional<std::uint64_t>()> f_versao;
  std::function<std::vector<modulos::CorpoTarefa>()> f_tarefas;
  std::function<std::optional<json>(const std::string&, const modulos::Consulta&)> f_api;
  std::function<std::optional<json>(const std::string&, const json&)> f_api_post;
  std::function<std::optional<json>()> f_csp;

  bool comando(const std::string& c, const std::vector<std::string>& a) override {
    return f_comando ? f_comando(c, a) : false;
  }
  std::optional<json> estado() override { return f_estado ? f_estado() : std::nullopt; }
  std::optional<std::uint64_t> versao_estado() override { return f_versao ? f_versao() : std::nullopt; }
  std::vector<modulos::CorpoTarefa> tarefas() override {
    return f_tarefas ? f_tarefas() : std::vector<modulos::CorpoTarefa>{};
  }
  std::optional<json> api(const std::string& c, const modulos::Consulta& q) override {
    return f_api ? f_api(c, q) : std::nullopt;
  }
  std::optional<json> api_post(const std::string& c, const json& b) override {
    return f_api_post ? f_api_post(c, b) : std::nullopt;
  }
  std::optional<json> csp_extra() override { return f_csp ? f_csp() : std::nullopt; }
};

// The values go in by position, so their order here must follow that of modulos::Info.
inline modulos::Info info(std::string id, std::string nome = "", std::string versao = "", std::string descricao = "",
                          bool essencial = false) {
  return {std::move(id), std::move(nome), std::move(versao), std::move(descricao), essencial};
}

// A row for a module named `nome`, whose id defaults to its name; `montar` shapes its object.
inline modulos::Definicao definicao(std::string nome, modulos::Info info = {},
                                    std::function<void(ModuloTeste&)> montar = {},
                                    int* criados = nullptr) {
  if (info.id.empty()) info.id = nome;
  modulos::Definicao d;
  d.nome = nome;
  // Both lambdas hold copies of what they need, so the row can outlive this call. `criados` is the
  // exception: it is a bare pointer, and the counter must live as long as `criar` may be called.
  d.info = [info] { return info; };
  d.criar = [montar, criados](modulos::Contexto&) -> std::unique_ptr<modulos::Modulo> {
    // Counted before `montar` runs, so an attempt whose `montar` throws is counted as well.
    if (criados) ++*criados;
    auto m = std::make_unique<ModuloTeste>();
    if (montar) montar(*m);
    return m;
  };
  return d;
}

}  // namespace teste
