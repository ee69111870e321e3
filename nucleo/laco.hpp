// The event loop of the main thread and the bridge that other threads use to reach it.
//
//   nucleo::Laco laco;                 // made on the main thread
//   nucleo::registrar_laco(&laco);     // from now on other threads may hand it work
//   laco.rodar();                      // runs until laco.parar()
//
// From any other thread:
//   nucleo::postar_no_loop([] { ... });              // fire and forget
//   int n = nucleo::no_loop([] { return 42; });      // waits (8 s by default) for the value
// Both fail with std::runtime_error("programa ainda iniciando") while no loop is recorded. The
// waiting form throws nucleo::TempoEsgotado after its wait; the function still runs later. A failure
// of the function reaches the caller unchanged. Called on the loop's own thread, no_loop runs the
// function at once (waiting there could only end in the time-out with the loop stopped).
//
// Work handed over this way runs with an empty task context (no current event).
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "nucleo/resultado.hpp"

namespace boost::asio {
class io_context;
}

namespace nucleo {

// A wait that ran out of time.
class TempoEsgotado : public std::runtime_error {
 public:
  TempoEsgotado() : std::runtime_error("tempo esgotado") {}
  using std::runtime_error::runtime_error;
};

class Laco {
 public:
  Laco();
  ~Laco();
  Laco(const Laco&) = delete;
  Laco& operator=(const Laco&) = delete;

  // Runs the loop on the calling thread until parar(); the thread becomes the loop's thread.
  void rodar();
  // Asks rodar() to return (from any thread).
  void parar();
  // Runs every handler that is ready, without waiting; returns how many ran (tests).
  std::size_t rodar_pendentes();
  // Runs until `pronto()` is true, waiting for work as needed (tests and start-up). `pronto` may
  // turn true through another thread, so the wait wakes every few milliseconds to ask.
  void rodar_ate(const std::function<bool()>& pronto);
  // True on the thread that is running this loop.
  bool neste_thread() const;
  // Posts `f` to run on the loop (thread-safe), with an empty task context.
  void postar(std::function<void()> f);

  boost::asio::io_context& io();

  // The loop running on the calling thread, or nullptr.
  static Laco* deste_thread();
  // Names the current run of a loop on the calling thread (0 outside one): each run gets a new
  // number, so state kept for one run is known stale in the next, even of a loop at the same address.
  static std::uint64_t execucao_deste_thread();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Records the loop that other threads reach (nullptr: none). Done once when the program starts.
void registrar_laco(Laco* laco);
Laco* laco_registrado();

// Fire and forget: posts `f` to the recorded loop.
void postar_no_loop(std::function<void()> f);

// Runs `f` on the calling thread's loop behind the handlers queued now and behind the ones they
// queue first: after the tasks this turn woke have taken their first steps (a comment's request has
// sent its first game command), with an empty task context. At once when the thread runs no loop;
// never when the loop closes first.
void depois_da_volta(std::function<void()> f);

namespace detalhe {
// Runs `passo` on the recorded loop and blocks for at most `espera` seconds (on the program's clock).
void no_loop_esperar(std::function<void()> passo, double espera);
}  // namespace detalhe

// Runs `f` on the recorded loop and returns its value, waiting at most `espera` seconds.
template <class F>
auto no_loop(F f, double espera = 8.0) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  auto r = std::make_shared<detalhe::Resultado<R>>();
  detalhe::no_loop_esperar([r, f = std::make_shared<F>(std::move(f))] { r->chamar(*f); }, espera);
  return r->entregar();
}

}  // namespace nucleo
