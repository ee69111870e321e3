// The game-watch record `MCV`: what the program knows of the Minecraft game it watches (the log it
// follows and how far it read it, the last lines, whether the game bridge answers, the world and
// player, joins and deaths). One record for the whole program, never saved.
//
// Written on the loop thread (the log reader moves `pos` and `ino` on a worker while the follower
// waits for it); other threads read single keys. Every access takes a short internal lock that no
// caller holds across two accesses:
//
//   long long n = MCV().ler(&DadosMCV::morte_n);
//   MCV().por(&DadosMCV::force, true);
//   MCV().mudar([](DadosMCV& d) { d.morte_n += 1; d.morte_t = agora; });  // no diary inside
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace principal {

// One key of the diary's repetition filter for the game log.
struct RepeticaoMC {
  double t0 = 0.0;       // the window's first line, on the monotonic clock
  long long n = 0;       // lines of this key in the window
  long long sup = 0;     // lines held back
  std::string msg;       // the window's first line, at most 160 characters
  std::uint64_t ordem = 0;  // when the key was first stored (the summaries keep that order)
};

// The last player the log named.
struct JogadorLog {
  std::string nome;
  double t = 0.0;
  bool local = false;  // the player of this computer
};

inline constexpr std::size_t MCV_ULTIMAS = 60;
inline constexpr std::size_t MCV_LOCATE = 40;
inline constexpr long long MCV_LONGE = -999999;  // a game-clock time far in the past

struct DadosMCV {
  std::optional<std::filesystem::path> raiz;  // game folder of the followed log
  std::optional<std::filesystem::path> log;   // the followed latest.log; none: search again
  std::uint64_t pos = 0;                      // bytes read: just after the last whole line
  std::optional<std::uint64_t> ino;           // the log's file identity at the last read
  std::string estado = "procurando";          // "procurando", "ok" or "avisado"
  std::optional<double> ultima;               // last read that brought lines, monotonic; none: never
  std::deque<std::string> ultimas;            // the last 60 lines read, oldest first
  std::map<std::string, RepeticaoMC> dedupe;  // repetition filter, by key
  std::uint64_t dedupe_seq = 0;
  bool inc = false;                           // continuation lines belong to a written line
  long long incn = 0;
  bool ja_respondeu = false;                  // the game bridge has answered
  // The game watch's times are on the monotonic clock (nucleo::na_parede names them): setting the
  // computer's time neither keeps a game that answers "fora" nor stretches an outage.
  std::optional<double> fora_desde;           // since when it does not answer
  double respondeu_em = 0.0;                  // the last answer to a command (not to a probe)
  double resposta_em = 0.0;                   // the game's last answer of any kind, a probe's too
  // An outage a waiting command started, its line held until the probe it woke fails too (its
  // reason); empty once told, or for an outage told at once.
  std::string queda_a_confirmar;
  bool alertado = false;
  double ult_aviso = 0.0;
  bool force = false;                         // search the game folder again at the next pass
  std::deque<std::pair<double, std::string>> locate;  // stronghold lines (monotonic time, line), at most 40
  std::optional<std::string> mundo;
  std::optional<JogadorLog> jogador_log;
  std::string nick;                           // the configured player, copied before each pass
  long long entrou_t = MCV_LONGE;             // game-clock second of the last join line
  long long entrou_n = 0;
  long long morte_n = 0;
  double morte_t = -std::numeric_limits<double>::infinity();  // the last death counted, on the monotonic clock
  long long morte_tl = MCV_LONGE;             // game-clock second of the last death from the log
  double morte_mod_t = -std::numeric_limits<double>::infinity();  // the last from the mod's notice, monotonic
  double encerrando = -std::numeric_limits<double>::infinity();  // end of the quiet after a shutdown line, monotonic
  double t_err = -std::numeric_limits<double>::infinity();  // last note that the log could not be read, monotonic
};

class RegistroMCV {
 public:
  template <class T>
  T ler(T DadosMCV::*campo) const {
    std::lock_guard lk(m_);
    return d_.*campo;
  }
  template <class T, class V>
  void por(T DadosMCV::*campo, V&& valor) {
    std::lock_guard lk(m_);
    d_.*campo = std::forward<V>(valor);
  }
  // Several keys in one step (a writer's own keys). The lock is held: no diary line inside.
  template <class F>
  decltype(auto) mudar(F&& f) {
    std::lock_guard lk(m_);
    return f(d_);
  }
  DadosMCV copia() const {
    std::lock_guard lk(m_);
    return d_;
  }
  // Back to the start values (tests).
  void zerar() {
    std::lock_guard lk(m_);
    d_ = DadosMCV{};
  }

  // The module services' views.
  bool mc_ok() const {
    std::lock_guard lk(m_);
    return d_.ja_respondeu && !d_.fora_desde;
  }

 private:
  mutable std::mutex m_;
  DadosMCV d_;
};

RegistroMCV& MCV();

}  // namespace principal
