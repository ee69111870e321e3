// The worker pool and in_pool: bound of 32 threads, arrival order, failures and cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoio_laco.hpp"
#include "nucleo/pool.hpp"

namespace {

using nucleo::awaitable;

// A gate that jobs wait at until the test opens it (one by one or all).
struct Portao {
  std::mutex m;
  std::condition_variable cv;
  int liberados = 0;
  int dentro = 0;
  int entradas = 0;
  int maximo_dentro = 0;

  void passar() {
    std::unique_lock lk(m);
    ++entradas;
    maximo_dentro = std::max(maximo_dentro, ++dentro);
    cv.notify_all();
    cv.wait(lk, [&] { return liberados > 0; });
    --liberados;
    --dentro;
  }
  void esperar_dentro(int n) {
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return dentro >= n; });
  }
  void esperar_entradas(int n) {
    std::unique_lock lk(m);
    cv.wait(lk, [&] { return entradas >= n; });
  }
  void liberar(int n) {
    std::lock_guard lk(m);
    liberados += n;
    cv.notify_all();
  }
};

struct Pool : ::testing::Test, teste::LacoManual {};

TEST_F(Pool, TrintaEDuasDeUmaVezATrigesimaTerceiraEspera) {
  nucleo::PoolTrabalho pool;  // the program's size: 32
  Portao portao;
  std::vector<int> terminadas;
  for (int i = 0; i < 33; ++i)
    iniciar([&, i]() -> awaitable<void> {
      co_await nucleo::in_pool_em(pool, [&] { portao.passar(); });
      terminadas.push_back(i);
    });
  portao.esperar_dentro(32);
  EXPECT_EQ(pool.threads(), 32u);
  EXPECT_EQ(pool.ocupadas(), 32u);
  EXPECT_EQ(pool.na_fila(), 1u) << "the 33rd waits in the queue";
  portao.liberar(1);  // one ends: the 33rd takes its thread
  portao.esperar_entradas(33);
  EXPECT_EQ(pool.na_fila(), 0u);
  portao.liberar(32);
  laco.rodar_ate([&] { return terminadas.size() == 33; });
  EXPECT_EQ(portao.maximo_dentro, 32);
  EXPECT_EQ(pool.threads(), 32u) << "never more than 32 threads";
}

TEST_F(Pool, ValorEFalhaVoltamParaQuemEspera) {
  nucleo::PoolTrabalho pool(2);
  std::vector<std::string> saida;
  auto t = iniciar([&]() -> awaitable<void> {
    saida.push_back(co_await nucleo::in_pool_em(pool, [](std::string a, int n) { return a + std::to_string(n); },
                                                std::string("x"), 3));
    try {
      co_await nucleo::in_pool_em(pool, []() -> int { throw std::invalid_argument("ruim"); });
    } catch (const std::invalid_argument& e) {
      saida.push_back(std::string("erro:") + e.what());
    }
    saida.push_back(std::to_string(co_await nucleo::in_pool_em(pool, [] { return 5; })));
  });
  laco.rodar_ate([&] { return t.terminou(); });
  EXPECT_EQ(saida, (std::vector<std::string>{"x3", "erro:ruim", "5"}));
  EXPECT_EQ(t.falha(), nullptr);
}

TEST_F(Pool, ChamadaCanceladaAntesDeComecarNuncaRoda) {
  nucleo::PoolTrabalho pool(1);
  Portao portao;
  std::atomic<bool> segunda_rodou = false;
  iniciar([&]() -> awaitable<void> { co_await nucleo::in_pool_em(pool, [&] { portao.passar(); }); });
  portao.esperar_dentro(1);
  auto t = iniciar([&]() -> awaitable<void> { co_await nucleo::in_pool_em(pool, [&] { segunda_rodou = true; }); });
  EXPECT_EQ(pool.na_fila(), 1u);
  t.cancelar();
  laco.rodar_pendentes();
  EXPECT_TRUE(t.terminou());
  EXPECT_TRUE(nucleo::e_cancelamento(t.falha()));
  EXPECT_EQ(pool.na_fila(), 0u);
  portao.liberar(1);
  nucleo::PoolTrabalho* p = &pool;
  laco.rodar_ate([&] { return p->ocupadas() == 0; });
  EXPECT_FALSE(segunda_rodou);
}

TEST_F(Pool, CancelarDuranteAChamadaDescartaOResultadoSemQuebrar) {
  nucleo::PoolTrabalho pool(1);
  Portao portao;
  auto t = iniciar([&]() -> awaitable<void> {
    co_await nucleo::in_pool_em(pool, [&] {
      portao.passar();
      return std::string(1000, 'x');
    });
  });
  portao.esperar_dentro(1);
  t.cancelar();
  laco.rodar_pendentes();
  EXPECT_TRUE(nucleo::e_cancelamento(t.falha())) << "the task does not wait for the running call";
  portao.liberar(1);
  auto depois = iniciar([&]() -> awaitable<void> { EXPECT_EQ(co_await nucleo::in_pool_em(pool, [] { return 1; }), 1); });
  laco.rodar_ate([&] { return depois.terminou(); });
}

