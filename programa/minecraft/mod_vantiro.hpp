// The program's companion game mod (Minecraft Java 26.3, Fabric), as the program speaks to it:
// its own HTTP routes under /vantiro/v1/ (requests, gradual actions, the stream of notices), its
// link settings file in the game folder, the order that swaps a chunk's floor, and the detector
// that hands out a client only when the running game carries the mod and its key can be read.
//
// Every request blocks until the mod answered or its time-out passed: run them on worker threads.
//
//   programa::mod_vantiro::Ponte ponte;
//   if (auto cli = ponte.cliente("http://127.0.0.1:4567", pasta_do_jogo)) {
//     auto r = cli->acao(programa::mod_vantiro::pedido_troca(cfg, "stone"));
//     auto fim = cli->esperar_acao(r["id"]);
//   }
#pragma once
#include <array>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "plataforma/motivo.hpp"

namespace programa::mod_vantiro {

using json = nlohmann::ordered_json;

// The mod answered with an error (its reason, or "HTTP <status>") or did not answer ("<kind>:
// <description>").
struct ErroMod : std::runtime_error, plataforma::ComMotivo {
  explicit ErroMod(const std::string& m) : std::runtime_error(m), motivo_(m) {}
  // `completo` (for the diary) adds the library's words to `motivo` (for the screen).
  ErroMod(std::string motivo, const std::string& completo) : std::runtime_error(completo), motivo_(std::move(motivo)) {}
  const std::string& motivo() const override { return motivo_; }
  // The mod or the add-on took the action and its answer ended early: it may have run, so the
  // caller neither falls back to another way of doing it nor sends it again.
  bool cortada() const { return cortada_; }
  ErroMod& marcar_cortada() {
    cortada_ = true;
    return *this;
  }

 private:
  std::string motivo_;
  bool cortada_ = false;
};

// A stop flag shared between a long-running listener and its owner.
class Parada {
 public:
  virtual ~Parada() = default;
  virtual bool definida() const = 0;
  virtual void definir() = 0;
  // Waits `segundos` at most; returns early once the flag is set.
  virtual void esperar(double segundos) = 0;
};

class SinalParada final : public Parada {
 public:
  bool definida() const override;
  void definir() override;
  void esperar(double segundos) override;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool definida_ = false;
};

// The one interface of the mod client, shared with the substitute a connected Bedrock game offers:
// callers never need to know which one they hold.
class ClienteMod {
 public:
  virtual ~ClienteMod() = default;
  // What tells one link from another (the mod's key).
  virtual const std::string& chave() const = 0;
  virtual json info() = 0;
  virtual json estado() = 0;
  // The answer's `resultados`: one {comando, resposta} per command, in order.
  virtual json executar(const std::vector<std::string>& comandos, bool exigir_jogador = false) = 0;
  // Queues an action order ({"tipo": ...}); the answer carries its `id`.
  virtual json acao(const json& pedido) = 0;
  // The summaries of the actions the mod knows ({id, estado, trocados, motivo}).
  virtual json acoes() = 0;
  // How many queued actions were cancelled.
  virtual long long parar() = 0;
  // Polls `acoes` until the action `id_` (equal JSON values: 7 and "7" differ) is "feita",
  // "cancelada" or "erro"; none after `limite` seconds. The first poll is at once.
  virtual std::optional<json> esperar_acao(const json& id_, double limite = 30.0, double passo = 0.1);
  // Listens to the notices until `parar` is set, reconnecting by itself; never raises.
  virtual void ouvir(const std::function<void(const json&)>& aviso, Parada& parar,
                     const std::function<void()>& ao_conectar = {}) = 0;
};

// The client of the mod's own routes at `base` (scheme, host and port), with its key.
class Cliente final : public ClienteMod {
 public:
  Cliente(std::string base, std::string chave, double tempo = 15.0);

  const std::string& base() const { return base_; }
  const std::string& chave() const override { return chave_; }
  double tempo() const { return tempo_; }

  // One request: the parsed answer of a success status; ErroMod otherwise. `tempo` 0: the
  // client's own.
  json _pedido(std::string_view metodo, std::string_view caminho, const std::optional<json>& corpo = std::nullopt,
               double tempo = 0) const;

