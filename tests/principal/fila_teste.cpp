// The block queue: priority items form a FIFO run ahead of the plain FIFO run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "principal/fila.hpp"

using principal::FilaComPrioridade;

namespace {

// One step: "P x" priority put, "N x" plain put (both with the expected position), "G x" take.
struct Passo {
  char op;
  std::string item;
  std::size_t esperado = 0;
};

struct Sequencia {
  const char* nome;
  std::vector<Passo> passos;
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
