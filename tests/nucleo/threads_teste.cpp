// Named threads that never let a failure escape, the exit paths and the clocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "nucleo/relogio.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/threads.hpp"

namespace {

TEST(Threads, FalhaDeUmaThreadVaiParaORelatoEOProcessoSegue) {
  std::mutex m;
  std::vector<std::string> relatos;
  nucleo::relato_thread.ligar([&](std::string_view onde) {
    std::lock_guard lk(m);
    relatos.push_back(std::string(onde) + ": " + nucleo::descrever_excecao_atual() + " em " + nucleo::nome_da_thread());
  });
  nucleo::iniciar_thread("vigia-teste", [] { throw std::runtime_error("quebrou"); }).join();
  nucleo::iniciar_thread("uso-teste", [] { throw 42; }).join();
  nucleo::iniciar_thread("saindo-teste", [] { nucleo::pedir_saida(0); }).join();
  std::string nome;
  nucleo::iniciar_thread("painel-teste", [&] { nome = nucleo::nome_da_thread(); }).join();
  nucleo::relato_thread.ligar(nullptr);
  EXPECT_EQ(relatos, (std::vector<std::string>{"thread 'vigia-teste': quebrou em vigia-teste",
                                               "thread 'uso-teste': falha desconhecida em uso-teste"}))
      << "an exit request only ends its thread, quietly";
  EXPECT_EQ(nome, "painel-teste");
}

TEST(Threads, RelatoQueFalhaNaoDerrubaNada) {
  nucleo::relato_thread.ligar([](std::string_view) { throw std::runtime_error("relato quebrado"); });
  nucleo::iniciar_thread("t", [] { throw std::runtime_error("x"); }).join();
  nucleo::relato_thread.ligar(nullptr);
  SUCCEED() << "the process is still here";
}

TEST(Saida, PedidoDeSaidaViraStatusEEscritoresRodamDoMaisNovo) {
  std::vector<std::string> ordem;
  nucleo::ao_sair([&] { ordem.push_back("primeiro"); });
  nucleo::ao_sair([&] { throw std::runtime_error("falhou"); });
  nucleo::ao_sair([&] { ordem.push_back("terceiro"); });
  const int status = nucleo::executar_principal([]() -> int { nucleo::pedir_saida(77); });
  EXPECT_EQ(status, 77);
  EXPECT_EQ(ordem, (std::vector<std::string>{"terceiro", "primeiro"}));
  nucleo::rodar_escritores_saida();
  EXPECT_EQ(ordem.size(), 2u) << "the writers run once";
}

// The file the dying process writes. On Windows a death test's body runs again in a new process from
// the test's start, so a name made there would differ from the parent's: the first one made travels
// to the child in the environment.
std::filesystem::path arquivo_da_descarga() {
  static constexpr const char* variavel = "VANTIRO_TESTE_ARQUIVO_DESCARGA";
  if (const char* herdado = std::getenv(variavel); herdado && *herdado) return herdado;
  const auto arquivo = std::filesystem::temp_directory_path() /
                       ("vantiro-descarga-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
#ifdef _WIN32
  _putenv_s(variavel, arquivo.string().c_str());
#else
  setenv(variavel, arquivo.c_str(), 1);
#endif
  return arquivo;
}

TEST(SaidaDeathTest, SairAgoraDescarregaETerminaComOStatus) {
  const auto arquivo = arquivo_da_descarga();
  EXPECT_EXIT(
      {
        nucleo::ao_descarregar([&] { std::ofstream(arquivo) << "descarregado"; });
        nucleo::sair_agora(3);
      },
      ::testing::ExitedWithCode(3), "");
  std::string texto;
  {
    std::ifstream in(arquivo);  // closed before the removal: Windows removes no file held open
    std::getline(in, texto);
  }
  EXPECT_EQ(texto, "descarregado");
  std::filesystem::remove(arquivo);
}

TEST(Relogio, ManualDisparaEmOrdemComAHoraDoPrazo) {
  nucleo::RelogioManual r(100.0, 10.0);
  std::vector<std::pair<int, double>> disparos;
  r.agendar(3.0, [&] { disparos.emplace_back(3, r.monotonico()); });
  r.agendar(1.0, [&] { disparos.emplace_back(1, r.monotonico()); });
  auto cancelado = r.agendar(2.0, [&] { disparos.emplace_back(2, r.monotonico()); });
  EXPECT_TRUE(r.desmarcar(cancelado));
  r.avancar(2.5);
  EXPECT_EQ(disparos, (std::vector<std::pair<int, double>>{{1, 11.0}}));
  r.avancar(0.5);
  EXPECT_EQ(disparos, (std::vector<std::pair<int, double>>{{1, 11.0}, {3, 13.0}}));
  EXPECT_DOUBLE_EQ(r.parede(), 103.0);
  EXPECT_FALSE(r.desmarcar(cancelado));
}

TEST(Relogio, SistemaDisparaTimersNaOrdemEDesmarcaOsOutros) {
  nucleo::RelogioSistema r;
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> disparos;
  auto anotar = [&](int n) {
    return [&, n] {
      std::lock_guard lk(m);
      disparos.push_back(n);
      cv.notify_all();
    };
  };
  const double t0 = r.monotonico();
  // Deadlines far apart: the first call also starts the clock's thread, slow under sanitizers.
  r.agendar(0.5, anotar(2));
  auto fora = r.agendar(0.3, anotar(9));
  r.agendar(0.05, anotar(1));
  EXPECT_TRUE(r.desmarcar(fora));
  {
    std::unique_lock lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(60), [&] { return disparos.size() == 2; }));
    EXPECT_EQ(disparos, (std::vector<int>{1, 2}));
  }
  EXPECT_GE(r.monotonico() - t0, 0.5);
  // A timer earlier than every waiting one wakes the clock's thread for its own deadline, not the
  // later ones' (the thread is woken only when the earliest deadline changes).
  const auto tarde = r.agendar(60.0, anotar(4));
  r.agendar(30.0, anotar(5));
  r.agendar(0.05, anotar(3));
  {
    std::unique_lock lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(20), [&] { return disparos.size() == 3; }));
    EXPECT_EQ(disparos, (std::vector<int>{1, 2, 3}));
  }
  EXPECT_TRUE(r.desmarcar(tarde));
}

// A thread_local with a destructor, in threads that end one after another: each destructor runs
// once on storage still its own (on Windows the heap was corrupted as such threads ended).
std::atomic<int> destruidos_tl{0};
struct ComDestrutor {
  std::string texto;
  ~ComDestrutor() { ++destruidos_tl; }
};
thread_local std::optional<ComDestrutor> guardado_tl;

TEST(Threads, ThreadLocalComDestrutorAoTerminar) {
  constexpr int n = 200;
  for (int i = 0; i < n; ++i) {
    std::thread t = nucleo::iniciar_thread("tl", [i] {
      guardado_tl.emplace(ComDestrutor{"um texto longo o bastante para ficar fora do objeto " + std::to_string(i)});
    });
    t.join();
    std::vector<std::string> churn(8, std::string(100, 'x'));  // the heap in use between threads
    ASSERT_EQ(churn.size(), 8u);
  }
  // The temporary moved into each optional is destroyed too: two per thread.
  EXPECT_EQ(destruidos_tl.load(), 2 * n);
}

}  // namespace
