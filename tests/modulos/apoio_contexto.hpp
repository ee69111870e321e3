// A module context for tests: settings in a store, the console and the diary kept as lines, saves
// counted (and made to fail on demand), restarts recorded, tasks started on the loop of the calling
// thread.
#pragma once
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/de_fora.hpp"
#include "modulos/contrato.hpp"
#include "nucleo/configuracao.hpp"
#include "nucleo/tarefas.hpp"

namespace teste {

using json = nlohmann::ordered_json;

struct LinhaDiario {
  std::string tag;
  std::string msg;
  bool problema;
};

class ContextoTeste {
 public:
  explicit ContextoTeste(json cfg = json::object(), std::filesystem::path dados = {})
      : store(std::move(cfg)) {
    modulos::Contexto::Ligacoes l;
    l.cfg = [this] { return store.ler(); };
    l.alterar_cfg = [this](const std::function<void(json&)>& e) { store.alterar(e); };
    l.salvar_config = [this] {
      std::lock_guard g(m);
      ++salvamentos;
      if (falhar_ao_salvar) throw std::runtime_error("disco cheio");
    };
    l.base = "/programa";
    l.dados = std::move(dados);
    l.versao = "9.9.9";
    l.log = [this](std::string_view t) {
      std::lock_guard g(m);
      console.push_back(nucleo::sem_marcas_de_fora(t));
      console_marcado.emplace_back(t);
    };
    l.diario = [this](std::string_view tag, std::string_view msg, bool p) {
      std::lock_guard g(m);
      diario.push_back({std::string(tag), nucleo::sem_marcas_de_fora(msg), p});
    };
    l.ao_vivo = [this] { return vivo.load(); };
    l.reiniciar = [this](std::string motivo, std::optional<std::vector<std::string>> comando) -> modulos::CorpoTarefa {
      {
        std::lock_guard g(m);
        reinicios.push_back({std::move(motivo), std::move(comando)});
      }
      if (falhar_ao_reiniciar) throw std::runtime_error("não deu para reiniciar");
      co_return;
    };
    l.spawn = [](modulos::CorpoTarefa c) { nucleo::spawn(std::move(c)); };
    ctx = std::make_shared<modulos::Contexto>(std::move(l));
  }

  // The diary lines with that tag (all when empty).
  std::vector<LinhaDiario> linhas(const std::string& tag = "") const {
    std::lock_guard g(m);
    std::vector<LinhaDiario> r;
    for (const auto& l : diario)
      if (tag.empty() || l.tag == tag) r.push_back(l);
    return r;
  }
  // Only the problem lines with that tag: what the panel's board and a console answer show.
  std::vector<LinhaDiario> problemas(const std::string& tag = "") const {
    std::vector<LinhaDiario> r;
    for (const auto& l : linhas(tag))
      if (l.problema) r.push_back(l);
    return r;
  }
  std::vector<std::string> textos(const std::string& tag) const {
    std::vector<std::string> r;
    for (const auto& l : linhas(tag)) r.push_back(l.msg);
    return r;
  }
  std::vector<std::string> console_() const {
    std::lock_guard g(m);
    return console;
  }
  // The console lines as the module wrote them, outside text still marked.
  std::vector<std::string> console_marcado_() const {
    std::lock_guard g(m);
    return console_marcado;
  }
  int salvos() const {
    std::lock_guard g(m);
    return salvamentos;
  }
  json cfg() const { return *store.ler(); }
  void limpar() {
    std::lock_guard g(m);
    diario.clear();
    console.clear();
    console_marcado.clear();
  }

  nucleo::Configuracao store;
  mutable std::mutex m;
  std::vector<LinhaDiario> diario;
  std::vector<std::string> console, console_marcado;
  int salvamentos = 0;
  bool falhar_ao_salvar = false;
  // The restarts asked for (reason, command); the task ends at once (or fails, on demand).
  struct Reinicio {
    std::string motivo;
    std::optional<std::vector<std::string>> comando;
  };
  std::vector<Reinicio> reinicios;
  bool falhar_ao_reiniciar = false;
  std::atomic<bool> vivo{false};  // what ctx.ao_vivo() answers
  std::shared_ptr<modulos::Contexto> ctx;
};

}  // namespace teste
