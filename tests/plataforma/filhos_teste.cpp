// Programs started to run on their own: ending one ends the processes of its session with it (a
// browser's helpers), and ending one that already ended changes nothing.
#include "plataforma/filhos.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "apoio/processo.hpp"

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class F>
bool ate_que_filho(F cond, std::chrono::milliseconds limite = 10s) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(FilhoIniciado, EncerrarLevaOsProcessosDaSessao) {
#ifdef _WIN32
  GTEST_SKIP() << "o caso usa o sh e os sinais do Linux";
#else
  apoio::PastaTemporaria t;
  const fs::path pid_ajudante = t.caminho() / "ajudante.pid";
  // A stand-in browser: one helper process of its own, then it waits.
  auto f = plataforma::iniciar_filho(
      {{"/bin/sh", "-c", "sleep 30 & echo $! > '" + pid_ajudante.string() + "'; wait"}, {}, false});
  ASSERT_TRUE(ate_que_filho([&] { return fs::exists(pid_ajudante) && fs::file_size(pid_ajudante) > 0; }));
  int ajudante = 0;
  std::ifstream(pid_ajudante) >> ajudante;
  ASSERT_GT(ajudante, 0);
  EXPECT_FALSE(f->codigo());
  f->encerrar();
  ASSERT_TRUE(ate_que_filho([&] { return f->codigo().has_value(); }));
  EXPECT_EQ(f->codigo(), std::optional<int>(128 + SIGTERM));
  // The helper went with it: gone, or a zombie its new parent has not reaped yet.
  EXPECT_TRUE(ate_que_filho([&] {
    std::ifstream st("/proc/" + std::to_string(ajudante) + "/stat");
    std::string pid, nome, estado;
    return !(st >> pid >> nome >> estado) || estado == "Z";
  }));
  // Once ended, nothing more happens.
  f->encerrar();
  EXPECT_EQ(f->codigo(), std::optional<int>(128 + SIGTERM));

  auto curto = plataforma::iniciar_filho({{"/bin/true"}, {}, false});
  ASSERT_TRUE(ate_que_filho([&] { return curto->codigo().has_value(); }));
  curto->encerrar();
  EXPECT_EQ(curto->codigo(), std::optional<int>(0));
#endif
}

}  // namespace
