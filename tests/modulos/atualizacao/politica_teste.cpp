/*
 * Follows a new version from the moment it is found until it is installed, postponed or held back,
 * and checks the notices, console commands and panel routes on the way. The watcher runs on a
 * simulated loop and takes its decisions once per turn, so a change made by a test shows after the
 * next turn and many limits allow a few seconds. Calls to estado(), api_post() and comando() go
 * through no_laco(), which runs them on that loop. The engine only counts installs and undos and
 * returns the outcome the test has prepared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modulos/apoio_versao.hpp"
#include "modulos/atualizacao/apoio_atualizacao.hpp"

namespace {

using teste::CenaAtualizacao;
using teste::json;
using Linhas = std::vector<std::string>;
namespace pa = programa::atualizacao;

const char* const CONTAGEM_AVISO = "Atualização pronta. O programa vai reiniciar em 60 segundos.";
const char* const CONTAGEM_LINHA = "ATUALIZAÇÃO: a versão 10.0 entra em 60 segundos (no painel dá para adiar).";

// Starts every test with 10.0 already found and its 60 s countdown running. The offer is made
// before the watcher starts, and the lines are cleared so that the console holds just what the
// watcher says.
struct AtualizacaoPolitica : ::testing::Test {
  CenaAtualizacao cena{{{"atualizacao_servidor", "https://servico.exemplo"}}};
  modulos::atualizacao::Modulo* m = nullptr;
  void SetUp() override {
    m = &cena.criar();
    cena.oferecer("10.0", 3600);
    // Every install fails unless a test changes this, which lets the tests go on to what follows a
    // failure.
    cena.motor->instalacao.erro = "falhou o download";
    cena.motor->instalacao.codigo = "download";
    cena.c.limpar();
    cena.l.iniciar([this] { return m->vigia(); });
    cena.l.avancar(25.1);  // the first turn: the check finds 10.0, the countdown starts
  }
  json estado() {
    json r;
    cena.no_laco([&] { r = *m->estado(); });
    return r;
  }
  // The answer is dereferenced without a test, so this is just for routes that the module knows.
  json post(const std::string& rota) {
    json r;
    cena.no_laco([&] { r = *m->api_post(rota, json::object()); });
    return r;
  }
};

TEST_F(AtualizacaoPolitica, ContagemAnunciaUmaVezEInstalaAposUmMinuto) {
  EXPECT_EQ(cena.avisos, Linhas{CONTAGEM_AVISO});
  EXPECT_EQ(cena.console().back(), CONTAGEM_LINHA);
  const json e = estado();
  // Seconds left, rounded: about 0.1 s has gone by, and 59.9 is shown as 60.
  EXPECT_EQ(e["contagem"], 60);
  EXPECT_EQ(e["pode_adiar"], true);
  cena.l.avancar(20.3);
  EXPECT_EQ(estado()["contagem"], 40);  // 20.4 s after the start: 39.6 rounded
  cena.l.avancar(34.5);  // 59.9 s after the start
  EXPECT_EQ(cena.motor->instalacoes, 0);
  cena.l.avancar(10);  // a turn came after the 60 s
  EXPECT_EQ(cena.motor->instalacoes, 1);
  EXPECT_EQ(cena.avisos.size(), 1u);
  const Linhas linhas = cena.console();
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), "ATUALIZAÇÃO: instalando a versão 10.0 (automática, fora da live)..."),
            linhas.end());
  // Failed: no automatic attempt on 10.0 for an hour, even though it is on offer again; the
  // reminder speaks meanwhile.
  cena.l.avancar(3600 - 10);
  // The hourly check has found 10.0 again by now, which turns the state from "erro" back to
  // "disponivel". The hour since the failure is not over yet, so being on offer is not enough to
  // install.
  EXPECT_EQ(cena.motor->instalacoes, 1);
  EXPECT_EQ(m->st.estado, "disponivel");
  EXPECT_GE(cena.avisos.size(), 2u);
  EXPECT_EQ(cena.avisos[1], "Tem uma versão nova do Vantiro (10.0). Abra o painel e clique em Atualizar agora.");
  // The hour has ended, and a new countdown with its own notice comes before the second attempt;
  // the install does not start straight away.
  cena.l.avancar(20);
  EXPECT_EQ(cena.avisos.back(), CONTAGEM_AVISO);
}

TEST_F(AtualizacaoPolitica, AoVivoEsperaEDepoisContaDeNovo) {
  cena.c.vivo = true;
  cena.l.avancar(5);
  // Zero means no countdown: going live cancels the one in progress on the next turn.
  EXPECT_EQ(m->_contagem, 0.0);
  // Ten times the length of the countdown, to show that it is really stopped and not just hidden.
  cena.l.avancar(600);
  EXPECT_EQ(cena.motor->instalacoes, 0);
  EXPECT_EQ(cena.avisos.size(), 1u);  // no reminder during a live
  cena.c.vivo = false;
  cena.l.avancar(5);
  EXPECT_EQ(cena.avisos.size(), 2u);
  EXPECT_EQ(cena.avisos.back(), CONTAGEM_AVISO);
  // The count begins again at 60 and does not resume where the live interrupted it, so the user
  // gets the full warning.
  EXPECT_EQ(estado()["contagem"], 60);
}

TEST_F(AtualizacaoPolitica, AdiarUmaVezPorVersao) {
  // The one postponement allowed for 10.0 is used up here, hence 0 left. It stops the countdown
  // and sets a wait of 30 * 60 = 1800 s.
  EXPECT_EQ(post("depois").dump(), R"({"ok":true,"restam":0})");
  EXPECT_EQ(cena.console().back(), "ATUALIZAÇÃO: adiada por 30 minutos (1 de 1).");
  json e = estado();
  EXPECT_EQ(e["contagem"], 0);
  EXPECT_EQ(e["pode_adiar"], false);
  EXPECT_EQ(e["adiado"], 1800);
  EXPECT_EQ(post("depois").dump(), R"({"ok":false,"limite":true})");
  cena.l.avancar(1000);
  // 1800 - 1000 = 800 s left, and no countdown runs beside the wait.
  EXPECT_EQ(estado()["adiado"], 800);
  EXPECT_EQ(m->_contagem, 0.0);
  // 1805 s in all, 5 s past the end of the wait. The new countdown began at some turn within those
  // 5 s, so between 55 and 60 remain.
  cena.l.avancar(805);
  e = estado();
  EXPECT_EQ(e["adiado"], 0);
  // A new countdown began in the first turn after the postponement ended.
  EXPECT_GE(e["contagem"].get<int>(), 55);
  EXPECT_LE(e["contagem"].get<int>(), 60);
  // With no version known, nothing to postpone.
  m->st.nova.clear();
  EXPECT_EQ(post("depois").dump(), R"({"ok":false,"limite":true})");
}

TEST_F(AtualizacaoPolitica, AgoraEOcupado) {
  // While the module is busy, "agora" is refused and does not wait in a queue.
  m->_ocupado = true;
  EXPECT_EQ(post("agora").dump(), R"({"ok":false})");
  m->_ocupado = false;
  cena.c.vivo = true;  // "agora" works during a live too
  EXPECT_EQ(post("agora").dump(), R"({"ok":true})");
  // The install has run to its end by the time post() returns, so its failure can be read at once.
  EXPECT_EQ(cena.motor->instalacoes, 1);
  EXPECT_EQ(m->st.estado, "erro");
  // The failed install left the state at "erro", and from there "agora" is refused.
  EXPECT_EQ(post("agora").dump(), R"({"ok":false})");
}

// The postponement's half hour and the hour without a new try after a failure follow time as it
// passes, whatever the computer's clock is set to meanwhile.
TEST(AtualizacaoPoliticaRelogio, EsperasAtravessamUmAcertoDoRelogio) {
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    CenaAtualizacao cena{{{"atualizacao_servidor", "https://servico.exemplo"}}};
    auto& m = cena.criar();
    cena.oferecer("10.0", 3600);
    cena.motor->instalacao.erro = "falhou o download";
    cena.motor->instalacao.codigo = "download";
    cena.l.iniciar([&m] { return m.vigia(); });
    cena.l.avancar(25.1);  // the countdown starts
    json e;
    cena.no_laco([&] { e = *m.api_post("depois", json::object()); });
    ASSERT_EQ(e["ok"], true);
    cena.l.relogio->acertar_parede(passo);
    // 1795 of the 1800 s have passed, so 5 remain, although the wall clock has moved by an hour in
    // one direction or the other.
    cena.l.avancar(1795);
    cena.no_laco([&] { e = *m.estado(); });
    EXPECT_EQ(e["adiado"], 5);
    EXPECT_EQ(e["contagem"], 0);
    // 1870 s after the postponement: the wait ends at 1800, a turn starts the countdown by about
    // 1805, and the install follows some 60 s later.
    cena.l.avancar(75);  // the countdown after the postponement, then the install, which fails
    ASSERT_EQ(cena.motor->instalacoes, 1);
    cena.l.relogio->acertar_parede(passo);
    // The failure came 1860 s after the postponement at the earliest, so its hour is not over
    // before 5460 s, which is where this step ends.
    cena.l.avancar(3590);
    EXPECT_EQ(cena.motor->instalacoes, 1);
    // Time for the rest of the hour, a new 60 s countdown and the turns between them.
    cena.l.avancar(90);
    EXPECT_EQ(cena.motor->instalacoes, 2);
  }
}

// The module is not built here, because these tests first give the engine a record that the start
// has to read.
struct AtualizacaoPausa : ::testing::Test {
  CenaAtualizacao cena{{{"atualizacao_servidor", "https://servico.exemplo"}}};
};

TEST_F(AtualizacaoPausa, VersaoDesfeitaOuQueNaoAbriu) {
  struct Caso {
    json registro;
    std::string pausa;
  };
  // Both records say that 10.0 was installed over 9.9.9, and yet 9.9.9 is running. The undone mark
  // decides whether this was the user's wish or a version that did not open, and each has its own
  // text.
  const std::vector<Caso> casos = {
      {{{"de", "9.9.9"}, {"para", "10.0"}, {"desfeita", true}},
       "Você desfez a versão 10.0; ela só volta se você mandar (atualizar) ou sair uma versão mais nova."},
      {{{"de", "9.9.9"}, {"para", "10.0"}, {"desfeita", false}},
       "A versão 10.0 foi instalada mas o programa abriu na 9.9.9; parei a atualização automática (use: atualizar)."},
  };
  for (const auto& c : casos) {
    CenaAtualizacao cena(json{{"atualizacao_servidor", "https://servico.exemplo"}});
    cena.motor->ultima = c.registro;
    auto& m = cena.criar();
    cena.oferecer("10.0", 3600);
    cena.l.iniciar([&] { return m.vigia(); });
    cena.l.avancar(25.1);
    EXPECT_EQ(m.st.pausa, c.pausa);
    // A held-back version gets no countdown, just the reminder, which leaves the choice to the
    // user.
    EXPECT_EQ(m._contagem, 0.0);
    EXPECT_EQ(cena.avisos, Linhas{"Tem uma versão nova do Vantiro (10.0). Abra o painel e clique em Atualizar agora."});
    // Still short of 600 s since the first reminder; the 10 s after it cross that mark.
    cena.l.avancar(595);
    EXPECT_EQ(cena.avisos.size(), 1u);
    cena.l.avancar(10);
    EXPECT_EQ(cena.avisos.size(), 2u);  // every 10 minutes
    EXPECT_EQ(cena.motor->instalacoes, 0);
    // A newer version is not held back.
    cena.oferecer("10.1", 3600);
    // Replaces the offer at once, without waiting out the 3600 s of the last answer. The hold-back
    // belongs to 10.0, so 10.1 clears it and gets its countdown on the next turn.
    cena.rodar(m.verificar());
    cena.l.avancar(5);
    EXPECT_EQ(m.st.pausa, "");
    EXPECT_EQ(cena.avisos.back(), "Atualização pronta. O programa vai reiniciar em 60 segundos.");
  }
}

TEST_F(AtualizacaoPausa, AvisoDepoisDaAtualizacaoUmaVez) {
  // The record has no "desfeita" key, and a missing one counts as not undone.
  cena.motor->ultima = json{{"de", "9.8"}, {"para", "9.9.9"}, {"quando", teste::quando_local(cena.agora() - 60)}};
  auto& m = cena.criar();
  cena.nada_oferecido(3600);
  cena.c.vivo = true;
  cena.l.iniciar([&] { return m.vigia(); });
  cena.l.avancar(30);
  EXPECT_TRUE(cena.avisos.empty());  // waits for the end of the live
  cena.c.vivo = false;
  cena.l.avancar(10);
  EXPECT_EQ(cena.avisos, Linhas{"Vantiro foi atualizado para a versão 9.9.9. Abra o painel para ver as novidades."});
  // Stored in the settings so that the notice is not repeated by a later run of the same version.
  EXPECT_EQ(cena.c.cfg()["aviso_versao"], "9.9.9");
  cena.l.avancar(60);
  EXPECT_EQ(cena.avisos.size(), 1u);
  // The next run of the same version: the notice was already shown.
  CenaAtualizacao outra(cena.c.cfg());
  outra.motor->ultima = cena.motor->ultima;
  auto& m2 = outra.criar();
  // The update still counts as recent in this run, so the silence below comes from the stored
  // "aviso_versao" and not from an absent update.
  ASSERT_TRUE(m2.recem);
  outra.l.iniciar([&] { return m2.vigia(); });
  outra.l.avancar(40);
  EXPECT_TRUE(outra.avisos.empty());
}

TEST_F(AtualizacaoPausa, VistasAntesDoAvisoCancelaOAviso) {
  cena.motor->ultima = json{{"de", "9.8"}, {"para", "9.9.9"}, {"quando", teste::quando_local(cena.agora() - 60)}};
  auto& m = cena.criar();
  ASSERT_TRUE(m.recem);
  json r;
  cena.no_laco([&] { r = *m.api_post("vistas", json::object()); });
  EXPECT_EQ(r.dump(), R"({"ok":true})");
  // Repeated to show that marking the news as seen twice is harmless and does not save again.
  cena.no_laco([&] { r = *m.api_post("vistas", json::object()); });
  EXPECT_EQ(cena.c.salvos(), 1);  // the second time the value is already there
  EXPECT_EQ(cena.c.cfg()["novidades_vistas"], "9.9.9");
  cena.no_laco([&] { r = *m.estado(); });
  // Seeing the news ends the fresh update for this run too, and with it the notice that the
  // watcher would have shown.
  EXPECT_TRUE(r["recem"].is_null());
  cena.nada_oferecido(3600);
  cena.l.iniciar([&] { return m.vigia(); });
  cena.l.avancar(40);
  EXPECT_TRUE(cena.avisos.empty());
}

// ---- commands and the other routes

TEST_F(AtualizacaoPausa, PalavrasDoConsole) {
  // Entries with less and less in them. Empty or missing dates and titles leave no brackets or
  // dashes behind in the printed line, and the fourth entry does not appear in the list.
  cena.motor->novidades = json::array({{{"versao", "9.9.9"}, {"data", "2025-06-01"}, {"titulo", "Grande"}, {"itens", {"a", "b"}}},
                                       {{"versao", "9.9.8"}, {"data", ""}, {"titulo", ""}, {"itens", json::array()}},
                                       {{"versao", "9.9.7"}, {"titulo", "Só título"}},
                                       {{"versao", "9.9.6"}}});
  auto& m = cena.criar();
  EXPECT_EQ(m.comandos, (Linhas{"atualizar", "desfazer", "versao", "novidades"}));
  EXPECT_EQ(m.so_pc, (Linhas{"atualizar", "desfazer"}));
  for (const auto& a : m.ajuda) EXPECT_EQ(a.substr(0, 2), "  ");
  // The column at which the explanations begin, kept so that the help lines align with each other.
  EXPECT_EQ(m.ajuda[0].find("instala AGORA"), 34u);
  cena.c.limpar();
  bool tratado = false;
  cena.no_laco([&] { tratado = m.comando("novidades", {}); });
  EXPECT_TRUE(tratado);
  EXPECT_EQ(cena.console(), (Linhas{"Versão 9.9.9 (2025-06-01) - Grande", "   - a", "   - b", "Versão 9.9.8", "Versão 9.9.7 - Só título"}));
  cena.c.limpar();
  cena.motor->novidades = json::array();
  cena.no_laco([&] { m.comando("novidades", {}); });
  cena.no_laco([&] { m.comando("versao", {}); });
  EXPECT_EQ(cena.console(), (Linhas{"Ainda não há novidades registradas (novidades.json).", "Versão do programa: 9.9.9"}));

  // The three counts are what one command adds, not running totals.
  struct Caso {
    std::string cmd;
    Linhas args;
    bool tratado;
    int checagens, instalacoes, desfazimentos;
  };
  // The service offers the running version, so even "atualizar agora" ends after its check with
  // nothing to install.
  cena.oferecer("9.9.9");
  // Words match in any case and with accents, and extra words are ignored. "desfazer" acts just
  // when the update is named; alone or with another word, comando() returns false and nothing is
  // undone.
  const std::vector<Caso> casos = {
      {"atualizar", {"VeRiFiCaR"}, true, 1, 0, 0}, {"atualizar", {"procurar", "x"}, true, 1, 0, 0},
      {"atualizar", {"ver"}, true, 1, 0, 0},       {"atualizar", {"checar"}, true, 1, 0, 0},
      {"atualizar", {}, true, 1, 0, 0},            {"atualizar", {"agora"}, true, 1, 0, 0},
      {"desfazer", {}, false, 0, 0, 0},            {"desfazer", {"acoes"}, false, 0, 0, 0},
      {"desfazer", {"Atualização"}, true, 0, 0, 1}, {"desfazer", {"atualizar"}, true, 0, 0, 1},
      {"mundo", {}, false, 0, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cmd + " " + (c.args.empty() ? "" : c.args[0]));
    const std::size_t antes = cena.motor->corpos.size();
    const int inst = cena.motor->instalacoes, desf = cena.motor->desfazimentos;
    cena.no_laco([&] { tratado = m.comando(c.cmd, c.args); });
    EXPECT_EQ(tratado, c.tratado);
    EXPECT_EQ(cena.motor->corpos.size() - antes, static_cast<std::size_t>(c.checagens));
    EXPECT_EQ(cena.motor->instalacoes - inst, c.instalacoes);
    EXPECT_EQ(cena.motor->desfazimentos - desf, c.desfazimentos);
  }
}

TEST_F(AtualizacaoPausa, EstadoDoPainelENovidades) {
  cena.motor->novidades = json::array();
  // Thirty entries, from 1.30 down to 1.1, more than the route hands out.
  for (int i = 0; i < 30; ++i) cena.motor->novidades.push_back({{"versao", "1." + std::to_string(30 - i)}});
  auto& m = cena.criar();
  json e;
  cena.no_laco([&] { e = *m.estado(); });
  // Compares the whole state as text, so a key that is added, lost or moved fails here.
  // "pode_adiar" is true although no version is known yet.
  EXPECT_EQ(e.dump(), json({{"estado", "ocioso"}, {"nova", ""}, {"novidades", json::array()}, {"erro", ""}, {"t", 0},
                            {"servidor", true}, {"auto", true}, {"ao_vivo", false}, {"pausa", ""}, {"recem", nullptr},
                            {"versao", "9.9.9"}, {"contagem", 0}, {"pode_desfazer", false}, {"pode_adiar", true}, {"adiado", 0}})
                          .dump());
  // Values above each limit: the error is cut to 300 characters and the offer's news to 25 items,
  // while the news route below stops at 20.
  m.st.erro = std::string(400, 'e');
  m.st.novidades.assign(30, "n");
  m.st.t = 1000.5;
  // The time left would be -1 s here; the panel must get 0 and not a negative count.
  m._contagem = cena.mono() - 1;  // the deadline passed, the install has not started
  // The number 0 switches the automatic update off, just as false does.
  cena.c.store.alterar([](json& c) { c["atualizacao_auto"] = 0; });
  cena.no_laco([&] { e = *m.estado(); });
  EXPECT_EQ(e["erro"], std::string(300, 'e'));
  EXPECT_EQ(e["novidades"].size(), 25u);
  EXPECT_EQ(e["t"], 1000);  // half to even
  EXPECT_EQ(e["contagem"], 0);
  EXPECT_EQ(e["auto"], false);
  const auto lista = m.api("novidades", {});
  ASSERT_TRUE(lista);
  EXPECT_EQ((*lista)["versao"], "9.9.9");
  EXPECT_EQ((*lista)["lista"].size(), 20u);
  // A route the module does not know gives an empty result and not an error object.
  EXPECT_FALSE(m.api("outra", {}));
  cena.no_laco([&] { EXPECT_FALSE(m.api_post("outra", json::object())); });
}

// The steps act on one module and build on each other: the failed install needs the 10.0 found
// before it, and "vistas" needs the fresh update set in the row above. Rows that alter something
// the panel's state shows carry true and false; rows that leave it as it was, such as the same
// offer again, an unrelated setting or a postponement of 9.0, carry false and true.
TEST_F(AtualizacaoPausa, VersaoDoEstadoAcompanhaCadaMudanca) {
  auto& m = cena.criar();
  auto post = [&](const char* rota) { cena.no_laco([&] { m.api_post(rota, json::object()); }); };
  teste::conferir_versoes(m, {
      {"nada", [] {}, false, true},
      {"a checagem acha a 10.0", [&] { cena.oferecer("10.0"); cena.rodar(m.verificar(true)); }, true, false},
      {"a mesma oferta de novo", [&] { cena.rodar(m.verificar(true)); }, false, true},
      {"a instalação falha",
       [&] {
         cena.motor->instalacao.erro = "falhou o download";
         post("agora");
       },
       true, false},
      {"a checagem acha a 10.1", [&] { cena.oferecer("10.1"); cena.rodar(m.verificar(true)); }, true, false},
      {"a pausa", [&] { m.st.pausa = "a versão 10.0 foi desfeita"; }, true, false},
      {"o fim da checagem", [&] { m.st.t = 1234; }, true, false},
      {"a live começa", [&] { cena.c.vivo = true; }, true, false},
      {"a atualização automática desligada", [&] { cena.c.store.alterar([](json& c) { c["atualizacao_auto"] = false; }); },
       true, false},
      {"outra configuração muda", [&] { cena.c.store.alterar([](json& c) { c["outra"] = 1; }); }, false, true},
      {"o servidor sai das configurações", [&] { cena.c.store.alterar([](json& c) { c.erase("atualizacao_servidor"); }); },
       true, false},
      {"um servidor fixo", [&] { cena.motor->fixo = "https://fixo.exemplo"; }, true, false},
      {"a adiada já usada", [&] { m._adiamentos["10.1"] = 1; }, true, false},
      {"a adiada de outra versão", [&] { m._adiamentos["9.0"] = 1; }, false, true},
      {"uma atualização recente", [&] { m.recem = modulos::atualizacao::Recem{"9.0", "9.9.9"}; }, true, false},
      {"as novidades vistas", [&] { post("vistas"); }, true, false},
      {"dá para desfazer", [&] { cena.motor->recusa_desfazer = ""; }, true, false},
      {"uma novidade a mais", [&] { m.st.novidades.push_back("três"); }, true, false},
      {"o erro muda", [&] { m.st.erro = "outro"; }, true, false},
  });
  // A countdown or a postponement shows the clock: no version meanwhile.
  m._contagem = cena.mono() + 60;
  EXPECT_FALSE(m.versao_estado().has_value()) << "a contagem";
  // Cleared first, so that the next expectation rests on the postponement alone.
  m._contagem = 0.0;
  m._adiado_ate = cena.mono() + 10;
  EXPECT_FALSE(m.versao_estado().has_value()) << "adiada";
  // No watcher runs here to reset the deadline. One second past the 10 s, versao_estado() must see
  // by the clock that the postponement is over.
  cena.l.avancar(11);
  EXPECT_TRUE(m.versao_estado().has_value()) << "o adiamento acabou";
}

}  // namespace