// A call still running when its loop is destroyed (a test's or the program's end) finishes on the
// pool without touching the loop it can no longer resume (under the sanitizer, a touch is a report).
// A job's `depois` hands the answer on (to a waiting task's loop): until it has, whoever waits
// for the pool to be idle (the tests' simulated clock moves only then) must still see it busy.
TEST_F(Pool, OcupadaAteODepoisEntregar) {
  nucleo::PoolTrabalho pool(1);
  Portao portao;
  std::atomic<bool> entregue = false;
  pool.enviar([] {}, [&] {
    portao.passar();
    entregue = true;
  });
  portao.esperar_dentro(1);
  EXPECT_EQ(pool.ocupadas(), 1u) << "idle while the answer was still being handed on";
  EXPECT_EQ(pool.na_fila(), 0u);
  portao.liberar(1);
  nucleo::PoolTrabalho* p = &pool;
  laco.rodar_ate([&] { return p->ocupadas() == 0; });
  EXPECT_TRUE(entregue);
}

TEST(PoolSemLaco, ChamadaQueTerminaDepoisDoLacoDestruido) {
  Portao portao;
  std::optional<nucleo::PoolTrabalho> pool(std::in_place, 1);
  bool voltou = false;
  std::function<awaitable<void>()> fazer = [&]() -> awaitable<void> {
    co_await nucleo::in_pool_em(*pool, [&] { portao.passar(); });
    voltou = true;
  };
  nucleo::Tarefa t;
  {
    nucleo::Laco laco;
    laco.postar([&] { t = nucleo::spawn(fazer()); });
    laco.rodar_pendentes();
    portao.esperar_dentro(1);
  }
  portao.liberar(1);
  pool.reset();  // waits for the job, so its waiter is dropped here
  EXPECT_EQ(portao.entradas, 1);
  EXPECT_FALSE(voltou) << "the task resumed without its loop";
  EXPECT_FALSE(t.terminou());
}

TEST_F(Pool, ThreadsDoProgramaSeChamamMc) {
  std::string nome;
  auto t = iniciar([&]() -> awaitable<void> { nome = co_await nucleo::in_pool([] { return nucleo::nome_da_thread(); }); });
  laco.rodar_ate([&] { return t.terminou(); });
  EXPECT_EQ(nome.rfind("mc_", 0), 0u) << nome;
}

}  // namespace

namespace {

// A thread idle for its pool's time ends, and the next job makes one again under the first free
// name; a busy thread never ends. The idle time is zero here, so "idle for long" is at once.
TEST_F(Pool, ThreadOciosaTerminaEAProximaTarefaFazOutra) {
  nucleo::PoolTrabalho pool(4, "ocio", std::chrono::seconds(0));
  auto esperar_threads = [&](std::size_t n) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pool.threads() != n && std::chrono::steady_clock::now() < fim)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pool.threads() == n;
  };
  Portao portao;
  std::vector<std::string> nomes;
  std::mutex m;
  auto nome_aqui = [&] {
    std::lock_guard lk(m);
    nomes.push_back(nucleo::nome_da_thread());
  };
  // Two at once: two threads, both busy while they wait at the gate.
  for (int i = 0; i < 2; ++i)
    iniciar([&]() -> awaitable<void> { co_await nucleo::in_pool_em(pool, [&] { portao.passar(); nome_aqui(); }); });
  portao.esperar_dentro(2);
  EXPECT_EQ(pool.threads(), 2u) << "a thread busy with its job does not end";
  portao.liberar(2);
  laco.rodar_ate([&] {
    std::lock_guard lk(m);  // the pool's threads write it
    return nomes.size() == 2;
  });
  EXPECT_TRUE(esperar_threads(0)) << "idle threads stayed: " << pool.threads();
  bool feito = false;
  iniciar([&]() -> awaitable<void> {
    co_await nucleo::in_pool_em(pool, nome_aqui);
    feito = true;
  });
  laco.rodar_ate([&] { return feito; });
  std::lock_guard lk(m);
  ASSERT_EQ(nomes.size(), 3u);
  EXPECT_EQ(nomes[2], "ocio_0") << "a new thread takes the first free number";
}

// After a burst, work that comes one job at a time goes to the thread that went idle last, every
// time: the others stay idle and can end (woken in turn, none of them would ever be idle for long).
TEST_F(Pool, TrabalhoDepoisDeUmaRajadaVaiParaAUltimaThreadOciosa) {
  nucleo::PoolTrabalho pool(4, "pilha", std::chrono::hours(1));
  Portao portao;
  int prontas = 0;
  for (int i = 0; i < 3; ++i)
    iniciar([&]() -> awaitable<void> {
      co_await nucleo::in_pool_em(pool, [&] { portao.passar(); });
      ++prontas;
    });
  portao.esperar_dentro(3);
  portao.liberar(3);
  laco.rodar_ate([&] { return prontas == 3; });
  ASSERT_EQ(pool.threads(), 3u);
  std::vector<std::string> nomes;
  for (int i = 0; i < 12; ++i) {
    bool feito = false;
    iniciar([&]() -> awaitable<void> {
      nomes.push_back(co_await nucleo::in_pool_em(pool, [] { return nucleo::nome_da_thread(); }));
      feito = true;
    });
    laco.rodar_ate([&] { return feito; });
  }
  for (const auto& n : nomes) EXPECT_EQ(n, nomes.front()) << "the jobs went round the idle threads";
  EXPECT_EQ(pool.threads(), 3u);
}

}  // namespace
