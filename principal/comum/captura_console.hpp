// What one command wrote to the console, for the one who asked for it (the panel's command box):
// the lines written on the loop's thread while the command and the tasks it started run, and
// whether a problem entry went to the diary meanwhile (a failure the command only told in words).
//
//   auto c = std::make_shared<CapturaConsole>();
//   CapturaConsole::abrir(c);           // on the loop's thread, before the command
//   ... the command runs; c->terminar() when its tasks ended
//   c->esperar(segundos); CapturaConsole::fechar(c);
//   c->linhas(); c->falha();
#pragma once
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace principal {

class CapturaConsole {
 public:
  // A command that prints more keeps only its first lines; each line is cut.
  static constexpr std::size_t MAX_LINHAS = 60;
  static constexpr std::size_t MAX_TEXTO = 400;

  // Starts taking the lines written on the calling thread.
  static void abrir(const std::shared_ptr<CapturaConsole>& c);
  // Stops taking lines (any thread; closing twice is harmless).
  static void fechar(const std::shared_ptr<CapturaConsole>& c);
  // One console line / one problem entry of the diary, from whatever thread wrote it.
  static void linha(std::string_view texto);
  static void problema(std::string_view texto);

  // The work ended (its tasks included).
  void terminar();
  // Waits at most `segundos` for the end; true when it ended.
  bool esperar(double segundos);

  std::vector<std::string> linhas() const;
  // The first problem written meanwhile; empty when none.
  std::string falha() const;
  bool cortada() const;
  // Closed: whoever asked has stopped listening.
  bool fechada() const;

 private:
  static std::thread::id thread_de(const CapturaConsole& c);
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::thread::id thread_;
  std::vector<std::string> linhas_;
  std::string falha_;
  bool problema_ = false;
  bool cortada_ = false;
  bool terminou_ = false;
  bool fechada_ = false;  // guarded by the list of open captures' lock
};

}  // namespace principal
