// The platform-events module: follows, subscriptions, gifted subscriptions, extras and viewer counts
// of Twitch, YouTube and Kick, read from Streamer.bot on a thread of its own ("eventos-plat"). The
// latest events stay in memory for the panel's live tab, a mass gift becomes one line, every new
// event goes to the other modules as `evento_plataforma` and to the floating chat, and the latest
// viewer counts are offered as a service.
//
//   auto* esp = ctx.servicos.achar<ServicoEspectadores>("espectadores_plat");
//   json contagens = (*esp)();   // {"twitch": 120}; only fresh counts of switched-on platforms
//
// One plain lock guards the list, counters, gift merges, viewer counts and the source state; the
// module never emits, logs or calls another module while holding it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "programa/chat/chat_fontes.hpp"

namespace modulos::eventos_plat {

inline constexpr std::size_t MAX_BUFFER = 120;
inline constexpr std::size_t ENVIAR_AO_PAINEL = 40;
inline constexpr double VALIDADE_ESPECTADORES = 240.0;
inline constexpr double JANELA_PRESENTE = 15.0;
inline constexpr std::array<std::string_view, 3> PLATAFORMAS = {"youtube", "twitch", "kick"};

// Services: offered, and looked up in the unified chat (absent: not available).
using ServicoEspectadores = json();                          // {"twitch": 120, ...}
using ServicoChatPlataformas = std::vector<std::string>();   // switched-on platform ids
using ServicoChatEvento = std::optional<json>(const json& e); // a floating-chat event record

// Streamer.bot source -> event names: the platform events, then the floating chat's extras
// (22 subscriptions).
programa::chat_fontes::Assinaturas _assinaturas();

Info INFO();
Definicao definicao();

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx);
  // Stops the reader and cuts it off from this object; waits briefly for it to end (a reader
  // stuck in a socket wait is left to finish on its own, touching nothing of this object).
  ~Modulo() override;

  std::vector<CorpoTarefa> tarefas() override;
  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;

  std::vector<std::string> _plataformas() const;
  bool ativo() const { return !_plataformas().empty(); }
  programa::chat_fontes::Conexao _conexao_streamerbot() const;
  void _estado_fonte(const std::string& estado, const std::string& msg, const json& extra = json());
  programa::chat_fontes::ProblemaDito problema_;  // the reader's failure, once and not at every retry
  json fonte() const;

  // One pass of the watch: starts a reader when none is alive (true when it started one).
  bool _vigiar_uma_vez();
  nucleo::awaitable<void> _vigia();

  void _ao_streamerbot(const json& j);
  std::optional<json> adicionar(const json& ev);
  std::optional<json> _adicionar(const json& ev);
  void _para_o_chat(const json& item);
  json espectadores(double validade = VALIDADE_ESPECTADORES) const;

  // The reader's times (tests shorten them).
  programa::chat_fontes::Tempos tempos;

 private:
  struct Presente {
    std::shared_ptr<json> item;
    double quando = 0;  // its last gift, on the monotonic clock
  };

  Contexto& ctx_;
  mutable std::mutex lock_;
  std::deque<std::shared_ptr<json>> buffer_;
  std::int64_t seq_ = 0;
  // Bumped after every change of the list, its counters or the source state, so a panel state
  // read after a version never shows less than that version.
  std::uint64_t mudancas_ = 0;
  VersaoPorChave<std::pair<std::uint64_t, std::vector<std::string>>> versao_;
  json contagem_;
  std::map<std::pair<std::string, std::string>, Presente> presentes_;
  std::map<std::string, std::pair<std::int64_t, double>> espectadores_;  // (count, monotonic arrival)
  std::shared_ptr<const json> fonte_;
  std::shared_ptr<programa::chat_fontes::Parar> parar_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> vivo_;
  // What the reader thread reaches this object through; emptied by the destructor.
  struct Ponte {
    std::mutex m;
    Modulo* dono = nullptr;
  };
  std::shared_ptr<Ponte> ponte_;
};

}  // namespace modulos::eventos_plat
