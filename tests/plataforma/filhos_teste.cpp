// Programs started to run on their own: ending one ends the processes of its session with it (a
// browser's helpers), and ending one that already ended changes nothing.
#include "plataforma/filhos.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "plataforma/comando.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/processos_java.hpp"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/resource.h>

extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class F>
bool ate_que_filho(F cond, std::chrono::milliseconds limite = 60s) {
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

#ifndef _WIN32
// Every road that starts a program gives it the open-file soft limit the program was started with,
// not the one it raised itself to, and keeps what each road promised before: its folder, the
// signals it blocks and ignores (a window and the opener inherit ours; a command and a detached
// game start from the defaults with nothing blocked, a command still ignoring what we ignore
// beyond the three it resets; none left ignoring the C library's own signals, as posix_spawn left them).
TEST(FilhoIniciado, CadaCaminhoDaOLimiteDeArquivosDoInicio) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  constexpr rlim_t BRANDO = 256;
  ASSERT_GT(original.rlim_max, BRANDO);
  rlimit baixo = original;
  baixo.rlim_cur = BRANDO;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &baixo), 0);
  plataforma::abrir_limite_de_descritores();
  rlimit aberto{};
  ::getrlimit(RLIMIT_NOFILE, &aberto);
  EXPECT_EQ(aberto.rlim_cur, aberto.rlim_max);
  // SIGUSR1 blocked on this thread, SIGUSR2 ignored by the process, while the programs start.
  sigset_t usr1, antes;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &antes);
  struct sigaction ignorar {}, antiga {};
  ignorar.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR2, &ignorar, &antiga);

  apoio::PastaTemporaria t;
  const auto roteiro = [](const fs::path& saida) {
    return "echo \"$(ulimit -S -n) $(pwd) $(grep -E '^Sig(Blk|Ign)' /proc/$$/status | tr -s '\\t\\n' '  ')\" > '" +
           saida.string() + ".tmp' && mv '" + saida.string() + ".tmp' '" + saida.string() + "'";
  };
  struct Caso {
    const char* caminho;
    std::function<void(const std::vector<std::string>&, const fs::path&)> iniciar;
    const char* bloqueados;
    const char* ignorados;
  };
  const std::vector<Caso> casos = {
      {"janela", [](const auto& args, const fs::path& pasta) { plataforma::iniciar_filho({args, pasta, false}); },
       "0000000000000200", "0000000000000800"},
      {"comando",
       [](const auto& args, const fs::path& pasta) {
         plataforma::PedidoComando p;
         p.args = args;
         p.pasta = pasta;
         p.limite_s = 30;
         EXPECT_EQ(plataforma::rodar_comando(p).codigo, 0);
       },
       "0000000000000000", "0000000000000800"},
      {"jogo", [](const auto& args, const fs::path& pasta) { plataforma::lancar_destacado(args, pasta); },
       "0000000000000000", "0000000000000000"},
  };
  for (const Caso& c : casos) {
    const fs::path pasta = t.caminho() / c.caminho;
    fs::create_directories(pasta);
    const fs::path saida = t.caminho() / (std::string(c.caminho) + ".txt");
    c.iniciar({"sh", "-c", roteiro(saida)}, pasta);
    ASSERT_TRUE(ate_que_filho([&] { return fs::exists(saida); }, 60s)) << c.caminho;
    const std::string visto = nucleo::ler_bytes(saida);
    EXPECT_EQ(visto, std::to_string(BRANDO) + " " + fs::canonical(pasta).string() + " SigBlk: " + c.bloqueados +
                         " SigIgn: " + c.ignorados + " \n")
        << c.caminho;
  }
  // A name not on PATH still fails where it is asked, as before.
  EXPECT_THROW(plataforma::iniciar_filho({{"nao-existe-este-programa"}, {}, false}), plataforma::ErroFilho);

  ::sigaction(SIGUSR2, &antiga, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  ::setrlimit(RLIMIT_NOFILE, &original);
}

