// A socket-like operation ended by the task's cancellation: always reported as a cancellation,
// also when the operation had finished and only its completion was still waiting to run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>


#include "nucleo/contexto.hpp"
#include "nucleo/cortavel.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"

namespace {

using Ec = boost::system::error_code;

// An operation the test finishes by hand: `iniciar` keeps the completion, `concluir` queues it on
// the loop with a result, as a socket that has finished does.
struct OperacaoManual {
  std::function<void(Ec)> completar;
  int fechamentos = 0;

  nucleo::awaitable<void> esperar() {
    co_await nucleo::cortavel<void(Ec)>([this] { ++fechamentos; },
                                        [this](auto h) {
                                          auto guardado = std::make_shared<decltype(h)>(std::move(h));
                                          completar = [guardado](Ec ec) { (*guardado)(ec); };
                                        });
  }
  void concluir(nucleo::Laco& laco, Ec ec) {
    laco.postar([f = completar, ec] { f(ec); });
  }
};

TEST(Cortavel, CancelamentoDepoisDoFimMasAntesDaRetomadaNaoSePerde) {
  struct Caso {
    const char* nome;
    bool concluir_antes;  // the operation finished (its completion queued) before the cancellation
    Ec resultado;         // what the closed socket reported
  } casos[] = {
      {"já concluída com sucesso", true, Ec()},
      {"ainda esperando", false, Ec()},
      {"socket fechado deu outro erro", false, boost::asio::error::bad_descriptor},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    nucleo::Laco laco;
    OperacaoManual op;
    nucleo::Tarefa t;
    laco.postar([&] { t = nucleo::spawn(op.esperar()); });
    laco.rodar_pendentes();
    ASSERT_TRUE(op.completar);
    // Cancelled from the loop, as the program does (another task, the Ctrl+C handler).
    laco.postar([&] {
      if (c.concluir_antes) op.concluir(laco, c.resultado);
      t.cancelar();
      if (!c.concluir_antes) op.concluir(laco, c.resultado);
    });
    laco.rodar_pendentes();
    EXPECT_EQ(op.fechamentos, 1);
    ASSERT_TRUE(t.terminou());
    EXPECT_TRUE(nucleo::e_cancelamento(t.falha()));
  }
}

TEST(Cortavel, SemCancelamentoOResultadoPassaComoVeio) {
  nucleo::Laco laco;
  for (Ec ec : {Ec(), Ec(boost::asio::error::connection_reset)}) {
    OperacaoManual op;
    nucleo::Tarefa t;
    laco.postar([&] { t = nucleo::spawn(op.esperar()); });
    laco.rodar_pendentes();
    op.concluir(laco, ec);
    laco.rodar_pendentes();
    ASSERT_TRUE(t.terminou());
    EXPECT_EQ(op.fechamentos, 0);
    if (!ec) {
      EXPECT_FALSE(t.falha());
    } else {
      EXPECT_FALSE(nucleo::e_cancelamento(t.falha()));
      EXPECT_TRUE(t.falha());
    }
  }
}

const nucleo::VarContexto<std::string> QUEM{"cortavel_teste_quem"};

// The task resumes in its own scope (its task-local values, its cancellation) however the
// operation completes: here from a bare post on the loop, with no task current, between two
// tasks that each wait on an operation of their own.
TEST(Cortavel, TarefaVoltaComSeusValoresQualquerQueSejaQuemConclui) {
  nucleo::Laco laco;
  OperacaoManual a, b;
  std::optional<std::string> visto_a, visto_b;
  bool cancelada_a = true;
  auto tarefa = [](OperacaoManual* op, std::string nome, std::optional<std::string>* visto,
                   bool* cancelada) -> nucleo::awaitable<void> {
    auto escopo = QUEM.definir(nome);
    co_await op->esperar();
    *visto = QUEM.get();
    if (cancelada) *cancelada = nucleo::tarefa_cancelada();
  };
  nucleo::Tarefa ta, tb;
  laco.postar([&] {
    ta = nucleo::spawn(tarefa(&a, "a", &visto_a, &cancelada_a));
    tb = nucleo::spawn(tarefa(&b, "b", &visto_b, nullptr));
  });
  laco.rodar_pendentes();
  ASSERT_TRUE(a.completar && b.completar);
  b.concluir(laco, Ec());
  a.concluir(laco, Ec());
  laco.rodar_pendentes();
  ASSERT_TRUE(ta.terminou() && tb.terminou());
  EXPECT_FALSE(ta.falha());
  EXPECT_EQ(visto_a, "a");
  EXPECT_EQ(visto_b, "b");
  EXPECT_FALSE(cancelada_a);
  // Outside the tasks the value is the default again.
  EXPECT_EQ(QUEM.get(), "");
}

// A coroutine that is not a task of the loop (started by co_spawn on a strand) resumes on its own
// executor, with its result and without a cancellation it never had.
TEST(Cortavel, CorrotinaForaDeTarefaVoltaNoSeuExecutor) {
  nucleo::Laco laco;
  auto fita = boost::asio::make_strand(laco.io());
  for (Ec ec : {Ec(), Ec(boost::asio::error::connection_reset)}) {
    OperacaoManual op;
    std::optional<bool> na_fita;
    std::optional<Ec> resultado;
    boost::asio::co_spawn(
        fita,
        [](OperacaoManual* op, decltype(fita)* fita, std::optional<bool>* na_fita,
           std::optional<Ec>* resultado) -> nucleo::awaitable<void> {
          try {
            co_await op->esperar();
            *resultado = Ec();
          } catch (const boost::system::system_error& e) {
            *resultado = e.code();
          }
          *na_fita = fita->running_in_this_thread();
        }(&op, &fita, &na_fita, &resultado),
        [](std::exception_ptr) {});
    laco.rodar_pendentes();
    ASSERT_TRUE(op.completar);
    op.concluir(laco, ec);
    laco.rodar_pendentes();
    ASSERT_TRUE(resultado);
    EXPECT_EQ(*resultado, ec);
    EXPECT_EQ(na_fita, true);
    EXPECT_EQ(op.fechamentos, 0);
  }
}

}  // namespace
