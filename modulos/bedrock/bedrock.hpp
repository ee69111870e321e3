// The Bedrock module: the only code that opens the Bedrock bridge's port; it shows and drives the
// bridge in the panel (card, routes), answers the console word "bedrock", hands the bridge's
// notices and approval changes to the loop, and gives out the carried add-on.
//
// The bridge's hooks run on the bridge's own threads: the module never touches the settings or a
// program service there; it posts the work to the loop, once its task has made the loop known.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "programa/bedrock/ponte/bedrock.hpp"

namespace modulos::bedrock {

Info INFO();
Definicao definicao();

// What the module reaches outside the context; tests put fakes in.
struct Dependencias {
  std::shared_ptr<programa::bedrock::Ponte> ponte;
  std::function<std::string()> addon;                                                // the carried add-on's bytes
  std::function<std::filesystem::path(const std::filesystem::path&)> salvar_addon;   // writes them there
  std::function<bool(const std::string&)> abrir;                                     // the shell's "open"
  std::function<std::filesystem::path()> pasta_pessoal;
  std::function<void(std::function<void()>)> postar;                                 // onto the loop
};
Dependencias dependencias_do_programa();

// The first existing of home/Downloads, home/Transferências, home; else home.
std::filesystem::path _pasta_downloads(const std::filesystem::path& home);
// The behaviour pack built from the add-on: its files without their top folder, deflated.
std::string _mcpack(const std::string& addon);

// The outcome of the last connection test: `ok` unset while running or never tested.
struct Teste {
  double quando = 0.0;
  std::optional<bool> ok;
};

class Modulo final : public modulos::Modulo {
 public:
  Modulo(Contexto& ctx, Dependencias deps);
  ~Modulo() override;

  bool comando(const std::string& cmd, const std::vector<std::string>& args) override;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // The bridge's hooks.
  void _aviso(const json& d);
  void _mudou();
  // The one background task: makes the loop known to the hooks, then sleeps until cancelled.
  CorpoTarefa _guardar_loop();

  Teste teste() const;
  std::optional<std::vector<std::string>> salvos() const;
  bool loop_conhecido() const { return loop_.load(); }

 private:
  // The test record, replaced whole by the loop and by the test's thread.
  struct Compartilhado {
    mutable std::mutex m;
    Teste teste;
    void trocar(Teste t) {
      std::lock_guard g(m);
      teste = t;
    }
    Teste ler() const {
      std::lock_guard g(m);
      return teste;
    }
  };
  std::string edicao() const;
  // Opens the bridge's port with the module's pairing code, when `bedrock_ligado` allows (a
  // problem line when it cannot).
  bool abrir_porta();
  bool postar(std::function<void()> f) const;

  Contexto& ctx_;
  Dependencias deps_;
  std::shared_ptr<programa::bedrock::Ponte> p_;
  std::shared_ptr<Compartilhado> comp_ = std::make_shared<Compartilhado>();
  std::atomic<bool> loop_{false};

  // The approved addresses as last handed to the settings. A reading of the bridge's list takes
  // its number before it reads; an older reading that arrives after a newer one is dropped.
  mutable std::mutex m_;
  std::optional<std::vector<std::string>> salvos_;
  std::string codigo_;  // the pairing code in the settings
  std::atomic<std::uint64_t> leituras_{0};
  // The link whose missing add-on the console was told of.
  std::atomic<std::uint64_t> avisou_sem_pacote_{0};
  std::uint64_t ultima_leitura_ = 0;

  // The bridge's version, the last test's record and the edition in use.
  VersaoPorChave<std::tuple<std::uint64_t, double, std::optional<bool>, std::string>> versao_;
};

}  // namespace modulos::bedrock
