#include "apoio_flutuante.hpp"

namespace {

using namespace flutuante_teste;

class FlutuanteJanela : public ::testing::Test {
 protected:
  std::unique_ptr<F::Modulo> fazer(std::shared_ptr<JanelaFalsa> jw) {
    registrar(*ctx.ctx, srv);
    return std::make_unique<F::Modulo>(*ctx.ctx, std::move(jw), tempo.ritmo());
  }
  teste::ContextoTeste ctx;
  Servicos srv;
  Tempo tempo;
};

TEST_F(FlutuanteJanela, ModoDeTesteNuncaAbreJanela) {
  tempo.teste = true;
  auto jw = std::make_shared<JanelaFalsa>();
  auto m = fazer(jw);
  EXPECT_EQ(m->abrir(), json({{"ok", true}, {"teste", true}}));
  EXPECT_EQ(m->abrir(), json({{"ok", true}, {"ja", true}}));
  EXPECT_TRUE(m->rodando());
  EXPECT_EQ(m->fechar(), json({{"ok", true}}));
  EXPECT_FALSE(m->rodando());
  EXPECT_EQ(srv.aberturas, 0);
  EXPECT_EQ(jw->buscas, 0);
  EXPECT_EQ(jw->fechamentos, 0);
  EXPECT_EQ(ctx.console_(), std::vector<std::string>{"Chat flutuante: fechado."});
}

TEST_F(FlutuanteJanela, ForaDoWindowsDuasAberturasUmaChamada) {
  auto m = fazer(nullptr);
  EXPECT_EQ(m->abrir(), json({{"ok", true}}));
  EXPECT_EQ(m->abrir(), json({{"ok", true}, {"ja", true}}));
  EXPECT_EQ(srv.aberturas, 1);
  tempo.t += 60;  // no grace off Windows: open until closed
  EXPECT_TRUE(m->rodando());
  EXPECT_EQ(m->_vigias_vivos(), 0u);
  EXPECT_EQ(m->fechar(), json({{"ok", true}}));
  EXPECT_FALSE(m->rodando());
  EXPECT_EQ(ctx.console_(), (std::vector<std::string>{"Chat flutuante: aberto.", "Chat flutuante: fechado."}));
  EXPECT_EQ(m->fechar(), json({{"ok", true}}));  // nothing open: no second line
  EXPECT_EQ(ctx.console_().size(), 2u);
}

// Off Windows the window is the process the program started: "Fechar" ends it, and one the
// streamer closed is not taken for open, so the next "Abrir" opens one (never a duplicate).
TEST_F(FlutuanteJanela, ForaDoWindowsFecharEncerraOProcessoIniciado) {
  bool aberta = false;
  int fechamentos = 0;
  ctx.ctx->servicos.por<bool()>("janela_flutuante_aberta", [&] { return aberta; });
  ctx.ctx->servicos.por<bool()>("janela_flutuante_fechar", [&] {
    ++fechamentos;
    return std::exchange(aberta, false);
  });
  auto m = fazer(nullptr);
  ASSERT_EQ(m->abrir(), json({{"ok", true}}));
  aberta = true;
  EXPECT_EQ(m->abrir(), json({{"ok", true}, {"ja", true}}));
  EXPECT_EQ(m->fechar(), json({{"ok", true}}));
  EXPECT_EQ(fechamentos, 1);
  EXPECT_FALSE(aberta);
  ASSERT_EQ(m->abrir(), json({{"ok", true}}));
  EXPECT_EQ(srv.aberturas, 2);
  aberta = true;
  EXPECT_TRUE(m->rodando());
  // The streamer closed the browser window: no longer open, and "Abrir" opens it again.
  aberta = false;
  EXPECT_FALSE(m->rodando());
  EXPECT_EQ(m->abrir(), json({{"ok", true}}));
  EXPECT_EQ(srv.aberturas, 3);
}

TEST_F(FlutuanteJanela, CarenciaDeDozeSegundosECacheDaBusca) {
  tempo.dormir_ate_parar = true;
  auto jw = std::make_shared<JanelaFalsa>();
  auto m = fazer(jw);
  ASSERT_EQ(m->abrir(), json({{"ok", true}}));
  EXPECT_EQ(m->abrir(), json({{"ok", true}, {"ja", true}}));  // not there yet: the grace covers it
  EXPECT_EQ(srv.aberturas, 1);
  EXPECT_EQ(m->_vigias_vivos(), 1u);
  const int buscas = jw->buscas;
  tempo.t += 0.5;
  EXPECT_TRUE(m->rodando());
  EXPECT_EQ(jw->buscas, buscas);  // 0.8 s cache
  tempo.t += 11.4;                // 11.9 s after the open
  EXPECT_TRUE(m->rodando());
  tempo.t += 0.2;
  EXPECT_FALSE(m->rodando());
  EXPECT_EQ(m->abrir(), json({{"ok", true}}));
  EXPECT_EQ(srv.aberturas, 2);
  EXPECT_EQ(m->_vigias_vivos(), 1u);  // the first keeper was still live and not stopped

  // The user closes the window: after the grace, the first search over 0.8 s sees it.
  jw->existe = true;
  tempo.t += 1.0;
  EXPECT_TRUE(m->rodando());
  jw->existe = false;
  tempo.t += 12.5;
  EXPECT_FALSE(m->rodando());
  m->fechar();
  m->esperar_vigias();
  EXPECT_EQ(jw->fechamentos, 1);

  // The opener found the window already there: trusted without a search for 0.8 s.
  srv.resposta = {{"ok", true}, {"ja_aberta", true}, {"vidro", true}};
  ASSERT_EQ(m->abrir(), json({{"ok", true}}));
  const int antes = jw->buscas;
  tempo.t += 0.5;
  EXPECT_TRUE(m->rodando());
  EXPECT_EQ(jw->buscas, antes);
  tempo.t -= 0.5;
  tempo.t += 12.7;
  EXPECT_FALSE(m->rodando());  // past grace and cache: searched, not found
  EXPECT_EQ(jw->buscas, antes + 1);
  EXPECT_TRUE(m->vidro());
  m->fechar();
  EXPECT_FALSE(m->vidro());
}

TEST_F(FlutuanteJanela, FalhasDaAbertura) {
  auto m = fazer(nullptr);
  ctx.store.alterar([](json& c) { c["flutuante"] = {{"travado", true}}; });
  srv.navegador = false;
  EXPECT_EQ(m->abrir(), json({{"ok", false}, {"erro", "sem_navegador"}}));
  EXPECT_EQ(m->ultima_falha(), "sem_navegador");
  EXPECT_EQ(m->cfg()["travado"], true);  // the unlock comes after the browser check
  EXPECT_EQ(ctx.salvos(), 0);
  EXPECT_TRUE(ctx.linhas("FLUTUANTE").empty());

  srv.navegador = true;
  srv.falhar = true;
  EXPECT_EQ(m->abrir(), json({{"ok", false}, {"erro", "nao_abriu"}}));
  EXPECT_EQ(m->ultima_falha(), "o navegador não abriu");  // the type name only in the diary
  EXPECT_EQ(m->cfg()["travado"], false);  // opened unlocked, saved once even though it failed
  EXPECT_EQ(ctx.salvos(), 1);
  const auto linhas = ctx.linhas("FLUTUANTE");
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].msg, "não consegui abrir o chat flutuante: logic_error: o navegador não abriu");
  EXPECT_TRUE(linhas[0].problema);

  srv.falhar = false;
  for (const json& r : {json{{"ok", false}}, json{{"ok", false}, {"erro", ""}}, json("sim")}) {
    srv.resposta = r;
    EXPECT_EQ(m->abrir(), json({{"ok", false}, {"erro", "nao_abriu"}}));
    EXPECT_EQ(m->ultima_falha(), "nao_abriu");
  }
  srv.resposta = {{"ok", false}, {"erro", std::string(300, 'e')}};
  m->abrir();
  EXPECT_EQ(m->ultima_falha(), std::string(200, 'e'));
  EXPECT_EQ(ctx.salvos(), 1);  // travado was false from the first unlock on

  m->fechar();
  EXPECT_EQ(m->ultima_falha(), std::string(200, 'e'));  // fechar leaves it
}

TEST_F(FlutuanteJanela, EstadoDesejado) {
  auto m = fazer(nullptr);
  EXPECT_EQ(m->_desejado(), json({{"fixado", true}, {"pct", 90}, {"travado", false}, {"vidro", false}}));
  srv.vidro = true;
  registrar(*ctx.ctx, srv);
  EXPECT_EQ(m->_desejado(), json({{"fixado", true}, {"pct", 100}, {"travado", false}, {"vidro", true}}));
}

}  // namespace

namespace {

TEST_F(FlutuanteJanela, GanchoDeSaidaFechaAJanelaAberta) {
  auto jw = std::make_shared<flutuante_teste::JanelaFalsa>();
  tempo.dormir_ate_parar = true;
  auto m = fazer(jw);
  auto sair = m->ao_sair();
  ASSERT_EQ(m->abrir(), json({{"ok", true}}));
  sair();
  EXPECT_EQ(jw->fechamentos, 1);
  EXPECT_EQ(ctx.console_().back(), "Chat flutuante: fechado.");
  m->esperar_vigias();
  m.reset();
  sair();  // the module is gone: nothing happens
  EXPECT_EQ(jw->fechamentos, 1);
}

}  // namespace
