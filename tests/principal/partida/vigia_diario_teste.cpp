#include "principal/partida/vigia_diario.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"

namespace {

// The watcher on a hand-driven loop and clock, with every source and writer recorded.
struct Vigia {
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  nucleo::Laco laco;
  bool ws = true, live = true, sujo = false;
  std::optional<double> ultimo;
  std::vector<std::string> linhas;
  std::atomic<int> resumos{0}, problemas{0}, relatorios{0}, cards{0};
  nucleo::Tarefa tarefa;

  Vigia() {
    principal::FontesVigiaDiario f;
    f.ws_ok = [this] { return ws; };
    f.last_msg_t = [this] { return ultimo; };
    f.live_ativo = [this] { return live; };
    f.problemas_sujos = [this] { return sujo; };
    f.diario = [this](std::string_view tag, std::string_view t, bool flag) {
      linhas.push_back(std::string(flag ? "!! " : "") + std::string(tag) + " " + std::string(t));
    };
    f.card_vigia_plataformas = [this] { ++cards; };
    f.diario_resumo = [this] { ++resumos; };
    f.escrever_problemas = [this] { ++problemas; };
    f.escrever_relatorio = [this] { ++relatorios; };
    laco.postar([this, f] { tarefa = nucleo::spawn(principal::vigia_diario(f)); });
    laco.rodar_pendentes();
  }
  ~Vigia() {
    tarefa.cancelar();
    laco.rodar_ate([&] { return tarefa.terminou(); });
  }
  // One cycle: a minute passes and the cycle's file work finishes.
  void minuto() {
    relogio->avancar(60.0);
    // Let the worker-thread writes come back to the loop.
    for (int i = 0; i < 200; ++i) {
      laco.rodar_pendentes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST(VigiaDiario, RitmoDosArquivos) {
  Vigia v;
  v.ws = false;
  struct Esperado {
    int ciclo, resumos, problemas, relatorios;
  };
  const std::vector<Esperado> tabela = {{1, 0, 0, 0}, {2, 0, 0, 1}, {5, 1, 1, 2}, {10, 2, 2, 5}};
  int ciclo = 0;
  for (const auto& e : tabela) {
    while (ciclo < e.ciclo) {
      v.minuto();
      ++ciclo;
    }
    EXPECT_EQ(v.resumos.load(), e.resumos) << "ciclo " << ciclo;
    EXPECT_EQ(v.problemas.load(), e.problemas) << "ciclo " << ciclo;
    EXPECT_EQ(v.relatorios.load(), e.relatorios) << "ciclo " << ciclo;
  }
  EXPECT_EQ(v.cards.load(), 10);
  // A problem line recorded between two cycles: the next cycle rewrites the problems file.
  v.sujo = true;
  v.minuto();
  EXPECT_EQ(v.problemas.load(), 3);
  EXPECT_TRUE(v.linhas.empty());
}

TEST(VigiaDiario, SilencioAvisadoUmaVezPorSilencio) {
  Vigia v;
  double inicio = v.relogio->parede();
  v.ultimo = inicio - 121;  // at the first cycle: 181 s of silence
  v.minuto();
  ASSERT_EQ(v.linhas.size(), 1u);
  EXPECT_EQ(v.linhas[0],
            "!! SILENCIO TikFinity conectado mas SEM mensagens há 3 min. Se a live está no ar, "
            "algo parou de chegar.");
  v.minuto();
  v.minuto();
  EXPECT_EQ(v.linhas.size(), 1u);
  // Disconnected: the flag keeps its value.
  v.ws = false;
  v.minuto();
  v.ws = true;
  v.minuto();
  EXPECT_EQ(v.linhas.size(), 1u);
  // A message arrives: the flag clears, and a new silence is warned about again.
  v.ultimo = v.relogio->parede();
  v.minuto();
  EXPECT_EQ(v.linhas.size(), 1u);
  v.minuto();
  v.minuto();
  v.minuto();  // 240 s
  EXPECT_EQ(v.linhas.size(), 2u);
  // No live: nothing however long, and the warning is forgotten.
  v.live = false;
  v.minuto();
  v.live = true;
  v.minuto();
  EXPECT_EQ(v.linhas.size(), 3u);
}

}  // namespace
