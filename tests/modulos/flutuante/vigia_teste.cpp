// The keeper run on the test's thread, cycle by cycle, on a clock the test moves.
#include "apoio_flutuante.hpp"

namespace {

using namespace flutuante_teste;

class FlutuanteVigia : public ::testing::Test {
 protected:
  void SetUp() override {
    registrar(*ctx.ctx, srv);
    m = std::make_unique<F::Modulo>(*ctx.ctx, jw, tempo.ritmo());
  }
  // Runs one keeper to its end with `roteiro` called after each sleep (seconds since the start).
  void rodar(std::function<void(double)> roteiro) {
    const double t0 = tempo.t;
    tempo.a_cada_volta = [&, t0](double t) { roteiro(t - t0); };
    m->_vigia(m->_parar_atual());
  }
  bool travado() { return m->cfg()["travado"].get<bool>(); }

  teste::ContextoTeste ctx;
  Servicos srv;
  Tempo tempo;
  std::shared_ptr<JanelaFalsa> jw = std::make_shared<JanelaFalsa>();
  std::unique_ptr<F::Modulo> m;
};

TEST_F(FlutuanteVigia, JanelaQueNuncaAparece) {
  // The computer's clock set forward or back an hour during the wait changes nothing.
  for (double passo : {0.0, 3600.0, -3600.0}) {
    const double t0 = tempo.t;
    rodar([&](double s) {
      if (s == 1.0) tempo.acerto = tempo.acerto + passo;
    });
    EXPECT_GE(tempo.t - t0, 30.0) << passo;
    EXPECT_LT(tempo.t - t0, 30.6) << passo;
    EXPECT_TRUE(ctx.console_().empty());
    EXPECT_TRUE(jw->tirar_chamadas().empty());
    EXPECT_FALSE(m->rodando());
  }
}

TEST_F(FlutuanteVigia, UsuarioFechaAJanelaEAplicaUmaVez) {
  rodar([&](double s) {
    jw->existe = s >= 1.0 && s < 3.0;
    if (s >= 1.0 && s < 3.0) {
      EXPECT_TRUE(m->rodando());
    }
  });
  EXPECT_LT(tempo.t - 100.0, 3.5);  // within one cycle of the close
  EXPECT_EQ(ctx.console_(), std::vector<std::string>{"Chat flutuante: fechado."});
  // Placed once, each property sent once while nothing changed.
  EXPECT_EQ(jw->tirar_chamadas(),
            (std::vector<std::string>{"posicionar 60,80,400,700", "opacidade 90", "fixar 1", "atravessar 0"}));
  EXPECT_FALSE(m->rodando());
}

TEST_F(FlutuanteVigia, ParadoPeloSinalNaoEscreve) {
  auto parar = m->_parar_atual();
  rodar([&](double s) {
    jw->existe = true;
    if (s >= 1.5) parar->definir();  // seen twice first
  });
  EXPECT_TRUE(ctx.console_().empty());
}

TEST_F(FlutuanteVigia, CtrlAltCSeguradoViraUmaVez) {
  // Held 2 s: one flip. Released, then pressed again well after the flip: flips back, also with
  // the computer's clock set back an hour in between.
  for (double passo : {0.0, -3600.0}) {
    const int antes = ctx.salvos();
    rodar([&](double s) {
      jw->existe = s < 6.0;
      jw->atalho = (s >= 1.0 && s < 3.0) || (s >= 4.5 && s < 5.0);
      if (s == 2.75) {
        EXPECT_TRUE(travado()) << passo;
        EXPECT_EQ(ctx.salvos(), antes + 1) << passo;
      }
      if (s == 3.5) tempo.acerto = tempo.acerto + passo;
    });
    EXPECT_FALSE(travado()) << passo;
    EXPECT_EQ(ctx.salvos(), antes + 2) << passo;
  }
}

TEST_F(FlutuanteVigia, ApertoIgnoradoDentroDeMeioSegundo) {
  rodar([&](double s) {
    jw->existe = s < 4.0;
    jw->atalho = (s >= 1.0 && s < 1.25) || (s >= 1.5 && s < 1.75);  // second press 0.5 s after the flip
  });
  EXPECT_EQ(travado(), true);
  EXPECT_EQ(ctx.salvos(), 1);
  // The new lock reached a browser window in the next cycle.
  const auto c = jw->tirar_chamadas();
  EXPECT_NE(std::find(c.begin(), c.end(), "atravessar 1"), c.end());
}

TEST_F(FlutuanteVigia, RecusasSaoRepetidasEVidroSoFixa) {
  jw->recusar_opacidade = true;
  jw->recusar_posicao = true;
  rodar([&](double s) { jw->existe = s < 1.0; });  // cycles at 0.25, 0.5, 0.75
  const auto c = jw->tirar_chamadas();
  EXPECT_EQ(std::count(c.begin(), c.end(), "opacidade 90"), 3);
  EXPECT_EQ(std::count(c.begin(), c.end(), "posicionar 60,80,400,700"), 3);
  EXPECT_EQ(std::count(c.begin(), c.end(), "fixar 1"), 1);

  // The glass window: opacity and click-through never touched; a new `fixado` is.
  srv.vidro = true;
  registrar(*ctx.ctx, srv);
  jw->recusar_posicao = false;
  rodar([&](double s) {
    jw->existe = s < 2.0;
    if (s == 1.0)
      ctx.store.alterar([](json& cfg) { cfg["flutuante"] = {{"opacidade", 0.5}, {"travado", true}, {"fixado", false}}; });
  });
  EXPECT_EQ(jw->tirar_chamadas(), (std::vector<std::string>{"posicionar 60,80,400,700", "fixar 1", "fixar 0"}));
}

TEST_F(FlutuanteVigia, FalhaAoAjustarTerminaOVigia) {
  jw->falhar_fixar = true;
  rodar([&](double) { jw->existe = true; });
  const auto l = ctx.linhas("FLUTUANTE");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].msg, "erro ao ajustar a janela do chat flutuante");
  EXPECT_TRUE(l[0].problema);
  EXPECT_EQ(ctx.console_(), std::vector<std::string>{"Chat flutuante: fechado."});
}

TEST_F(FlutuanteVigia, VigiaSubstituidoDeixaOsCamposAoNovo) {
  // A newer keeper starts while the old one is inside a cycle: the old one ends at its next check
  // and its clean-up leaves the fields (and the console) to the new one.
  rodar([&](double s) {
    jw->existe = true;
    if (s == 1.0) {
      tempo.dormir_ate_parar = true;  // the new keeper waits for its stop
      m->_iniciar_vigia();
    }
  });
  EXPECT_TRUE(ctx.console_().empty());
  EXPECT_EQ(m->_vigias_vivos(), 1u);
  jw->existe = false;
  EXPECT_TRUE(m->rodando());  // the old keeper's last sighting stands: no clean-up cleared it
  m->fechar();
  m->esperar_vigias();
  EXPECT_EQ(m->_vigias_vivos(), 0u);
}

}  // namespace