// A start that fails gives the caller the same cause posix_spawnp gives for the same request (the
// starter runs the exec in the child and reports its error back): a name on no PATH folder, a path
// that is not there, a file or folder that cannot be run, a file that is no program, a folder for
// the child that is not there. The game's road ignores a folder that is not there, as before.
TEST(FilhoIniciado, FalhasAoIniciarDaoACausaDoPosixSpawn) {
  apoio::PastaTemporaria t;
  const fs::path bin = t.caminho() / "bin";
  fs::create_directories(bin / "pasta");
  std::ofstream(bin / "sem-permissao") << "#!/bin/sh\ntrue\n";
  fs::permissions(bin / "sem-permissao", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(bin / "nao-programa") << "texto qualquer\n";
  fs::permissions(bin / "nao-programa", fs::perms::owner_all);
  const char* antes = std::getenv("PATH");
  const std::string path_antes = antes ? antes : "";
  ASSERT_EQ(::setenv("PATH", (bin.string() + ":" + path_antes).c_str(), 1), 0);
  struct Caso {
    std::vector<std::string> args;
    fs::path pasta;
  };
  const std::string verdadeiro = "true";
  const std::vector<Caso> casos = {
      {{"nao-existe-este-programa-vantiro"}, {}},
      {{(t.caminho() / "nao-existe").string()}, {}},
      {{"sem-permissao"}, {}},
      {{(bin / "sem-permissao").string()}, {}},
      {{(bin / "pasta").string()}, {}},
      {{(bin / "nao-programa").string()}, {}},
      {{verdadeiro}, t.caminho() / "pasta-que-nao-existe"},
  };
  for (const Caso& c : casos) {
    std::vector<char*> argv;
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    if (!c.pasta.empty()) posix_spawn_file_actions_addchdir_np(&acoes, c.pasta.c_str());
    pid_t pid = 0;
    const int esperado = ::posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    ASSERT_NE(esperado, 0) << c.args[0];
    const std::string nome = ::strerrorname_np(esperado);

    try {
      plataforma::iniciar_filho({c.args, c.pasta, false});
      ADD_FAILURE() << "janela: " << c.args[0];
    } catch (const plataforma::ErroFilho& e) {
      EXPECT_EQ(e.tipo, nome) << c.args[0];
      EXPECT_EQ(std::string(e.what()), std::system_category().message(esperado)) << c.args[0];
    }
    try {
      plataforma::PedidoComando p;
      p.args = c.args;
      p.pasta = c.pasta;
      p.limite_s = 30;
      plataforma::rodar_comando(p);
      ADD_FAILURE() << "comando: " << c.args[0];
    } catch (const plataforma::ErroInicioComando& e) {
      EXPECT_EQ(e.nome, nome) << c.args[0];
      EXPECT_EQ(std::string(e.what()), std::system_category().message(esperado)) << c.args[0];
    }
    if (!c.pasta.empty()) {
      auto jogo = plataforma::lancar_destacado(c.args, c.pasta);
      EXPECT_NE(jogo, nullptr);
      continue;
    }
    try {
      plataforma::lancar_destacado(c.args, c.pasta);
      ADD_FAILURE() << "jogo: " << c.args[0];
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), esperado) << c.args[0];
    }
  }
  ::setenv("PATH", path_antes.c_str(), 1);
}

// Several threads start programs at once (each start copies the whole process, its other threads
// mid-work): every one runs, answers with its own output, and no start waits on another's child.
TEST(FilhoIniciado, VariasThreadsIniciamAoMesmoTempo) {
  constexpr int THREADS = 4, CADA = 8;
  std::vector<std::vector<std::string>> vistos(THREADS);
  std::vector<std::thread> ts;
  for (int t = 0; t < THREADS; ++t)
    ts.emplace_back([t, &vistos] {
      for (int i = 0; i < CADA; ++i) {
        plataforma::PedidoComando p;
        p.args = {"sh", "-c", "echo " + std::to_string(t) + "-" + std::to_string(i)};
        p.limite_s = 60;
        vistos[t].push_back(plataforma::rodar_comando(p).saida);
      }
    });
  for (auto& t : ts) t.join();
  for (int t = 0; t < THREADS; ++t) {
    ASSERT_EQ(vistos[t].size(), static_cast<std::size_t>(CADA));
    for (int i = 0; i < CADA; ++i) EXPECT_EQ(vistos[t][i], std::to_string(t) + "-" + std::to_string(i) + "\n");
  }
}
#endif

}  // namespace
