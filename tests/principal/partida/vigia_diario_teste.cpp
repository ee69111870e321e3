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
  bool regra_da_live = false;  // the live ends 120 s after TikFinity's last message
  std::optional<double> ultimo;
  std::vector<std::string> linhas;
  std::atomic<int> resumos{0}, problemas{0}, relatorios{0}, cards{0};
  nucleo::Tarefa tarefa;

  Vigia() {
    principal::FontesVigiaDiario f;
    f.ws_ok = [this] { return ws; };
    f.last_msg_t = [this] { return ultimo; };
    f.live_ativo = [this] {
      if (!regra_da_live) return live;
      return ultimo && relogio->monotonico() - *ultimo <= 120.0;
    };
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

// The live as the program decides it: on while TikFinity's last message is at most 120 s old. A
// silence is warned about while the live is still on, once per silence.
TEST(VigiaDiario, SilencioAvisadoAntesDeALiveAcabar) {
  Vigia v;
  v.regra_da_live = true;
  const std::string aviso =
      "!! SILENCIO TikFinity conectado mas SEM mensagens há 1 min. Se a live está no ar, algo parou de chegar.";
  v.ultimo = v.relogio->monotonico() - 10;  // at the first cycle: 70 s of silence, the live still on
  v.minuto();
  EXPECT_EQ(v.linhas, std::vector<std::string>{aviso});
  v.minuto();  // 130 s: the live ended; nothing more
  v.minuto();
  EXPECT_EQ(v.linhas.size(), 1u);
  // Disconnected: no warning however long.
  v.ultimo = v.relogio->monotonico() - 10;
  v.ws = false;
  v.minuto();
  EXPECT_EQ(v.linhas.size(), 1u);
  v.ws = true;
  // Messages keep coming: none; a new silence is warned about again.
  v.ultimo = v.relogio->monotonico();
  v.minuto();
  EXPECT_EQ(v.linhas.size(), 1u);
  v.ultimo = v.relogio->monotonico() - 5;
  v.minuto();
  EXPECT_EQ(v.linhas, (std::vector<std::string>{aviso, aviso}));
  // The computer's clock set back an hour hides no silence, nor set forward makes one up.
  v.ultimo = v.relogio->monotonico();
  v.minuto();
  v.relogio->acertar_parede(3600);
  v.ultimo = v.relogio->monotonico();
  v.minuto();
  EXPECT_EQ(v.linhas.size(), 2u);
  v.relogio->acertar_parede(-7200);
  v.ultimo = v.relogio->monotonico() - 5;
  v.minuto();
  EXPECT_EQ(v.linhas, (std::vector<std::string>{aviso, aviso, aviso}));
}

}  // namespace
