// The one context the plug-in modules receive: its fields bound to the run state, and the table of
// the main program's services, which a module looks up by name and signature at the moment of use.
//
//   auto ctx = principal::contexto_modulos(estado);
//   if (auto* pausado = ctx->servicos.achar<bool()>("pausado")) bool p = (*pausado)();
//
// The module registry is not part of this build: `_modulos_iniciar` builds the context and answers
// that no registry was loaded, and the program runs on without modules. The services of parts not
// built yet (LivePix, the world tools, the game-log watch, the panel's live numbers, the windows)
// come with their parts.
#pragma once
#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "nucleo/tarefas.hpp"

namespace principal {

class State;

// Name → callable of a fixed signature, in the order the names were put in.
class Servicos {
 public:
  template <class F>
  void por(std::string nome, std::function<F> f) {
    itens_.emplace_back(std::move(nome), std::move(f));
  }
  // The service with that name and signature; nullptr when missing or of another signature.
  template <class F>
  const std::function<F>* achar(std::string_view nome) const {
    for (const auto& [n, f] : itens_)
      if (n == nome) return std::any_cast<std::function<F>>(&f);
    return nullptr;
  }
  std::vector<std::string> nomes() const;

 private:
  std::vector<std::pair<std::string, std::any>> itens_;
};

struct ContextoModulos {
  std::function<std::shared_ptr<const nlohmann::ordered_json>()> cfg;  // the live settings
  std::filesystem::path base;
  std::string versao;
  std::function<void(std::string_view)> log;
  std::function<void(std::string_view tag, std::string_view msg, bool flag)> diario;
  std::function<bool()> ao_vivo;
  // Restarting the program (a hook of the restart's owner).
  nucleo::Gancho<nucleo::awaitable<void>(std::string motivo, std::optional<std::string> comando)> reiniciar{
      "reiniciar", 39, [](std::string, std::optional<std::string>) -> nucleo::awaitable<void> { co_return; }};
  std::function<nucleo::Tarefa(nucleo::awaitable<void>)> spawn;
  std::function<void()> salvar_config;
  std::filesystem::path dados;
  Servicos servicos;
};

class AoVivo;
struct DependenciasAvisos;

// The context bound to `estado`, with the services of this build in the table's order: `ao_vivo`
// runs the actions modules start (`acao_rodar`), `avisos` serves the Bedrock bridge's notices
// (`bedrock_aviso`); both must outlive the context.
std::shared_ptr<ContextoModulos> contexto_modulos(State& estado, AoVivo& ao_vivo, const DependenciasAvisos& avisos);

// The module system's start: builds the context; false, as no module registry is part of this
// build (the program then runs without modules).
bool _modulos_iniciar(State& estado, AoVivo& ao_vivo, const DependenciasAvisos& avisos);

}  // namespace principal
