// The protection module: keeps the pack `qzv_protecao` written, enabled and loaded in the world the
// game has open, proves in the game that its tags exist, and only then lets the game channel
// rewrite fill and setblock lines with them (services `protecao_ok`, `protecao_reescrever`,
// `protecao_relevo_ok`); until then the channel protects with the game's own commands (service
// `protecao_sem_pacote`). A watch over the game's log turns the protection off as soon as the game
// says it does not know one of the pack's tags. Always on; its upkeep starts at the opening.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "modulos/protecao/pacote.hpp"
#include "modulos/serie_recusas.hpp"

namespace modulos::protecao {

Info INFO();
Definicao definicao();

inline constexpr std::string_view MSG_OK = "Bedrock e portal do End protegidos.";
inline constexpr std::string_view MSG_NAO_LIGOU = "O pacote de proteção não ligou ainda (tento de novo).";
inline constexpr std::string_view MSG_NAO_CARREGOU = "O jogo não carregou a proteção; os comandos seguem sem ela.";
inline constexpr std::string_view MSG_BEDROCK =
    "No Bedrock o pacote não é usado: cada bloco trocado sai protegido pelo tradutor do Bedrock.";

// The waits of the upkeep, in seconds (tests shorten the ones inside a guarantee).
struct Tempos {
  double laco = 6.0;          // between two passes
  double pausa = 30.0;        // before another guarantee after one that did not end in "ok"
  double sonda = 0.4;         // between two looks at the log while probing
  int sonda_vezes = 8;
  double recarga = 3.5;       // after "datapack enable" and "reload"
  // While the game refuses the probe in the same words: between two quiet looks at its answer,
  // doubled after each retry that the game refused again, up to `recusa_max`.
  double recusa = 60.0;
  double recusa_max = 300.0;
};

// What the protection's refusal lines and card name.
inline constexpr std::string_view DE_QUE = "da proteção";

// The world opened last: its folder and the time of its session.lock (one decimal).
struct ChaveAberta {
  fs::path mundo;
  double quando = 0.0;
  bool operator==(const ChaveAberta&) const = default;
};

// The state the panel shows; `estado` alone decides `protecao_ok`.
struct EstadoProtecao {
  std::string estado = "?";  // "?", "ok" or "erro"
  std::string mundo;
  std::string msg;
};

enum class Sonda { nada, sim, nao, sem_log };

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx, Tempos t = {});

  std::optional<json> estado() override;
  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;

  bool ok() const;
  bool relevo_ok(const json& cfg) const;
  EstadoProtecao copia() const;

  // The steps of the upkeep, awaited on the loop (public for the tests).
  nucleo::awaitable<std::optional<std::string>> _mc(std::string cmd);
  // The same without a line in the command diary (the caller tells the outcome); none when the
  // game did not answer.
  nucleo::awaitable<std::optional<std::string>> _mc_quieto(std::string cmd);
  std::optional<ChaveAberta> _chave() const;  // blocking
  nucleo::awaitable<Sonda> _sonda();
  nucleo::awaitable<void> _garantir();
  bool _vigiar_etiqueta();                     // blocking
  nucleo::awaitable<void> _passo();            // one pass of the loop, after its wait
  CorpoTarefa _laco();
  void _mundo_criado(const json& d);

 private:
  std::optional<std::string> caminho_log() const;
  bool no_bedrock() const;  // the live is on Bedrock (chosen, or a Bedrock game connected)
  void por_estado(EstadoProtecao e, std::optional<std::vector<std::string>> relevo = std::nullopt);
  // The probe's first line for the player, ending in the mark "[QZV] prot <codigo>".
  std::string linha_sonda(const std::string& codigo, bool relevo) const;
  // While refusing: one quiet probe line; true when the game still answers in the streak's words
  // (or not at all), false when its answer changed and the guarantee should run again.
  nucleo::awaitable<bool> segue_recusando(const std::string& nome);

  Contexto& ctx_;
  Tempos t_;
  // The state and the relief filters proved with it are read by command senders and the panel
  // on other threads: one lock over both, so a reader sees a whole transition or none of it.
  mutable std::mutex m_;
  EstadoProtecao estado_;
  std::optional<std::vector<std::string>> relevo_;
  // Whether the state is "ok", written with it under the lock: every game command asks, without
  // the lock.
  std::atomic<bool> ok_{false};
  // Loop-only fields.
  std::optional<ChaveAberta> chave_ok_;
  double prox_ = 0.0;
  std::optional<std::uintmax_t> log_pos_;
  // The first probe line's answer in the last probe, the probe's code left out; none: no answer.
  std::optional<std::string> resposta_sonda_;
  // The game refusing the probe: told once, looked at quietly until its answer changes.
  SerieRecusas recusas_;
};

}  // namespace modulos::protecao
