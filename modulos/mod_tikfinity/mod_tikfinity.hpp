// The game mods from the console and the panel: the corrected TikFinity mod (Minecraft 1.20.1) and
// the program's own companion mod (26.3, Fabric): install from the copies the program ships, undo,
// keep an installed own mod in step with the shipped build, write the CurseForge profile, and show
// both mods' state. The file work is the jar services'; this module runs it on worker threads (it
// hashes, copies and downloads) and words the outcome.
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"

namespace modulos::mod_tikfinity {

Info INFO();
Definicao definicao();

using Resultado = std::pair<bool, std::string>;
using Caminho = std::filesystem::path;

// The jar and profile services the module calls; tests put fakes in. All block.
struct Jars {
  std::function<json(const Caminho& raiz, const Caminho& base)> estado, estado_vantiro;
  std::function<Resultado(const Caminho& raiz, const Caminho& base)> instalar, instalar_vantiro;
  std::function<Resultado(const Caminho& raiz)> desfazer, desfazer_vantiro;
  std::function<std::optional<Caminho>(const Caminho& base)> jar_vantiro_programa;
  std::function<bool(const Caminho& raiz)> tem_fabric_api;
  std::function<Resultado(const Caminho& pasta_mods)> garantir_fabric_api;
  std::function<Caminho()> pasta_downloads;
  std::function<Resultado(const std::optional<Caminho>& jar, const Caminho& destino)> montar_perfil;
  std::function<void(const Caminho& pasta)> mostrar_pasta;  // the file manager on that folder
  bool em_linha = false;                                    // run on the caller's thread (tests)
};
Jars jars_do_programa();

// The text of `instalarmodvantiro` after the Fabric API step: the install's text up to " ATENÇÃO:",
// one blank, the Fabric API text.
std::string juntar_texto_fabric(const std::string& texto, const std::string& texto_fabric);

class Modulo final : public modulos::Modulo {
 public:
  Modulo(Contexto& ctx, Jars j);

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::optional<json> estado() override;
  std::vector<CorpoTarefa> tarefas() override;

  std::optional<Caminho> _raiz() const;
  json montar_estado() const;                           // blocking: what the cache holds
  nucleo::awaitable<Resultado> executar(std::string cmd);  // one command's work and its lines
  nucleo::awaitable<void> _verificar_atualizacao();       // one pass of the updater
  CorpoTarefa _atualizar_mod_vantiro();
  void invalidar();

 private:
  template <class F>
  nucleo::awaitable<std::invoke_result_t<F&>> bloqueante(F f);

  Contexto& ctx_;
  Jars j_;
  // The panel's cached state: filled on a worker, read on the loop.
  mutable std::mutex m_;
  double quando_ = 0.0;  // when the cached record was built, on the monotonic clock
  std::optional<json> cache_;
  std::optional<Resultado> ultimo_perfil_;
  std::atomic<bool> refazendo_{false};
  std::atomic<unsigned> geracao_{0};
};

}  // namespace modulos::mod_tikfinity
