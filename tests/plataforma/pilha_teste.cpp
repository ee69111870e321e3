// Every thread's chain of calls on this system: a thread parked inside a known function shows it,
// one that blocks the signal keeps only its place in the list, and the frame form the reports read.
#include "plataforma/pilha.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "apoio/espera.hpp"
#include "plataforma/sistema.hpp"

namespace {

std::mutex m;
std::condition_variable cv;
bool soltar = false;
std::atomic<long> tid_parado{0};

long meu_tid() {
#ifdef _WIN32
  return static_cast<long>(::GetCurrentThreadId());
#else
  return static_cast<long>(::syscall(SYS_gettid));
#endif
}

__attribute__((noinline)) void parado_no_teste_de_pilha() {
  tid_parado = meu_tid();
  std::unique_lock lk(m);
  cv.wait(lk, [] { return soltar; });
  asm volatile("");
}

TEST(PilhaDosFios, FioParadoMostraOndeEstaOSurdoSoOLugar) {
  soltar = false;
  std::thread parado([] { parado_no_teste_de_pilha(); });
  std::atomic<long> tid_surdo{0};
  std::atomic<bool> fim_surdo{false};
  // A thread that blocks every signal cannot be asked for its chain on Linux; Windows reads any
  // thread by stopping it, so there it answers.
  std::thread surdo([&] {
#ifndef _WIN32
    sigset_t todos;
    sigfillset(&todos);
    pthread_sigmask(SIG_BLOCK, &todos, nullptr);
#endif
    tid_surdo = meu_tid();
    while (!fim_surdo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_TRUE(apoio::ate_que([&] { return tid_parado && tid_surdo; }, std::chrono::milliseconds(1)));
  const long eu = meu_tid();
  auto r = plataforma::pilhas_dos_fios({tid_parado, tid_surdo, eu, 999999999}, 0.1, 12);
  // The freeze report asks for the chains of the threads the system lists: each one by its id.
  const auto fios = plataforma::fios_do_processo();
  {
    std::lock_guard lk(m);
    soltar = true;
  }
  cv.notify_all();
  fim_surdo = true;
  parado.join();
  surdo.join();
  for (long tid : {tid_parado.load(), tid_surdo.load(), eu})
    EXPECT_EQ(std::count_if(fios.begin(), fios.end(), [&](const auto& f) { return f.tid == tid; }), 1) << tid;
  ASSERT_EQ(r.size(), 4u);
  ASSERT_TRUE(r[0].respondeu);
  EXPECT_LE(r[0].quadros.size(), 12u);
  bool achou = false;
#ifdef _WIN32
  // Without debugging symbols in the executable, Windows names the module of each call.
  for (const auto& q : r[0].quadros) achou |= q.modulo.find("testes_plataforma") != std::string::npos;
  EXPECT_TRUE(achou);
  EXPECT_TRUE(r[1].respondeu);
#else
  for (const auto& q : r[0].quadros) achou |= q.funcao.find("parado_no_teste_de_pilha") != std::string::npos;
  EXPECT_TRUE(achou);
  EXPECT_FALSE(r[1].respondeu);
  EXPECT_TRUE(r[1].quadros.empty());
#endif
  EXPECT_TRUE(r[2].respondeu);  // the caller itself
  EXPECT_FALSE(r[2].quadros.empty());
  EXPECT_FALSE(r[3].respondeu);  // no such thread
}

TEST(PilhaDosFios, FormaDoQuadro) {
  plataforma::Quadro q{"vantiro", "principal::(anonymousnamespace)::f", 0x1a2b};
  EXPECT_EQ(plataforma::linha_de_quadro(q), "File \"vantiro\", line 0, in principal::(anonymousnamespace)::f +0x1a2b");
  EXPECT_EQ(plataforma::linha_de_quadro({"", "", 0}), "File \"?\", line 0, in ? +0x0");
  // The reports' frame pattern reads every line of a chain: a file, a line and a one-word function.
  const std::regex quadro("File \"([^\"]+)\", line (\\d+), in (\\S+)");
  for (const auto& l : plataforma::pilha_de_chamadas()) {
    std::smatch s;
    ASSERT_TRUE(std::regex_search(l, s, quadro)) << l;
  }
}

}  // namespace
