// The settings store: copy-on-write snapshots of one JSON object.
//
//   nucleo::Configuracao store(inicial);
//   auto cfg = store.ler();                       // shared_ptr<const ordered_json>: never blocks
//   bool x = cfg->value("silenciar_comandos", false);
//   store.alterar([](nlohmann::ordered_json& c) { c["volume"] = 3; });   // copy, edit, swap
//   store.ao_mudar([](const nucleo::Configuracao::Foto& nova) { recompilar(*nova); });
//
// A snapshot never changes, so a reader may keep it as long as it likes; a reader that must see
// later changes takes ler() again (never keep a reference into it across a suspension point).
// Changes are serialized by one writer mutex. The change callbacks run after the swap, on the
// thread that made the change, in registration order, outside the writer mutex, one change at a
// time, each handed the newest snapshot (so the last call a dependant sees matches the store);
// a callback may read or even change the store.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace nucleo {

// A change the store refuses while it is closed to changes (the text says why, for the user).
struct MudancaRecusada : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Configuracao {
 public:
  using Json = nlohmann::ordered_json;
  using Foto = std::shared_ptr<const Json>;
  using Aviso = std::function<void(const Foto&)>;

  explicit Configuracao(Json inicial = Json::object());

  // The current snapshot.
  Foto ler() const;
  // Copies the current snapshot, lets `edicao` change the copy and swaps it in; returns it.
  // When `edicao` throws, nothing changes.
  Foto alterar(const std::function<void(Json&)>& edicao);
  // Replaces the whole table.
  Foto trocar(Json novo);
  // From now on alterar and trocar change nothing and throw MudancaRecusada with `motivo` (the
  // settings on disk were replaced under the program, which must start again to use them).
  void recusar_mudancas(std::string motivo);
  // The reason given to recusar_mudancas, or empty while changes are taken.
  std::string recusa() const;

  // Registers a change callback; returns its id for remover_aviso.
  std::size_t ao_mudar(Aviso aviso);
  void remover_aviso(std::size_t id);

 private:
  Foto publicar(Json novo, std::unique_lock<std::mutex>& lk);

  mutable std::mutex leitura_;   // held only to copy or swap the pointer
  std::mutex escrita_;           // one writer at a time
  Foto atual_;
  std::string recusa_;  // under escrita_ for writers; read under leitura_
  struct Avisos;
  std::shared_ptr<Avisos> avisos_;
};

}  // namespace nucleo
