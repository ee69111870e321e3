// The module contract: what a plug-in module declares, the hooks its object may offer, and the one
// context through which it reaches the program (settings, diary, services, events).
//
// A module is a `Definicao` in the table of modulos/tabela.cpp: its name, its `Info` and its
// `criar`. The registry (modulos/registro.hpp) creates it once at start, when it is on, and is the
// only caller of its hooks. See modulos/README.md for a whole small module.
//
//   auto* iniciado = ctx.servicos.achar<bool()>("iniciado");    // nullptr: not available
//   if (iniciado && (*iniciado)()) ...;
//   ctx.escutar("evento_plataforma", [this](const json& d) { tratar(d.value("evento", json())); });
//   ctx.emitir("chat_mensagem", {{"msg", m}});
//   ctx.gravar_config([](json& c) { c["bedrock_codigo"] = "ab12"; });   // store, then save
//
// Nothing a module does may stop the program or another module: the registry catches what its
// hooks throw, the bus what its listeners throw, and writes it to the diary under "MODULO".
#pragma once
#include <any>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "nucleo/tarefas.hpp"
#include "nucleo/versao_por_chave.hpp"

namespace modulos {

using json = nlohmann::ordered_json;
// A settings snapshot: never changes; take a new one to see later changes.
using Foto = std::shared_ptr<const json>;
// A unit of work for the loop that has not started yet (a coroutine not yet awaited).
using CorpoTarefa = nucleo::awaitable<void>;
// A GET's query: each parameter name with the list of its values.
using Consulta = std::map<std::string, std::vector<std::string>>;

// The failure a module raises for a value it refuses; its message is meant for the user.
struct ValorInvalido : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// For a caller that keeps each module's panel state as text between snapshots: `versao` gives
// the version of the state it holds for a module id (nothing: none held), and `anotar` takes the
// version of each state handed to it.
struct EstadosGuardados {
  std::function<std::optional<std::uint64_t>(const std::string& id)> versao;
  std::function<void(const std::string& id, std::uint64_t versao)> anotar;
};

// A module's `versao_estado` when its state follows from a few inputs alone (settings snapshots
// and shared catalogues held by pointer, so a freed one is never taken for a new one at the same
// address).
using nucleo::VersaoPorChave;

// What a module declares about itself (checked and cut by the registry on loading).
struct Info {
  std::string id;  // ^[a-z][a-z0-9_]{1,31}$: the module's identity everywhere
  std::string nome;
  std::string versao;
  std::string descricao;
  bool essencial = false;  // always created; cannot be switched off
};

class Contexto;

// The object a module's `criar` returns. Every hook is optional: the defaults offer nothing.
class Modulo {
 public:
  virtual ~Modulo();

  // Console words this module answers, words the phone may not send, help lines (complete
  // lines, printed as they are). Set them in the constructor.
  std::vector<std::string> comandos;
  std::vector<std::string> so_pc;
  std::vector<std::string> ajuda;

  // One console word of `comandos`; true when handled. Runs on the loop.
  virtual bool comando(const std::string& cmd, const std::vector<std::string>& args);
  // The module's part of the panel state (a map); nothing: no part. Runs on the loop at every
  // panel snapshot: must answer at once.
  virtual std::optional<json> estado();
  // A number that differs whenever `estado` would answer differently, read before it (so a state
  // that changes in between is taken again next time); nothing (the default): the module cannot
  // tell, and its state is asked at every snapshot.
  virtual std::optional<std::uint64_t> versao_estado();
  // Task bodies the program runs from its opening, each under the registry's guard.
  virtual std::vector<CorpoTarefa> tarefas();
  // GET "/api/modulos/<id>/<caminho>", on a panel request thread; nothing: 404.
  virtual std::optional<json> api(const std::string& caminho, const Consulta& consulta);
  // POST "/api/modulos/<id>/<caminho>", on the loop; a map is the answer. Its failure reaches the
  // panel as an error answer.
  virtual std::optional<json> api_post(const std::string& caminho, const json& corpo);
  // Additions to the panel's security policy: {"frame-src": ["https://..."]}. Any thread, every
  // panel answer: must be cheap.
  virtual std::optional<json> csp_extra();
};

// One row of the module table.
struct Definicao {
  std::string nome;  // the name it is found under (by custom its id)
  std::function<Info()> info;
  std::function<std::unique_ptr<Modulo>(Contexto&)> criar;  // nullptr: created, offers no hook
};

// Name → callable of a fixed signature. The main program fills it before any module is created;
// modules add theirs while they are created; after start-up it is only read (a later addition is
// refused with a diary line). A lookup with another signature than the one put in finds nothing
// and says so once in the diary.
class Servicos {
 public:
  template <class F>
  void por(std::string nome, std::function<F> f) {
    por_qualquer(std::move(nome), std::any(std::move(f)));
  }
  // The service with that name and signature; nullptr when missing (or of another signature).
  // The pointer stays valid for the life of the table.
  template <class F>
  const std::function<F>* achar(std::string_view nome) const {
    const std::any* a = achar_qualquer(nome);
    if (!a) return nullptr;
    if (const auto* f = std::any_cast<std::function<F>>(a)) return f;
    assinatura_errada(nome);
    return nullptr;
  }
  bool tem(std::string_view nome) const { return achar_qualquer(nome) != nullptr; }
  std::vector<std::string> nomes() const;

