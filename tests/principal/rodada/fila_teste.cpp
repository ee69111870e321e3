// The block queue: priority items form a FIFO run ahead of the plain FIFO run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "principal/rodada/fila.hpp"

using principal::FilaComPrioridade;

namespace {

// One step: "P x" priority put, "N x" plain put (both with the expected position), "G x" take.
struct PassoFila {
  char op;
  std::string item;
  std::size_t esperado = 0;
};

struct Sequencia {
  const char* nome;
  std::vector<PassoFila> passos;
  std::vector<std::string> resto;  // what is left, head first
};

}  // namespace

TEST(FilaComPrioridade, SequenciasDePorETirar) {
  const std::vector<Sequencia> casos = {
      {"vazia com prioridade", {{'P', "p1", 1}}, {"p1"}},
      {"vazia sem prioridade", {{'N', "n1", 1}}, {"n1"}},
      {"prioridade passa os comuns e fica atras das outras",
       {{'P', "p1", 1}, {'P', "p2", 2}, {'N', "n1", 3}, {'N', "n2", 4}, {'N', "n3", 5},
        {'P', "p3", 3}, {'N', "n4", 7}},
       {"p1", "p2", "p3", "n1", "n2", "n3", "n4"}},
      {"comuns chegados antes nao perdem a vez para comuns",
       {{'N', "n1", 1}, {'N', "n2", 2}, {'P', "p1", 1}, {'N', "n3", 4}},
       {"p1", "n1", "n2", "n3"}},
      {"depois de tirar p1 o novo fica atras de p2",
       {{'P', "p1", 1}, {'P', "p2", 2}, {'N', "n1", 3}, {'G', "p1"}, {'P', "p3", 2}},
       {"p2", "p3", "n1"}},
      {"esvaziar zera a contagem de prioridade",
       {{'P', "p1", 1}, {'N', "n1", 2}, {'G', "p1"}, {'G', "n1"}, {'N', "n2", 1},
        {'P', "p2", 1}},
       {"p2", "n2"}},
      {"tirar so comuns nao mexe na frente",
       {{'N', "n1", 1}, {'G', "n1"}, {'P', "p1", 1}, {'P', "p2", 2}, {'G', "p1"}, {'G', "p2"},
        {'P', "p3", 1}},
       {"p3"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    FilaComPrioridade<std::string> f;
    for (const auto& p : caso.passos) {
      if (p.op == 'G') {
        EXPECT_EQ(f.get_nowait(), p.item);
      } else {
        EXPECT_EQ(f.put_nowait_prioridade(p.item, p.op == 'P'), p.esperado) << p.item;
      }
    }
    std::vector<std::string> resto(f.itens().begin(), f.itens().end());
    EXPECT_EQ(resto, caso.resto);
    EXPECT_EQ(f.qsize(), caso.resto.size());
  }
}

TEST(FilaComPrioridade, VaziaFalhaSemMudarNada) {
  FilaComPrioridade<int> f;
  EXPECT_THROW(f.get_nowait(), principal::FilaVazia);
  EXPECT_EQ(f.put_nowait_prioridade(7, true), 1u);
  EXPECT_EQ(f.get_nowait(), 7);
  EXPECT_THROW(f.get_nowait(), principal::FilaVazia);
  EXPECT_EQ(f.n_prio(), 0u);
}

TEST(FilaComPrioridade, CheiaRecusaEDepoisVoltaAoNormal) {
  FilaComPrioridade<int> f(2);
  f.put_nowait(1);
  f.put_nowait(2);
  EXPECT_THROW(f.put_nowait_prioridade(3, true), principal::FilaCheia);
  EXPECT_EQ(f.get_nowait(), 1);
  // The failed priority put left nothing behind: a plain put goes to the tail.
  EXPECT_EQ(f.put_nowait_prioridade(4, false), 2u);
  EXPECT_EQ(f.get_nowait(), 2);
  EXPECT_EQ(f.get_nowait(), 4);
}

// ---- the waiting get, on a loop driven by hand

#include "tests/nucleo/apoio_laco.hpp"

namespace {

struct FilaNoLaco : ::testing::Test {
  teste::LacoManual l;
  FilaComPrioridade<std::string> fila;
  std::vector<std::string> log;

  nucleo::Tarefa pegador(std::string nome) {
    return l.iniciar([this, nome]() -> nucleo::awaitable<void> {
      try {
        std::string item = co_await fila.get();
        log.push_back(nome + "=" + item);
      } catch (...) {
        log.push_back(nome + " cancelado");
        throw;
      }
    });
  }
};

}  // namespace

TEST_F(FilaNoLaco, QuemEsperaAcordaPorOrdemDeChegadaELevaACabeca) {
  pegador("a");
  pegador("b");
  pegador("c");
  EXPECT_EQ(fila.esperando(), 3u);
  l.no_laco([&] {
    // a is woken by n1, but a follower's request arrives before a runs: a takes the head.
    fila.put_nowait_prioridade("n1", false);
    fila.put_nowait_prioridade("p1", true);
    fila.put_nowait_prioridade("n2", false);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"a=p1", "b=n1", "c=n2"}));
  EXPECT_EQ(fila.qsize(), 0u);
  EXPECT_EQ(fila.n_prio(), 0u);
}

TEST_F(FilaNoLaco, CancelarQuemEsperaNaoPerdeItem) {
  auto a = pegador("a");
  pegador("b");
  a.cancelar();
  l.laco.rodar_pendentes();
  EXPECT_EQ(fila.esperando(), 1u);
  l.no_laco([&] {
    fila.put_nowait("x");
    fila.put_nowait("y");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"a cancelado", "b=x"}));
  ASSERT_EQ(fila.qsize(), 1u);
  EXPECT_EQ(fila.get_nowait(), "y");

  // Cancelled after a put already woke it: the getter still leaves with its item.
  auto c = pegador("c");
  l.no_laco([&] {
    fila.put_nowait("z");
    c.cancelar();
  });
  EXPECT_EQ(log.back(), "c=z");
  EXPECT_EQ(fila.qsize(), 0u);
  EXPECT_EQ(fila.esperando(), 0u);
}

TEST_F(FilaNoLaco, ItemSeparadoParaQuemAcordouNaoVaiParaGetNowait) {
  pegador("a");
  l.no_laco([&] {
    fila.put_nowait("x");
    // The queue reset runs in the same turn: the woken getter's item is already its own.
    EXPECT_EQ(fila.qsize(), 1u);
    EXPECT_THROW(fila.get_nowait(), principal::FilaVazia);
    fila.put_nowait("y");
    EXPECT_EQ(fila.get_nowait(), "x");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"a=y"}));
  // With nobody waiting, get() takes at once.
  l.no_laco([&] { fila.put_nowait("w"); });
  pegador("b");
  EXPECT_EQ(log.back(), "b=w");
}
