// Tasks, cancellation, task-local values and sleeping on the injected clock.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apoio_laco.hpp"
#include "nucleo/contexto.hpp"
#include "nucleo/pool.hpp"

namespace {

using nucleo::awaitable;

// The default of 0 is what code sees where no value was set, so a 0 in the checks below means that
// none reached it.
const nucleo::VarContexto<int> EV{"ev_teste", 0};

struct Tarefas : ::testing::Test, teste::LacoManual {};

TEST_F(Tarefas, DormirAcordaQuandoORelogioAndaOTempoPedido) {
  // A value that no elapsed time can have, so it tells "not awake yet" from waking at once.
  double acordou = -1;
  const double inicio = relogio->monotonico();
  iniciar([&]() -> awaitable<void> {
    co_await nucleo::dormir(5.0);
    acordou = relogio->monotonico() - inicio;
  });
  // 4.75 and 0.25 are exact in binary, so the two steps add up to 5.0 with no rounding and the
  // sleep falls due on the last one.
  avancar(4.75);
  EXPECT_EQ(acordou, -1);
  avancar(0.25);
  EXPECT_DOUBLE_EQ(acordou, 5.0);
}

TEST_F(Tarefas, ValorDoContextoPassaAosFilhosENaoAosOutros) {
  // Two events handled at once: each task and its children (and grandchildren) see their own number.
  std::vector<std::string> vistos;
  auto evento = [&](int numero) -> awaitable<void> {
    // The token remembers the value from before; handing it back below restores 0.
    auto token = EV.set(numero);
    // The lambda captures nothing and takes what it needs as parameters, because these are copied
    // into the coroutine's frame. Captures would live in the lambda object, a temporary that is
    // gone when the task wakes.
    nucleo::spawn([](std::vector<std::string>* v, int n) -> awaitable<void> {
      co_await nucleo::dormir(1.0);
      v->push_back("filho" + std::to_string(n) + "=" + std::to_string(EV.get()));
      nucleo::spawn([](std::vector<std::string>* v, int n) -> awaitable<void> {
        co_await nucleo::dormir(1.0);
        v->push_back("neto" + std::to_string(n) + "=" + std::to_string(EV.get()));
      }(v, n));
      // Set after the grandchild was spawned: that one has its own copy of the context from that
      // moment and still reads n, not 100 + n.
      EV.set(100 + n);  // the child's own change reaches neither its parent nor its sibling event
    }(&vistos, numero));
    co_await nucleo::dormir(3.0);
    vistos.push_back("pai" + std::to_string(numero) + "=" + std::to_string(EV.get()));
    EV.reset(std::move(token));
    vistos.push_back("depois" + std::to_string(numero) + "=" + std::to_string(EV.get()));
  };
  iniciar([&] { return evento(1); });
  iniciar([&] { return evento(2); });
  // Children report at second 1, grandchildren at 2 and parents at 3; within the same second,
  // event 1 comes first because it started first.
  avancar(4.0);
  EXPECT_EQ(vistos, (std::vector<std::string>{"filho1=1", "filho2=2", "neto1=1", "neto2=2", "pai1=1",
                                              "depois1=0", "pai2=2", "depois2=0"}));
  EXPECT_EQ(EV.get(), 0) << "outside the tasks nothing leaked";
}

TEST_F(Tarefas, TrabalhoNoPoolVeOContextoSoQuandoPassado) {
  // They start at -1 so that a job that did not run cannot pass for one that read the default 0.
  std::atomic<int> sem = -1, com = -1, thread_propria = -1;
  nucleo::PoolTrabalho pool(2);
  auto t = iniciar([&]() -> awaitable<void> {
    auto escopo = EV.definir(7);
    // The job runs on a pool thread, which knows nothing of the task's context, and so reads 0
    // although the task has 7.
    sem = co_await nucleo::in_pool_em(pool, [] { return EV.get(); });
    // The context is copied here in the task, before the job is handed over, so the copy carries
    // the 7 to the other thread.
    com = co_await nucleo::in_pool_em(pool, nucleo::com_contexto(nucleo::copiar_contexto(), [] { return EV.get(); }));
  });
  std::thread([&] { thread_propria = EV.get(); }).join();
  // The pool works in real time on its own threads, so the loop runs until the task ends; moving
  // the manual clock would not help.
  laco.rodar_ate([&] { return t.terminou(); });
  EXPECT_EQ(sem, 0);
  EXPECT_EQ(com, 7);
  EXPECT_EQ(thread_propria, 0);
}

TEST_F(Tarefas, CancelarDuranteOSonoAindaDeixaALimpezaRodar) {
  std::vector<std::string> passos;
  auto t = iniciar([&]() -> awaitable<void> {
    std::exception_ptr falha;
    try {
      co_await nucleo::dormir(60.0);
      passos.push_back("acordou");
    } catch (...) {
      falha = std::current_exception();
      passos.push_back(nucleo::e_cancelamento(falha) ? "cancelada" : "outra");
    }
    co_await nucleo::dormir(2.0);  // clean-up that must still wait
    passos.push_back("limpou");
    // The cancellation is passed on after the clean-up, so the handle still reports it.
    if (falha) std::rethrow_exception(falha);
  });
  avancar(1.0);
  t.cancelar();
  laco.rodar_pendentes();
  // Only the interruption is logged so far; the clean-up has its own 2 s to wait, and the
  // cancellation must not cut that short.
  EXPECT_EQ(passos, (std::vector<std::string>{"cancelada"}));
  avancar(2.0);
  EXPECT_EQ(passos, (std::vector<std::string>{"cancelada", "limpou"}));
  ASSERT_TRUE(t.terminou());
  EXPECT_TRUE(nucleo::e_cancelamento(t.falha()));
  EXPECT_EQ(relogio->pendentes(), 0u) << "the cancelled sleep left no timer behind";
}

TEST_F(Tarefas, CancelamentoPedidoEnquantoRodaChegaNaProximaEspera) {
  // Declared before the task starts so that the coroutine can reach its own handle through the
  // reference.
  nucleo::Tarefa alvo;
  std::vector<std::string> passos;
  alvo = iniciar([&]() -> awaitable<void> {
    co_await nucleo::dormir(0.5);
    alvo.cancelar();  // asked while running, with no wait under way
    passos.push_back("continuou");
    try {
      co_await nucleo::dormir(1.0);
      passos.push_back("dormiu");
    } catch (...) {
      passos.push_back("cancelada");
    }
    co_await nucleo::dormir(1.0);  // delivered once: the next wait is normal
    passos.push_back("fim");
  });
  // The sleep of 1.0 is cut at second 0.5 and the last one ends at 1.5. Had nothing been cut, the
  // end would come at 2.5, so the task finishes either way and the log tells which happened.
  avancar(2.5);
  EXPECT_EQ(passos, (std::vector<std::string>{"continuou", "cancelada", "fim"}));
}

// Asked between the loop's turns, a cancellation reaches the task's wait only on the next turn. A
// wait that ends in that turn first (a child task finishing) must not swallow it: the task stops
// at its next wait instead of sleeping on as if never cancelled.
TEST_F(Tarefas, CancelamentoEntreAsVoltasNaoSePerdeQuandoAEsperaAcabaAntes) {
  std::vector<std::string> passos;
  nucleo::Tarefa filha;
  auto t = iniciar([&]() -> awaitable<void> {
    filha = nucleo::spawn([]() -> awaitable<void> { co_await nucleo::dormir(1.0); }());
    // Waits for the child's end, which falls due in the same turn in which the cancellation
    // arrives.
    co_await filha.aguardar_fim();
    passos.push_back("filha acabou");
    co_await nucleo::dormir(60.0);
    passos.push_back("dormiu");
  });
  laco.rodar_pendentes();
  // The clock is moved directly, without running the loop, so that the wake-up and the
  // cancellation are both pending when the next turn begins.
  relogio->avancar(1.0);  // the child's sleep is due: it wakes on the loop's next turn
  t.cancelar();           // outside the loop's turn
  laco.rodar_pendentes();
  ASSERT_TRUE(filha.terminou());
  ASSERT_TRUE(t.terminou()) << "the cancelled task went on to its 60 s sleep";
  EXPECT_TRUE(nucleo::e_cancelamento(t.falha()));
  EXPECT_EQ(relogio->pendentes(), 0u);
  // Whether "filha acabou" is logged is left open; only sleeping through the 60 s is ruled out.
  for (const auto& p : passos) EXPECT_NE(p, "dormiu");
}

TEST_F(Tarefas, TarefaCanceladaAntesDeComecarNuncaRoda) {
  bool rodou = false;
  nucleo::Tarefa t;
  // Spawning and cancelling happen in the same turn of the loop, before the new task has had a
  // chance to take its first step.
  no_laco([&] {
    t = nucleo::spawn([](bool* r) -> awaitable<void> {
      *r = true;
      // This keyword is what makes the lambda a coroutine, whose body waits to be started.
      co_return;
    }(&rodou));
    t.cancelar();
  });
  EXPECT_FALSE(rodou);
  EXPECT_TRUE(t.terminou());
  EXPECT_TRUE(nucleo::e_cancelamento(t.falha()));
}

TEST_F(Tarefas, ConjuntoGuardaAsTarefasAteTerminarem) {
  nucleo::ConjuntoTarefas conjunto;
  no_laco([&] {
    // The tasks end at seconds 1, 2 and 3, so the size of the set shows each one leaving by
    // itself.
    for (double s : {1.0, 2.0, 3.0})
      nucleo::spawn([](double s) -> awaitable<void> { co_await nucleo::dormir(s); }(s), &conjunto);
  });
  EXPECT_EQ(conjunto.tamanho(), 3u);
  avancar(1.0);
  EXPECT_EQ(conjunto.tamanho(), 2u);
  // The cancellation takes effect when the loop runs next, and only then do the two remaining
  // tasks leave the set.
  conjunto.cancelar_todas();
  laco.rodar_pendentes();
  EXPECT_EQ(conjunto.tamanho(), 0u);
}

TEST_F(Tarefas, ReunirEsperaTodasEDevolveAPrimeiraFalha) {
  std::vector<int> terminaram;
  std::string erro;
  auto t = iniciar([&]() -> awaitable<void> {
    // The items run side by side: the second ends at second 1, the third at 2 and the first at 3,
    // which gives the order 2, 3, 1.
    std::vector<awaitable<void>> itens;
    itens.push_back([](std::vector<int>* v) -> awaitable<void> {
      co_await nucleo::dormir(3.0);
      v->push_back(1);
    }(&terminaram));
    itens.push_back([](std::vector<int>* v) -> awaitable<void> {
      co_await nucleo::dormir(1.0);
      v->push_back(2);
      throw std::runtime_error("falhou o 2");
    }(&terminaram));
    itens.push_back([](std::vector<int>* v) -> awaitable<void> {
      co_await nucleo::dormir(2.0);
      v->push_back(3);
    }(&terminaram));
    try {
      co_await nucleo::reunir(std::move(itens));
    } catch (const std::runtime_error& e) {
      erro = e.what();
    }
  });
  // The failure came at second 1 and is held back: the first item still has one second to go.
  avancar(2.0);
  EXPECT_FALSE(t.terminou()) << "waits for every item, also after a failure";
  avancar(1.0);
  EXPECT_TRUE(t.terminou());
  EXPECT_EQ(terminaram, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(erro, "falhou o 2");
}

TEST_F(Tarefas, CancelarQuemReuneCancelaOsFilhos) {
  int limpezas = 0;
  auto t = iniciar([&]() -> awaitable<void> {
    std::vector<awaitable<void>> itens;
    for (int i = 0; i < 3; ++i)
      itens.push_back([](int* l) -> awaitable<void> {
        try {
          co_await nucleo::dormir(100.0);
        } catch (...) {
          ++*l;
          // Counting the clean-up must not swallow the cancellation, so it goes on to the
          // gatherer.
          throw;
        }
      }(&limpezas));
    co_await nucleo::reunir(std::move(itens));
  });
  avancar(1.0);
  // Only the gathering task is cancelled; that the three sleeping items are interrupted too is
  // what the counter shows.
  t.cancelar();
  laco.rodar_pendentes();
  EXPECT_TRUE(t.terminou());
  EXPECT_TRUE(nucleo::e_cancelamento(t.falha()));
  EXPECT_EQ(limpezas, 3);
}

TEST_F(Tarefas, ComPrazo) {
  struct Caso {
    double dura, prazo;
    bool esgota;
  };
  // Work of 1 s under a limit of 2 s returns its 42; work of 3 s is cut at second 2 and gives
  // TempoEsgotado.
  for (const Caso c : {Caso{1.0, 2.0, false}, Caso{3.0, 2.0, true}}) {
    std::string saida;
    // Shows whether the inner work was really interrupted at the limit, rather than left to run on
    // after the caller gave up.
    bool interrompida = false;
    auto t = iniciar([&]() -> awaitable<void> {
      try {
        int v = co_await nucleo::com_prazo(
            [](double d, bool* i) -> awaitable<int> {
              try {
                co_await nucleo::dormir(d);
              } catch (...) {
                *i = true;
                throw;
              }
              co_return 42;
            }(c.dura, &interrompida),
            c.prazo);
        saida = std::to_string(v);
      } catch (const nucleo::TempoEsgotado&) {
        saida = "esgotou";
      }
    });
    // Passes both the longest work and the limit, so either outcome has been reached by then.
    avancar(4.0);
    ASSERT_TRUE(t.terminou());
    EXPECT_EQ(saida, c.esgota ? "esgotou" : "42");
    EXPECT_EQ(interrompida, c.esgota);
  }
}

TEST_F(Tarefas, FalhaSemNinguemEsperandoVaiParaORelato) {
  std::vector<std::string> relatos;
  // The hook is shared by the whole program. It captures a local by reference, so it must be
  // unhooked before this test returns.
  nucleo::relato_tarefa.ligar([&](std::string_view onde) {
    relatos.push_back(std::string(onde) + ": " + nucleo::descrever_excecao_atual());
  });
  // The handle is dropped, so no one can receive the exception and the report is its only way out.
  iniciar([]() -> awaitable<void> {
    co_await nucleo::dormir(0);
    throw std::runtime_error("quebrou");
  });
  // Cancelled in the same way with no one waiting, yet it must add no line to the report.
  auto cancelada = iniciar([]() -> awaitable<void> { co_await nucleo::dormir(10); });
  cancelada.cancelar();
  laco.rodar_pendentes();
  nucleo::relato_tarefa.ligar(nullptr);
  EXPECT_EQ(relatos, (std::vector<std::string>{"tarefa '': quebrou"})) << "a cancellation is no failure";
}

TEST_F(Tarefas, RegistroDaTarefaELiberadoQuandoElaTermina) {
  // Each case starts tasks that end in a different way; once they have ended and no handle is left,
  // no task record may remain (a record that outlives its task keeps its frame's data forever).
  const std::size_t antes = nucleo::detalhe::tarefas_vivas();
  // Pairs a way of ending with its name; the name goes into the failure message and tells which
  // case kept a record.
  struct Caso {
    const char* nome;
    std::function<void()> rodar;
  };
  const Caso casos[] = {
      {"normal", [&] {
         iniciar([]() -> awaitable<void> { co_await nucleo::dormir(1.0); });
         avancar(1.0);
       }},
      {"falha nao esperada", [&] {
         // The failure has no one waiting for it and goes to the report; an empty function takes
         // it here, and the hook is removed after the loop has run.
         nucleo::relato_tarefa.ligar([](std::string_view) {});
         iniciar([]() -> awaitable<void> {
           co_await nucleo::dormir(0);
           throw std::runtime_error("quebrou");
         });
         laco.rodar_pendentes();
         nucleo::relato_tarefa.ligar(nullptr);
       }},
      {"cancelada dormindo", [&] {
         // The handle lasts until this function returns, so it is gone when the caller counts the
         // records.
         auto t = iniciar([]() -> awaitable<void> { co_await nucleo::dormir(50.0); });
         avancar(1.0);
         t.cancelar();
         laco.rodar_pendentes();
         EXPECT_TRUE(t.terminou());
       }},
      {"cancelada antes de comecar", [&] {
         // The task ends without its body having run, so the record and the unstarted frame have
         // to be released on a path of their own.
         no_laco([] { nucleo::spawn([]() -> awaitable<void> { co_return; }()).cancelar(); });
       }},
      {"esperada por outra", [&] {
         iniciar([]() -> awaitable<void> {
           // Both a handle in the parent's frame and the wait refer to the child; the two must be
           // gone once the parent ends.
           auto filha = nucleo::spawn([]() -> awaitable<void> { co_await nucleo::dormir(1.0); }());
           co_await filha.esperar();
         });
         avancar(1.0);
       }},
      {"reunir cancelado", [&] {
         auto t = iniciar([]() -> awaitable<void> {
           std::vector<awaitable<void>> itens;
           // The sleeps are the items themselves, with no coroutine of the test around them.
           for (int i = 0; i < 3; ++i) itens.push_back(nucleo::dormir(100.0));
           co_await nucleo::reunir(std::move(itens));
         });
         avancar(1.0);
         t.cancelar();
         laco.rodar_pendentes();
       }},
      {"com prazo esgotado", [&] {
         iniciar([]() -> awaitable<void> {
           try {
             // The limit of 1 s leaves the sleep with 9 s to go, so the record of the interrupted
             // work must go as well.
             co_await nucleo::com_prazo(nucleo::dormir(10.0), 1.0);
           } catch (const nucleo::TempoEsgotado&) {
           }
         });
         avancar(2.0);
       }},
      {"conjunto destruido com tarefas rodando", [&] {
         {
           // The set is destroyed at the closing brace while its tasks still sleep, so a task that
           // ends later must not rely on it. Moving 2 s on covers the longer of the two sleeps.
           nucleo::ConjuntoTarefas conjunto;
           no_laco([&] {
             for (double s : {1.0, 2.0})
               nucleo::spawn([](double s) -> awaitable<void> { co_await nucleo::dormir(s); }(s), &conjunto);
           });
         }
         avancar(2.0);
       }},
      {"conjunto cancelado e destruido", [&] {
         nucleo::ConjuntoTarefas conjunto;
         no_laco([&] {
           for (int i = 0; i < 3; ++i) nucleo::spawn(nucleo::dormir(100.0), &conjunto);
         });
         avancar(1.0);
         // Here the set is still alive when its tasks end, the opposite order to the case before.
         conjunto.cancelar_todas();
         laco.rodar_pendentes();
       }},
  };
  for (const auto& c : casos) {
    c.rodar();
    // One more run of the loop, so that releases still queued when the case returned are done
    // before the count.
    laco.rodar_pendentes();
    // Checked after each case, not once at the end, so a record left behind is pinned to the case
    // that left it first.
    EXPECT_EQ(nucleo::detalhe::tarefas_vivas(), antes) << c.nome;
  }
}

}  // namespace
