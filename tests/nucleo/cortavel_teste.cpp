// A socket-like operation ended by the task's cancellation: always reported as a cancellation,
// also when the operation had finished and only its completion was still waiting to run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>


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

}  // namespace