  json info() override;
  json estado() override;
  json executar(const std::vector<std::string>& comandos, bool exigir_jogador = false) override;
  // A success answer whose `ok` is false is the mod refusing: ErroMod with its `erro`.
  json acao(const json& pedido) override;
  json acoes() override;
  long long parar() override;
  void ouvir(const std::function<void(const json&)>& aviso, Parada& parar,
             const std::function<void()>& ao_conectar = {}) override;

 private:
  std::string base_, chave_;
  double tempo_;
};

// ---- link settings and identification

// The link settings file in the game folder.
inline const std::filesystem::path ARQ_CONFIG = std::filesystem::path("config") / "vantiro.json";
inline constexpr std::size_t CHAVE_MINIMA = 16;
struct ConfigLigacao {
  long long porta = 4567;
  std::string chave;
};
// `config/vantiro.json` of the game folder; none when missing, unreadable, or the key is shorter
// than 16 characters.
std::optional<ConfigLigacao> ler_config(const std::optional<std::filesystem::path>& raiz);
// The GET /v1/server reply comes from the companion mod (`name` exactly "Vantiro").
bool eh_vantiro(std::string_view resposta_v1_server);
// The reply's `vantiro` as text; empty when missing.
std::string versao_do_mod(std::string_view resposta_v1_server);

// ---- the chunk swap order

// The block ids and tags a relief swap replaces, in the mod's form, each once.
std::vector<std::string> filtros_relevo(const json& cfg, std::string_view bid,
                                        const std::vector<std::string>& extras = {}, bool proteger_lava = false);
// The "trocar_chunk" order; throws std::invalid_argument when a height setting it reads is not a
// whole number.
json pedido_troca(const json& cfg, std::string_view bid, const std::vector<std::string>& extras = {},
                  bool centro = false, bool proteger_lava = false);

// ---- the detector

// The program tells the user through it when a key would leave this computer.
inline nucleo::Gancho<void(std::string_view texto)> AVISO_MOD{"aviso_mod_vantiro", "minecraft"};

class Ponte {
 public:
  using Sonda = std::function<std::string(const std::string& url)>;
  // `sonda`: GET of the address (4 s), the body as text, "" on any failure; the HTTP client's by
  // default.
  explicit Ponte(Sonda sonda = {});

  // A client for `base` with the mod's key when the game answers as the companion mod and its key
  // can be read; the decision is kept `validade` seconds (a reply text brought by the caller is
  // used instead of a probe and replaces it). Blocks while it probes.
  std::shared_ptr<ClienteMod> cliente(const std::string& base, const std::optional<std::filesystem::path>& raiz,
                                      const std::optional<std::string>& info_v1 = std::nullopt,
                                      double validade = 30.0);
  // The kept decision while it is fresh, without probing; nothing when a call of `cliente` would
  // have to probe.
  std::optional<std::shared_ptr<ClienteMod>> em_cache(double validade = 30.0) const;
  void esquecer();
  bool ativo() const;
  std::string versao() const;

 private:
  Sonda sonda_;
  mutable std::mutex m_;
  // When the last decision was made, on the monotonic clock (a computer's clock set back would keep
  // a stale one); none yet: older than any validity.
  static constexpr double SEM_DECISAO = -std::numeric_limits<double>::infinity();
  std::tuple<double, std::shared_ptr<ClienteMod>, std::string> cache_{SEM_DECISAO, nullptr, ""};
  bool ativo_ = false;
  std::string versao_;
  std::string avisado_;  // the last address told about
};

// True for an http(s) address whose host is this computer (127.0.0.0/8, localhost, ::1).
bool endereco_local(std::string_view base);

// ---- the stream of notices, one step at a time (the listener's own reading; fuzzed)

struct LeitorAvisos {
  long long ultimo = -1;  // highest `id` received, never lowered
  // One line of the stream: a notice, or nothing for a line to skip. Throws for a data line that
  // is JSON but not an object (the connection is then dropped).
  std::optional<json> linha(std::string_view bytes);
  // The address of the next connection.
  std::string caminho() const;
};

}  // namespace programa::mod_vantiro
