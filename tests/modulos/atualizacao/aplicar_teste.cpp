/*
 * Drives the update module through installs, failures, undos, chosen files and a swap that gave no
 * sign of life, with a scripted engine in place of the real one. A test first puts the result in
 * `cena.motor`, then runs the module's coroutine or posts to its API on the hand-driven loop. What
 * came of it is read from the module's state, the console, the diary, the stored `atualizacao_ult`
 * and the recorded restarts. The engine's `durante` callback runs inside an install or undo, which
 * is how the tests see the state held while one is in progress.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modulos/atualizacao/apoio_atualizacao.hpp"
#include "nucleo/cripto.hpp"

namespace {

using teste::CenaAtualizacao;
using teste::json;
using Linhas = std::vector<std::string>;
namespace pa = programa::atualizacao;

// A successful engine result. `de` is the version the test context reports as its own, and 42 is
// the file count the expected messages repeat. Without `trocar` the result names no swapper
// command.
pa::ResultadoInstalacao instalou(std::string para, std::optional<std::vector<std::string>> trocar = std::nullopt) {
  pa::ResultadoInstalacao r;
  r.ok = true;
  r.de = "9.9.9";
  r.para = std::move(para);
  r.arquivos = 42;
  r.backup = "/b";
  r.trocar = std::move(trocar);
  return r;
}

// A refused result: `ok` stays at its default and `para` stays empty, so the version named in a
// failure message has to come from the module.
pa::ResultadoInstalacao falhou(std::string erro, std::string codigo) {
  pa::ResultadoInstalacao r;
  r.de = "9.9.9";
  r.erro = std::move(erro);
  r.codigo = std::move(codigo);
  return r;
}

// Starts each test with 10.0 already found by a check. The offer is set before verificar() because
// the fake engine throws when it has no reply to give. The final limpar() drops the console and
// diary lines of that check, so tests can compare whole lists. `m` points into the scene, which
// owns the module; another cena.criar() would leave it dangling.
struct AtualizacaoAplicar : ::testing::Test {
  CenaAtualizacao cena{{{"atualizacao_servidor", "https://servico.exemplo"}}};
  modulos::atualizacao::Modulo* m = nullptr;
  void SetUp() override {
    m = &cena.criar();
    cena.oferecer("10.0");
    cena.rodar(m->verificar());
    cena.c.limpar();
  }
  void aplicar(const std::string& origem = "manual") { cena.rodar(m->aplicar(origem)); }
};

TEST_F(AtualizacaoAplicar, InstalaGuardaEReiniciaPeloTrocador) {
  cena.motor->instalacao = instalou("10.0", std::vector<std::string>{"/t/trocador.exe", "/t/servico.json"});
  bool ocupado_durante = false;
  std::string estado_durante;
  // Runs in the middle of the install, the only moment when the busy flag and "aplicando" can be
  // observed; both have changed again by the time aplicar() returns.
  cena.motor->durante = [&] {
    ocupado_durante = m->_ocupado;
    estado_durante = m->st.estado;
  };
  // A countdown due 30 seconds ahead on the module's monotonic clock. The install must bring it
  // back to 0, or it would still be pending afterwards.
  m->_contagem = cena.mono() + 30;
  aplicar("manual");
  EXPECT_TRUE(ocupado_durante);
  EXPECT_EQ(estado_durante, "aplicando");
  EXPECT_FALSE(m->_ocupado);
  EXPECT_EQ(m->_contagem, 0.0);
  EXPECT_EQ(cena.motor->chave_recebida, teste::chave_de_teste());
  EXPECT_TRUE(cena.motor->exigiu);
  EXPECT_EQ(cena.motor->manifesto_recebido["versao"], "10.0");
  EXPECT_EQ(cena.console(), (Linhas{"ATUALIZAÇÃO: instalando a versão 10.0 (manual)...",
                               "ATUALIZAÇÃO: 9.9.9 -> 10.0 instalada (42 arquivos). Versão anterior guardada para o "
                               "Desfazer. Reiniciando..."}));
  EXPECT_EQ(cena.c.textos("ATUALIZACAO"), Linhas{"atualizado de 9.9.9 para 10.0 (42 arquivos, origem: manual)"});
  // Comparing the dumped text also pins the order of the keys, since ordered_json keeps them as
  // inserted.
  EXPECT_EQ(cena.c.cfg()["atualizacao_ult"].dump(), R"({"estado":"ok","versao":"10.0","erro":""})");
  EXPECT_EQ(m->st.estado, "reiniciando");
  ASSERT_EQ(cena.c.reinicios.size(), 1u);
  EXPECT_EQ(cena.c.reinicios[0].motivo, "atualização 9.9.9 -> 10.0");
  EXPECT_EQ(cena.c.reinicios[0].comando, (std::vector<std::string>{"/t/trocador.exe", "/t/servico.json"}));
}

// A swapper that died while it waited for this version: the rollback goes to a new swapper and
// the program restarts into the previous version; one that cannot be done is said as such. Either
// way this version never proved it starts, and the service is told a failed swap, not "ok".
TEST_F(AtualizacaoAplicar, TrocaSemSinalDeVidaVoltaAAnterior) {
  const std::string sem_sinal =
      "a versão 9.9.9 não deu sinal de vida a tempo depois da atualização (o trocador parou no meio); ";
  struct Caso {
    const char* nome;
    pa::VoltaSemSinal volta;
    Linhas console;
    bool reinicia;
  };
  // The first case has neither a command nor an error, so nothing may be printed, recorded or
  // restarted. The second has a command, the third only a reason.
  const std::vector<Caso> casos = {
      {"nada a voltar", {}, {}, false},
      {"volta", {std::vector<std::string>{"/t/trocador", "/t/servico.json"}, ""},
       {"ATUALIZAÇÃO: " + sem_sinal + "voltando para a versão anterior. Reiniciando..."}, true},
      {"não dá para voltar", {std::nullopt, "a versão anterior não está mais guardada"},
       {"ATUALIZAÇÃO: " + sem_sinal + "não consegui voltar para a versão anterior (a versão anterior não está mais "
        "guardada)."},
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh scene for each case, hiding the fixture's: restarts are not cleared by limpar(), and
    // the stored result must start as "ok" for 9.9.9 to show whether the module rewrites it.
    CenaAtualizacao cena(json{{"atualizacao_ult", {{"estado", "ok"}, {"versao", "9.9.9"}, {"erro", ""}}}});
    cena.motor->volta = c.volta;
    auto& mod = cena.criar();
    cena.c.limpar();
    cena.rodar(mod._voltar_se_sem_sinal());
    // The engine is asked in the first case too; its empty answer is what tells the module there
    // is nothing to do.
    EXPECT_EQ(cena.motor->chave_da_volta, teste::chave_de_teste());
    EXPECT_EQ(cena.console(), c.console);
    ASSERT_EQ(cena.c.reinicios.size(), c.reinicia ? 1u : 0u);
    if (c.reinicia) {
      // Dereferencing is valid because `reinicia` is true only in the case that carries a command.
      EXPECT_EQ(cena.c.reinicios[0].comando, *c.volta.trocar);
      EXPECT_EQ(mod.st.estado, "reiniciando");
    }
    // With nothing to roll back the earlier "ok" must survive untouched. In the other two cases it
    // becomes an error with the code "troca", even when the rollback itself goes ahead.
    const json ult = c.console.empty() ? json{{"estado", "ok"}, {"versao", "9.9.9"}, {"erro", ""}}
                                       : json{{"estado", "erro"}, {"versao", "9.9.9"}, {"erro", "troca"}};
    EXPECT_EQ(cena.c.cfg()["atualizacao_ult"], ult);
    const auto linhas = cena.c.linhas("ATUALIZACAO");
    ASSERT_EQ(linhas.size(), c.console.empty() ? 0u : 1u);
    if (!linhas.empty()) { EXPECT_TRUE(linhas[0].problema); }
  }
}

TEST_F(AtualizacaoAplicar, FalhaFicaRegistradaDeTresJeitos) {
  // A code given by the engine is stored as it is; an empty one is stored as "outro".
  for (const auto& [codigo, gravado] : std::vector<std::pair<std::string, std::string>>{{"assinatura", "assinatura"}, {"", "outro"}}) {
    SCOPED_TRACE(gravado);
    cena.c.limpar();
    // The first pass ends in "erro", so the state is put back for the second to start from an
    // offered version too.
    m->st.estado = "disponivel";
    cena.motor->instalacao = falhou("o lacre (assinatura) da versão no servidor não confere; atualização recusada", codigo);
    aplicar("automática, fora da live");
    EXPECT_EQ(m->st.estado, "erro");
    EXPECT_EQ(m->st.erro, cena.motor->instalacao.erro);
    EXPECT_EQ(m->st.nova, "10.0");
    EXPECT_EQ(cena.c.cfg()["atualizacao_ult"].dump(), json({{"estado", "erro"}, {"versao", "10.0"}, {"erro", gravado}}).dump());
    // The failure is kept under the version that failed, with the monotonic time and the stored
    // code. The time can be compared exactly because the clock is manual.
    EXPECT_EQ(m->_falhas["10.0"], (std::pair<double, std::string>{cena.mono(), gravado}));
    EXPECT_EQ(cena.console().back(), "ATUALIZAÇÃO NÃO FEITA (nada foi mudado): " + cena.motor->instalacao.erro);
    const auto linhas = cena.c.linhas("ATUALIZACAO");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_TRUE(linhas[0].problema);
    EXPECT_EQ(linhas[0].msg, "não atualizou para 10.0: " + cena.motor->instalacao.erro);
  }
  EXPECT_TRUE(cena.c.reinicios.empty());
}

TEST_F(AtualizacaoAplicar, OcupadoOuNadaNovo) {
  // While the flag is set, aplicar() must return without reaching the engine and without printing.
  m->_ocupado = true;
  aplicar();
  EXPECT_EQ(cena.motor->instalacoes, 0);
  EXPECT_TRUE(cena.console().empty());
  m->_ocupado = false;
  // Nothing known: a check first; when nothing is newer, nothing is installed.
  m->st.estado = "ocioso";
  // The same number as the running version, so the engine's comparison finds it not newer.
  cena.oferecer("9.9.9");
  aplicar("manual");
  EXPECT_EQ(cena.motor->instalacoes, 0);
  EXPECT_EQ(cena.console(), Linhas{"Você já está na versão mais nova (9.9.9)."});
  // Installed without looking at the live (only the automatic step waits for its end).
  cena.c.vivo = true;
  cena.oferecer("10.0");
  cena.motor->instalacao = instalou("10.0");
  aplicar("manual");
  EXPECT_EQ(cena.motor->instalacoes, 1);
  ASSERT_EQ(cena.c.reinicios.size(), 1u);
  EXPECT_FALSE(cena.c.reinicios[0].comando);  // no swapper: a new copy of the program
}

TEST_F(AtualizacaoAplicar, ReinicioQueNaoComecaViraErro) {
  // The context records the request and then throws, so the install has succeeded and only the
  // restart fails. The thrown text is what appears in parentheses in the error.
  cena.c.falhar_ao_reiniciar = true;
  cena.motor->instalacao = instalou("10.0");
  aplicar();
  EXPECT_EQ(m->st.estado, "erro");
  EXPECT_EQ(m->st.erro, "não consegui reiniciar o programa (não deu para reiniciar); feche e abra o programa para usar a versão 10.0");
  EXPECT_TRUE(cena.c.linhas("ATUALIZACAO").back().problema);
}

TEST_F(AtualizacaoAplicar, DesfazerSeguraOcupadoEReinicia) {
  // The refused undo comes first: it must not restart anything, and it leaves the offered version
  // standing as "disponivel".
  cena.motor->desfeita = falhou("não há atualização anterior para desfazer", "");
  cena.rodar(m->desfazer());
  EXPECT_EQ(cena.console(), Linhas{"Não foi possível desfazer: não há atualização anterior para desfazer"});
  EXPECT_TRUE(cena.c.reinicios.empty());
  EXPECT_EQ(m->st.estado, "disponivel");
  // Marked as a problem, so that the button that asked learns the undo failed.
  ASSERT_EQ(cena.c.linhas("ATUALIZACAO").size(), 1u);
  EXPECT_TRUE(cena.c.linhas("ATUALIZACAO").back().problema);
  auto r = instalou("9.9.8", std::vector<std::string>{"/t/trocador.exe", "/t/servico.json"});
  r.de = "9.9.9";
  cena.motor->desfeita = r;
  bool ocupado_durante = false;
  cena.motor->durante = [&] { ocupado_durante = m->_ocupado; };
  cena.rodar(m->desfazer());
  EXPECT_TRUE(ocupado_durante);
  EXPECT_FALSE(m->_ocupado);
  EXPECT_EQ(cena.console().back(), "ATUALIZAÇÃO DESFEITA: voltou da versão 9.9.9 para a 9.9.8. Reiniciando...");
  // Both lines are there because the diary is not cleared between the two undos.
  EXPECT_EQ(cena.c.textos("ATUALIZACAO"),
            (Linhas{"não desfez: não há atualização anterior para desfazer", "desfeita: 9.9.9 -> 9.9.8"}));
  // The version stored is the one that was left, 9.9.9, not the 9.9.8 it went back to.
  EXPECT_EQ(cena.c.cfg()["atualizacao_ult"].dump(), R"({"estado":"desfeita","versao":"9.9.9","erro":""})");
  EXPECT_EQ(m->st.estado, "reiniciando");
  ASSERT_EQ(cena.c.reinicios.size(), 1u);
  EXPECT_EQ(cena.c.reinicios[0].motivo, "atualização desfeita (9.9.9 -> 9.9.8)");
  EXPECT_TRUE(cena.c.reinicios[0].comando);
}

TEST_F(AtualizacaoAplicar, ArquivoEscolhido) {
  struct Caso {
    json corpo;
    json resposta;  // the immediate reply
  };
  const std::string pacote = "PK\x03\x04 pacote";
  const std::string b64 = nucleo::base64_codificar(pacote);
  std::string quebrado = b64;
  // A line break and a space between two groups of four characters, as in wrapped base64; this
  // must still be accepted.
  quebrado.insert(4, "\r\n ");
  // Refused: padding after a complete group, data after the padding, a lone character beyond a
  // group of four, and bytes outside the alphabet. Accepted: the plain padded text and the wrapped
  // one.
  const std::vector<Caso> casos = {
      {{{"dados", "QUJD="}}, {{"ok", false}, {"erro", "Não consegui ler o arquivo."}}},
      {{{"dados", "QUJDRA=="}}, {{"ok", true}, {"pendente", true}}},
      {{{"dados", "QUJDRA==QQ=="}}, {{"ok", false}, {"erro", "Não consegui ler o arquivo."}}},
      {{{"dados", "QUJDR"}}, {{"ok", false}, {"erro", "Não consegui ler o arquivo."}}},
      {{{"dados", "QUJD\xc3\xa7RA=="}}, {{"ok", false}, {"erro", "Não consegui ler o arquivo."}}},
      {{{"dados", quebrado}}, {{"ok", true}, {"pendente", true}}},
  };
  // The engine refuses whatever it gets, so an accepted upload answers "pendente" and fails
  // afterwards, without a restart to disturb the next case.
  cena.motor->pelo_arquivo = falhou("o arquivo não confere", "outro");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corpo.dump());
    json r;
    // The reply only says whether the upload was taken. The install runs as a task on the loop, so
    // the call has to be made there, and its outcome shows up in the state.
    cena.no_laco([&] { r = *m->api_post("arquivo", c.corpo); });
    EXPECT_EQ(r.dump(), c.resposta.dump());
    EXPECT_FALSE(m->_ocupado);
  }
  // The last case is the wrapped text, so equality proves that the inserted characters did not
  // alter the bytes. The count of 2 shows that the four refused texts never reached the engine.
  EXPECT_EQ(cena.motor->dados_recebidos, pacote);
  EXPECT_EQ(cena.motor->arquivos, 2);
  // Unlike a failed aplicar(), a failed file install ends in "ocioso" and not in "erro"; only the
  // message stays.
  EXPECT_EQ(m->st.estado, "ocioso");
  EXPECT_EQ(m->st.erro, "o arquivo não confere");  // kept for the panel
  EXPECT_EQ(cena.c.linhas("ATUALIZACAO").back().msg, "não atualizou pelo arquivo: o arquivo não confere");
  // Missing data reaches the engine as no bytes, and its refusal comes back in the state.
  cena.motor->pelo_arquivo = falhou("o arquivo de atualização está vazio ou é grande demais", "outro");
  cena.no_laco([&] { m->api_post("arquivo", json::object()); });
  EXPECT_EQ(cena.motor->dados_recebidos, "");
  EXPECT_EQ(m->st.erro, "o arquivo de atualização está vazio ou é grande demais");
  EXPECT_EQ(m->st.estado, "ocioso");
  EXPECT_TRUE(cena.c.reinicios.empty());
}

TEST_F(AtualizacaoAplicar, ArquivoAoVivoOcupadoEInstalado) {
  const json corpo = {{"dados", nucleo::base64_codificar("pacote")}};
  json r;
  m->_ocupado = true;
  cena.no_laco([&] { r = *m->api_post("arquivo", corpo); });
  EXPECT_EQ(r.dump(), json({{"ok", false}, {"erro", "Já tem uma atualização em andamento."}}).dump());
  m->_ocupado = false;
  cena.c.vivo = true;
  // Live and without `forcar`, the request is turned down with `ao_vivo` set, so the caller can
  // tell this refusal from the busy one. The engine count stays at 0 after both.
  cena.no_laco([&] { r = *m->api_post("arquivo", corpo); });
  EXPECT_EQ(r.dump(), json({{"ok", false}, {"ao_vivo", true}, {"erro", "Você está ao vivo: o programa reinicia depois de atualizar."}}).dump());
  EXPECT_EQ(cena.motor->arquivos, 0);
  cena.motor->pelo_arquivo = instalou("10.5", std::vector<std::string>{"/t/trocador.exe", "/t/servico.json"});
  json com_forcar = corpo;
  // The same upload with `forcar` goes through while still live.
  com_forcar["forcar"] = true;
  std::string estado_durante;
  cena.motor->durante = [&] { estado_durante = m->st.estado; };
  cena.no_laco([&] { r = *m->api_post("arquivo", com_forcar); });
  EXPECT_EQ(r.dump(), json({{"ok", true}, {"pendente", true}}).dump());
  EXPECT_EQ(estado_durante, "aplicando");
  EXPECT_EQ(cena.motor->dados_recebidos, "pacote");
  EXPECT_EQ(m->st.estado, "reiniciando");
  EXPECT_EQ(cena.console().back(), "ATUALIZAÇÃO: 9.9.9 -> 10.5 instalada pelo arquivo (42 arquivos). Versão anterior "
                                   "guardada para o Desfazer. Reiniciando...");
  EXPECT_EQ(cena.c.textos("ATUALIZACAO").back(), "atualizado de 9.9.9 para 10.5 pelo arquivo (42 arquivos)");
  ASSERT_EQ(cena.c.reinicios.size(), 1u);
  EXPECT_EQ(cena.c.reinicios[0].motivo, "atualização 9.9.9 -> 10.5");
  // A file install tells the service nothing and leaves the automatic policy alone.
  EXPECT_FALSE(cena.c.cfg().contains("atualizacao_ult"));
  EXPECT_TRUE(m->_falhas.empty());
}

}  // namespace
