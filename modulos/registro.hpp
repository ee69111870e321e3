// The module registry: every module of the table, created or left off or failed, and the one
// place that calls the modules' hooks (console words, help, tasks, panel state, routes, policy).
//
//   auto mods = std::make_shared<modulos::Registro>(ctx);   // table: modulos::tabela_modulos()
//   mods->carregar();                                        // once, at start, on the loop
//   ctx->congelar();
//   mods->comando("modulos", {});                            // console
//   auto tarefas = mods->tarefas();                          // each under the guard `_seguro`
//
// The entries are complete before any other thread runs and never change afterwards, so no call
// takes a lock. A module's failure never leaves the registry (one "MODULO" diary line instead),
// except in `api_post`, whose caller reports it to the panel.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modulos/contrato.hpp"

namespace modulos {

// The fixed names used when the table yields none, in their order.
extern const std::vector<std::string> LISTA_MODULOS;

// ^[a-z][a-z0-9_]{1,31}$
bool id_valido(std::string_view id);

// The names to load: the table's names, those beginning with "_" left out, sorted; the fixed list
// when none remains.
std::vector<std::string> nomes_dos_modulos(const std::vector<Definicao>& tabela);

struct Entrada {
  Info info;
  std::unique_ptr<Modulo> obj;  // null: off, failed, or `criar` gave nothing
  bool ativo = false;           // on in this run and created without failure
  std::string erro;             // why it failed ("Tipo: mensagem", at most 200 characters)
};

class Registro {
 public:
  explicit Registro(std::shared_ptr<Contexto> ctx);
  Registro(std::shared_ptr<Contexto> ctx, std::vector<Definicao> tabela);
  Registro(const Registro&) = delete;
  Registro& operator=(const Registro&) = delete;

  Contexto& ctx() const { return *ctx_; }
  std::shared_ptr<Contexto> ctx_compartilhado() const { return ctx_; }

  // Loads every module of the table in name order; returns the registry.
  Registro& carregar();
  const std::vector<Entrada>& itens() const { return itens_; }
  std::vector<Modulo*> _objs() const;

  // --- console
  // True when the registry ("modulos", "modulo") or a module handled the word.
  bool comando(const std::string& cmd, const std::vector<std::string>& args);
  std::vector<std::string> ajuda() const;
  std::vector<std::string> comandos_so_pc() const;
  void _ligar_desligar(const std::vector<std::string>& args);

  // --- loop and panel
  std::vector<CorpoTarefa> tarefas();
  static CorpoTarefa _seguro(std::shared_ptr<Contexto> ctx, std::string nome, CorpoTarefa corpo);
  // {"lista": [...], "dados": {...}}. With `guardados`, a module whose state is still at the
  // version the caller holds gets a discarded value in "dados" in place of its state, and so does
  // "lista" while the list is at the version the caller holds under the id "".
  json estado_painel(const EstadosGuardados* guardados = nullptr) const;
  std::optional<json> api(const std::string& id_modulo, const std::string& caminho, const Consulta& consulta);
  std::optional<json> api_post(const std::string& id_modulo, const std::string& caminho, const json& corpo);
  // {"frame-src": [...]} or {}
  json csp_extra() const;

 private:
  Modulo* achar_obj(std::string_view id) const;
  // A module's state into `dados` (or its discarded value, see estado_painel).
  void estado_de(const Entrada& e, const EstadosGuardados* guardados, json& dados) const;
  std::shared_ptr<Contexto> ctx_;
  std::vector<Definicao> tabela_;
  std::vector<Entrada> itens_;
  // The list's version: a new number, unique in the process, for each settings snapshot it is
  // made of (a caller may have held the list of another registry).
  std::uint64_t versao_da_lista(const Foto& cfg) const;
  mutable std::mutex trava_lista_;
  mutable Foto cfg_lista_;
  mutable std::uint64_t versao_lista_ = 0;
};

// "https://" followed by a lower-case letter or digit and 2 to 60 letters, digits, "." or "-".
bool origem_aceita(std::string_view fonte);

// The page files of `pasta_web` the panel links in: (style sheets, scripts), "modulos." first.
std::pair<std::vector<std::string>, std::vector<std::string>> arquivos_web(const std::filesystem::path& pasta_web);

}  // namespace modulos
