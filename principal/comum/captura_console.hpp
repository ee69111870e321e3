// What one command wrote to the console, for the one who asked for it (the panel's command box):
// the lines written by the command and by the tasks it started (and theirs), and whether a problem
// entry went to the diary from that work meanwhile (a failure the command only told in words).
// Other work on the same loop (a gift's actions, a background check) is not taken: the capture
// follows the task-local record, which a task inherits from the work that started it.
//
//   auto c = std::make_shared<CapturaConsole>();
//   { auto marca = CapturaConsole::abrir(c);   // on the loop's thread, around the command
//     ... the command runs, and spawns its tasks }
//   ... c->terminar() when its tasks ended
//   c->esperar(segundos); CapturaConsole::fechar(c);
//   c->linhas(); c->falha();
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/contexto.hpp"

namespace principal {

class CapturaConsole {
 public:
  // A command that prints more keeps its first lines and its last ones (where its outcome is
  // told), with one line in between saying how many were left out; each line is cut.
  static constexpr std::size_t MAX_LINHAS = 60;
  static constexpr std::size_t LINHAS_DO_FIM = 15;
  static constexpr std::size_t MAX_TEXTO = 400;

  // The capture tag of the running work; held weakly, so a long task a command started keeps no
  // capture alive after the one asking has gone.
  using Marca = nucleo::VarContexto<std::weak_ptr<CapturaConsole>>;

  // Tags the running work with `c` until the scope ends: what it writes, and what every task it
  // starts meanwhile writes (for as long as those run), goes to `c`.
  [[nodiscard]] static Marca::Escopo abrir(const std::shared_ptr<CapturaConsole>& c);
  // Stops taking lines (any thread; closing twice is harmless).
  static void fechar(const std::shared_ptr<CapturaConsole>& c);
  // One console line / one problem entry of the diary, taken by the capture of the work that
  // wrote it, if any.
  static void linha(std::string_view texto);
  static void problema(std::string_view texto);

  // While one lives, the problem entries this thread writes are the command's own output, not a
  // failure of it (`marcar` writes a marked line because that is what it is for). Nests.
  class DeProposito {
   public:
    DeProposito();
    ~DeProposito();
    DeProposito(const DeProposito&) = delete;
    DeProposito& operator=(const DeProposito&) = delete;
  };

  // The work ended (its tasks included).
  void terminar();
  // The running work's outcome is settled before its tasks end (a restart is scheduled, and the
  // process ends while they still run): whoever waits for it is answered now. Lines written
  // afterwards still reach the capture until it is closed; problems after the end do not count.
  static void responder_agora();
  // Waits at most `segundos` for the end; true when it ended.
  bool esperar(double segundos);

  std::vector<std::string> linhas() const;
  // The first problem written meanwhile; empty when none.
  std::string falha() const;
  // Closed: whoever asked has stopped listening.
  bool fechada() const;

 private:
  static const Marca& marca();
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> linhas_;
  std::deque<std::string> fim_;  // the last lines, once the first ones filled their share
  std::size_t omitidas_ = 0;
  std::string falha_;
  bool problema_ = false;
  bool terminou_ = false;
  bool fechada_ = false;
};

}  // namespace principal