 private:
  friend class Contexto;
  void por_qualquer(std::string nome, std::any f);
  const std::any* achar_qualquer(std::string_view nome) const;
  void assinatura_errada(std::string_view nome) const;

  Contexto* ctx_ = nullptr;
  mutable std::mutex m_;  // only until the table is frozen
  std::map<std::string, std::any, std::less<>> itens_;
  std::vector<std::string> ordem_;
  mutable std::vector<std::string> avisados_;
};

// A module's caught failure in its two forms: what the streamer reads and what the diary keeps.
struct FalhaModulo {
  std::string motivo;    // the reason in Portuguese: a card, a reply, the console, the panel
  std::string completa;  // "Tipo: mensagem" with the library's own words: the diary file only
};

// The one context of the program, handed to every module.
class Contexto {
 public:
  // What the main program binds into the context.
  struct Ligacoes {
    std::function<Foto()> cfg;                               // the current settings snapshot
    std::function<void(const std::function<void(json&)>&)> alterar_cfg;  // the store's change
    std::function<void()> salvar_config;                     // writes the current settings
    std::filesystem::path base;                              // program folder
    std::filesystem::path dados;                             // data folder (empty: `base`)
    std::string versao;
    std::function<void(std::string_view)> log;
    std::function<void(std::string_view tag, std::string_view msg, bool problema)> diario;
    std::function<bool()> ao_vivo;
    // The restart; `comando`: the update swapper's command line (program first) to start instead.
    std::function<CorpoTarefa(std::string motivo, std::optional<std::vector<std::string>> comando)> reiniciar;
    // Starts a task body on the loop of the calling thread; fails off the loop.
    std::function<void(CorpoTarefa)> spawn;
  };

  explicit Contexto(Ligacoes l);
  Contexto(const Contexto&) = delete;
  Contexto& operator=(const Contexto&) = delete;

  const std::filesystem::path base;
  const std::filesystem::path dados;
  const std::string versao;
  Servicos servicos;

  Foto cfg() const;
  // Changes the settings through the store, then saves them. A failure to save reaches the
  // caller; the change stays in memory.
  void gravar_config(const std::function<void(json&)>& edicao) const;
  void salvar_config() const;
  void log(std::string_view msg) const;
  void diario(std::string_view tag, std::string_view msg, bool problema = false) const;
  // A problem entry "texto + reason": a problem line also reaches the panel's board and a console
  // answer, so it carries the reason alone; the full text, when it says more, follows in an entry
  // that stays in the diary file.
  void diario_falha(std::string_view tag, std::string_view texto, const FalhaModulo& f,
                    std::string_view depois = {}) const;
  bool ao_vivo() const;
  CorpoTarefa reiniciar(std::string motivo, std::optional<std::vector<std::string>> comando = std::nullopt) const;
  void spawn(CorpoTarefa corpo) const;

  // Subscribes `f` to the event `evento`. `f` takes the event's values (a JSON object) and
  // returns nothing, or a task body that is started on the loop of the emitting thread (it may
  // keep using its captures and the values it was given).
  template <class F>
  void escutar(std::string evento, F f) {
    using R = std::invoke_result_t<F&, const json&>;
    if constexpr (std::is_same_v<R, CorpoTarefa>) {
      inscrever(std::move(evento), Ouvinte([f = std::move(f)](const json& d) mutable -> std::optional<CorpoTarefa> {
                  return com_copia(f, d);
                }));
    } else {
      static_assert(std::is_void_v<R>, "um ouvinte devolve nada ou um corpo de tarefa");
      inscrever(std::move(evento), Ouvinte([f = std::move(f)](const json& d) mutable -> std::optional<CorpoTarefa> {
                  f(d);
                  return std::nullopt;
                }));
    }
  }
  // Calls every listener of `evento` in subscription order on this thread. A listener that fails
  // gets one "MODULO" line and the others still run.
  void emitir(std::string_view evento, const json& dados) const;

  // The end of start-up: from now on services and listeners are only read.
  void congelar();
  bool congelado() const { return congelado_.load(std::memory_order_acquire); }

 private:
  using Ouvinte = std::function<std::optional<CorpoTarefa>(const json&)>;
  void inscrever(std::string evento, Ouvinte f);
  // The task keeps its own copy of the event's values (the caller's end with `emitir`); the
  // listener itself lives as long as the context, so what it captured stays valid.
  template <class F>
  static CorpoTarefa com_copia(F& f, json d) {
    auto corpo = f(static_cast<const json&>(d));
    co_await std::move(corpo);
  }
  friend class Servicos;

  Ligacoes l_;
  std::atomic<bool> congelado_{false};
  mutable std::mutex m_;  // only until frozen
  // Listeners are never moved once subscribed: a task a listener started may still refer to it.
  std::map<std::string, std::vector<std::shared_ptr<const Ouvinte>>, std::less<>> ouvintes_;
};

// Inside a catch handler: rethrows a cancellation or an exit request; otherwise the failure.
FalhaModulo falha_do_modulo();
// The same for a failure held aside.
FalhaModulo falha_do_modulo(const std::exception_ptr& e);

}  // namespace modulos
