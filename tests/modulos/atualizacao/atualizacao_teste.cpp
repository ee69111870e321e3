#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "modulos/atualizacao/apoio_atualizacao.hpp"
#include "nucleo/texto.hpp"

namespace {

using teste::CenaAtualizacao;
using teste::json;
using Linhas = std::vector<std::string>;

// ---- construction: the fresh update, the start lines

TEST(AtualizacaoConstrucao, AtualizacaoRecenteESinalDeVisto) {
  // One start of the program. The expected pair holds the versions from and to of the fresh
  // update, and nullopt means the start must not treat the update as fresh.
  struct Caso {
    const char* nome;
    // A negative value puts the record in the future, as after the clock was set back.
    double ha;             // seconds since the record's `quando`
    json registro_extra;   // merged into the record
    json vistas;           // novidades_vistas (null: absent)
    std::optional<std::pair<std::string, std::string>> recem;
  };
  // Age alone makes an update fresh at 1800 s and no longer at 7200 s. A seen mark older than the
  // running version makes it fresh at any of these ages, and the "from" version is then the mark:
  // with 9.7 marked and 9.8 in the record, the line says 9.7. A mark equal to or newer than 9.9.9
  // silences it, and "abc", which is no version, counts as no mark at all, so the 7200 s decide.
  const std::vector<Caso> casos = {
      {"meia hora atrás", 1800, json::object(), nullptr, std::pair<std::string, std::string>{"9.8", "9.9.9"}},
      {"duas horas atrás", 7200, json::object(), nullptr, std::nullopt},
      {"duas horas, visto 9.7", 7200, json::object(), "9.7", std::pair<std::string, std::string>{"9.7", "9.9.9"}},
      {"visto esta versão", 1800, json::object(), "9.9.9", std::nullopt},
      {"desfeita", 1800, {{"desfeita", true}}, nullptr, std::nullopt},
      {"outra versão instalada", 1800, {{"para", "9.9.8"}}, nullptr, std::nullopt},
      {"quando estragado", 1800, {{"quando", "ontem"}}, nullptr, std::nullopt},
      {"sinal que não é versão", 7200, json::object(), "abc", std::nullopt},
      {"sinal mais novo", 7200, json::object(), "10.0", std::nullopt},
      {"relógio voltou", -600, json::object(), nullptr, std::pair<std::string, std::string>{"9.8", "9.9.9"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    json cfg = json::object();
    if (!c.vistas.is_null()) cfg["novidades_vistas"] = c.vistas;
    CenaAtualizacao cena(cfg);
    json reg = {{"de", "9.8"}, {"para", "9.9.9"}, {"quando", teste::quando_local(cena.agora() - c.ha)}, {"desfeita", false}};
    // update() overwrites keys that are already there, so {"para", "9.9.8"} replaces the 9.9.9 of
    // the base record instead of standing beside it.
    reg.update(c.registro_extra);
    cena.motor->ultima = reg;
    auto& m = cena.criar();
    // Asserted before recem is dereferenced below; a mismatch ends the whole test, not just this
    // case.
    ASSERT_EQ(m.recem.has_value(), c.recem.has_value());
    if (c.recem) {
      EXPECT_EQ(m.recem->de, c.recem->first);
      EXPECT_EQ(m.recem->para, c.recem->second);
      EXPECT_EQ(cena.console(), (Linhas{"ATUALIZADO: o programa foi atualizado da versão " + c.recem->first +
                                       " para a 9.9.9. Veja as novidades no botão do topo do painel.",
                                   "Versão do programa: 9.9.9 (atualizações: servidor ainda não configurado)"}));
    } else {
      EXPECT_EQ(cena.console(), Linhas{"Versão do programa: 9.9.9 (atualizações: servidor ainda não configurado)"});
    }
  }
}

// The undo button shows only when the engine would hand the undo over, whatever the record says
// (a first install's kept folder, unsigned, is the engine's to judge).
TEST(AtualizacaoConstrucao, DesfazerOferecidoSoQuandoOMotorAceita) {
  // The date is years old on purpose: the undo does not depend on the update being fresh.
  const json reg = {{"de", "9.8"}, {"para", "9.9.9"}, {"quando", "2020-01-01 00:00:00"}, {"desfeita", false}};
  // An empty refusal is the engine's yes; any text is its reason for saying no.
  for (const auto& [recusa, oferece] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {"a versão guardada (sem lista assinada) não é a 9.8 de antes da última atualização", false}}) {
    SCOPED_TRACE(recusa);
    CenaAtualizacao cena;
    cena.motor->ultima = reg;
    cena.motor->recusa_desfazer = recusa;
    EXPECT_EQ(cena.criar().pode_desfazer, oferece);
  }
}

TEST(AtualizacaoConstrucao, EnderecoDoServico) {
  struct Caso {
    json servidor;
    bool local;
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {"  https://atualiza.exemplo.com/api//  ", false, "https://atualiza.exemplo.com/api"},
      {"https://a.exemplo:8443", false, "https://a.exemplo:8443"},
      {"https://a.exemplo/v?x=1", false, ""},
      {"https://eu@a.exemplo", false, ""},
      {"https://a.exemplo#f", false, ""},
      {"https://a.exemplo:1", false, ""},
      {"http://a.exemplo", true, ""},
      {"http://127.0.0.1:8080", false, ""},
      {"http://127.0.0.1:8080", true, "http://127.0.0.1:8080"},
      {"http://localhost", true, "http://localhost"},
      {"http://localhost:8080/v1", true, ""},
      {nullptr, true, ""},
      {12, false, ""},
  };
  for (const auto& c : casos) {
    CenaAtualizacao cena({{"atualizacao_servidor", c.servidor}, {"atualizacao_permitir_local", c.local}});
    EXPECT_EQ(cena.criar()._servidor(), c.esperado) << c.servidor.dump();
  }
  // An address fixed in the engine wins over the one in the settings, and the start line counts it
  // as configured.
  CenaAtualizacao fixo(json{{"atualizacao_servidor", "https://outro.exemplo"}});
  fixo.motor->fixo = "https://fixo.exemplo";
  EXPECT_EQ(fixo.criar()._servidor(), "https://fixo.exemplo");
  EXPECT_EQ(fixo.console(), Linhas{"Versão do programa: 9.9.9 (atualizações: servidor configurado)"});
  // The legacy manifest address is trimmed too, and having it alone is enough for the start line
  // to say the server is configured.
  CenaAtualizacao antiga(json{{"atualizacao_url", " https://velho.exemplo/manifest.json "}});
  EXPECT_EQ(antiga.criar()._url_antiga(), "https://velho.exemplo/manifest.json");
  EXPECT_EQ(antiga.console(), Linhas{"Versão do programa: 9.9.9 (atualizações: servidor configurado)"});
}

TEST(AtualizacaoConstrucao, UltimaTentativaGuardadaUmaVez) {
  CenaAtualizacao cena;
  auto& m = cena.criar();
  // The second identical call finds the record already stored and skips the save, so two calls
  // count as one.
  m._guardar_ult("erro", "10.0", "sha256");
  m._guardar_ult("erro", "10.0", "sha256");
  EXPECT_EQ(cena.c.salvos(), 1);
  // dump() compares text, so the order of the keys is part of the expectation as well.
  EXPECT_EQ(cena.c.cfg()["atualizacao_ult"].dump(), R"({"estado":"erro","versao":"10.0","erro":"sha256"})");
  m._guardar_ult("ok", "10.0.0.1");  // not a version: nothing changes
  // "talvez" is not a state the record accepts, so the save count stays at 1.
  m._guardar_ult("talvez", "10.0");
  EXPECT_EQ(cena.c.salvos(), 1);
  // With saving made to fail, the settings in memory still take the new record. The "download"
  // passed along with "ok" is dropped, because a success carries no error code.
  cena.c.falhar_ao_salvar = true;
  m._guardar_ult("ok", "10.0", "download");
  EXPECT_EQ(cena.c.cfg()["atualizacao_ult"].dump(), R"({"estado":"ok","versao":"10.0","erro":""})");
}

// "ok" is written before the restart into the new version: a run of another version tells the
// service the swap failed, once, unless the engine's record says otherwise.
TEST(AtualizacaoConstrucao, OkDeUmaVersaoQueNaoRodaViraErroDeTroca) {
  struct Caso {
    const char* nome;
    json ult;
    std::optional<json> registro;
    json esperado;  // atualizacao_ult after the start
  };
  // The outcome left behind by an update to 10.0. Since the program runs 9.9.9, this "ok" did not
  // come true unless the engine's record explains it.
  const json ok_nova = {{"estado", "ok"}, {"versao", "10.0"}, {"erro", ""}};
  const json erro_troca = {{"estado", "erro"}, {"versao", "10.0"}, {"erro", "troca"}};
  const json reg = {{"de", "9.9.9"}, {"para", "10.0"}, {"quando", "2020-01-01 00:00:00"}, {"desfeita", false}};
  json desfeito = reg;
  desfeito["desfeita"] = true;
  json outra = reg;
  outra["para"] = "10.1";
  const json ok_esta = {{"estado", "ok"}, {"versao", "9.9.9"}, {"erro", ""}};
  const json erro_antes = {{"estado", "erro"}, {"versao", "10.0"}, {"erro", "sha256"}};
  // The "ok" for 10.0 becomes the error "troca" when the record names 10.0 and is not undone, or
  // when there is no record. It stays when the user undid 10.0, since the swap had worked, when
  // the record speaks of another target such as 10.1, and when the "ok" is for 9.9.9 itself. An
  // earlier error keeps its own code, here sha256.
  const std::vector<Caso> casos = {
      {"voltou para a anterior", ok_nova, reg, erro_troca},
      {"sem registro do motor", ok_nova, std::nullopt, erro_troca},
      {"esta versão roda", ok_esta, json{{"de", "9.8"}, {"para", "9.9.9"}, {"desfeita", false}}, ok_esta},
      {"desfeita", ok_nova, desfeito, ok_nova},
      {"o registro é de outra atualização", ok_nova, outra, ok_nova},
      {"já era erro", erro_antes, reg, erro_antes},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    CenaAtualizacao cena(json{{"atualizacao_ult", c.ult}});
    cena.motor->ultima = c.registro;
    cena.criar();
    EXPECT_EQ(cena.c.cfg()["atualizacao_ult"], c.esperado);
    // A save is expected exactly when the record had to change; an untouched record must not cause
    // a write at each start.
    EXPECT_EQ(cena.c.salvos(), c.esperado == c.ult ? 0 : 1);
  }
  // Once: the next start finds an error record and leaves it.
  CenaAtualizacao cena(json{{"atualizacao_ult", ok_nova}});
  cena.motor->ultima = reg;
  cena.criar();
  // The second scene starts from the settings the first one left, which plays the part of a
  // restart.
  CenaAtualizacao depois(json{{"atualizacao_ult", cena.c.cfg()["atualizacao_ult"]}});
  depois.motor->ultima = reg;
  depois.criar();
  EXPECT_EQ(depois.c.salvos(), 0);
}

// ---- the check

struct AtualizacaoVerificar : ::testing::Test {
  // The last outcome carries a stray key "x", so that the first test can see that it is not sent
  // to the service.
  CenaAtualizacao cena{{{"atualizacao_servidor", "https://servico.exemplo"},
                        {"atualizacao_ult", {{"estado", "erro"}, {"versao", "9.9.9"}, {"erro", "download"}, {"x", 1}}}}};
  modulos::atualizacao::Modulo* m = nullptr;
  void SetUp() override {
    m = &cena.criar();
    // Drops the lines written at the start, so the tests compare just what the checks say.
    cena.c.limpar();
  }
  void checar(bool manual) { cena.rodar(m->verificar(manual)); }
};

TEST_F(AtualizacaoVerificar, PrimeiraChecagemMandaPresencaEAgenda) {
  // The second argument is the wait in seconds that the service asks for before the next check.
  cena.oferecer("10.0", 1200);
  checar(false);
  ASSERT_EQ(cena.motor->corpos.size(), 1u);
  EXPECT_EQ(cena.motor->enderecos, Linhas{"https://servico.exemplo"});
  // The body has exactly the anonymous id, the running version and the last outcome reduced to its
  // three known keys; "x" is gone. The id is derived from the PC's identifier, which itself does
  // not appear in the body.
  EXPECT_EQ(cena.motor->corpos[0].dump(), json({{"id", programa::presenca::id_anonimo("pc-de-teste")},
                                                {"versao", "9.9.9"},
                                                {"ult", {{"estado", "erro"}, {"versao", "9.9.9"}, {"erro", "download"}}}})
                                              .dump());
  // The next check is set on the monotonic clock, so it is compared with mono() and not with the
  // time of day.
  EXPECT_DOUBLE_EQ(m->_proximo_t, cena.mono() + 1200);
  EXPECT_EQ(m->st.estado, "disponivel");
  EXPECT_EQ(m->st.nova, "10.0");
  EXPECT_EQ(m->st.novidades, (Linhas{"uma", "duas"}));
  ASSERT_TRUE(m->st.manifesto);
  EXPECT_EQ(cena.console(), Linhas{"ATUALIZAÇÃO: a versão 10.0 está disponível (você está na 9.9.9). Ela é OBRIGATÓRIA: entra "
                              "sozinha quando você não estiver ao vivo, ou clique em 'Atualizar agora' no botão de versão "
                              "do painel."});
  // Announced once per run; a manual check says it again.
  checar(false);
  EXPECT_EQ(cena.console().size(), 1u);
  checar(true);
  EXPECT_EQ(cena.console().size(), 2u);
}

TEST_F(AtualizacaoVerificar, MesmaVersaoOuMaisVelhaEstaEmDia) {
  // A replayed older seal (or the running version) is no offer: up to date, hold-back cleared.
  for (const char* versao : {"9.9.9", "9.9", "9.10.0", "1.0"}) {
    SCOPED_TRACE(versao);
    // Planted before each check to show that an answer with nothing newer clears the hold-back
    // reason.
    m->st.pausa = "algo";
    cena.oferecer(versao);
    checar(false);
    // Versions compare number by number: 10 is above 9 in the second place, so 9.10.0 is newer
    // than 9.9.9 although it sorts before it as text.
    const bool nova = std::string(versao) == "9.10.0";
    EXPECT_EQ(m->st.estado, nova ? "disponivel" : "em_dia");
    if (!nova) {
      EXPECT_EQ(m->st.pausa, "");
      EXPECT_FALSE(m->st.manifesto);
    }
  }
  cena.c.limpar();
  cena.oferecer("9.9.9");
  checar(true);
  EXPECT_EQ(cena.console(), Linhas{"Você já está na versão mais nova (9.9.9)."});
}

TEST_F(AtualizacaoVerificar, RespostaSemManifestoLogoDepoisNaoTiraAOferta) {
  cena.oferecer("10.0");
  checar(false);
  cena.nada_oferecido();
  // One empty answer 30 s after the offer is not taken as a withdrawal. At 30 + 120 = 150 s an
  // empty answer is believed, and both the state and the manifest go.
  cena.l.relogio->avancar(30);
  checar(false);
  EXPECT_EQ(m->st.estado, "disponivel");
  cena.l.relogio->avancar(120);
  checar(false);
  EXPECT_EQ(m->st.estado, "em_dia");
  EXPECT_FALSE(m->st.manifesto);
}

TEST_F(AtualizacaoVerificar, ServicoMudoUmaLinhaPorHora) {
  m->st.estado = "em_dia";
  // No reply is set up, so each check fails. The three run at 0, 600 and 1200 s, inside one hour,
  // and must share a single log line while each one still schedules the next try 600 s ahead.
  for (int i = 0; i < 3; ++i) {
    checar(false);
    EXPECT_DOUBLE_EQ(m->_proximo_t, cena.mono() + 600);
    cena.l.relogio->avancar(600);
  }
  EXPECT_EQ(cena.c.textos("ATUALIZACAO"),
            Linhas{"servidor de atualizações não respondeu agora; tento de novo depois (sem conexão com o servidor)"});
  // An automatic check that fails leaves the earlier state alone and keeps quiet on the console.
  EXPECT_EQ(m->st.estado, "em_dia");
  EXPECT_TRUE(cena.console().empty());
  // The hourly limit does not hold for checks asked by hand: two of them bring the log from 1 line
  // to 3 and write the same console line twice.
  for (int i = 0; i < 2; ++i) checar(true);
  EXPECT_EQ(cena.c.textos("ATUALIZACAO").size(), 3u);
  EXPECT_EQ(m->st.estado, "ocioso");  // a manual check showed "verificando"
  // Each check by hand says on the console what failed.
  EXPECT_EQ(cena.console(), Linhas(2, "ATUALIZAÇÃO: não consegui procurar atualização (sem conexão com o servidor)"));
  // The reason has 300 characters and is cut to 160 in the line, so a long error text cannot flood
  // the log.
  cena.motor->responder = [] () -> programa::presenca::Resposta {
    throw programa::atualizacao::ErroAtualizacao(std::string(300, 'x'), "download");
  };
  checar(true);
  EXPECT_EQ(cena.c.textos("ATUALIZACAO").back(),
            "servidor de atualizações não respondeu agora; tento de novo depois (" + std::string(160, 'x') + ")");
}

// A check asked by hand that fails ends as a failure for whoever asked (the panel's command reply
// reads the problem mark), from the update service and from the legacy manifest alike; the
// watcher's own checks only write the line.
TEST_F(AtualizacaoVerificar, ChecagemManualQueFalhaEUmProblema) {
  struct Caso {
    const char* nome;
    bool servico, manual;
    bool problema;
  };
  const std::vector<Caso> casos = {
      {"serviço, à mão", true, true, true},
      {"serviço, sozinha", true, false, false},
      {"manifesto antigo, à mão", false, true, true},
      {"manifesto antigo, sozinha", false, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    CenaAtualizacao cena(c.servico ? json{{"atualizacao_servidor", "https://servico.exemplo"}}
                                   : json{{"atualizacao_url", "https://velho.exemplo/manifest.json"}});
    // The engine's failed answer for the legacy address. The service cases fail by themselves,
    // because no reply is set up for them.
    cena.motor->legado = {"erro", "", {}, std::nullopt, "o manifesto não abriu", ""};
    auto& mod = cena.criar();
    cena.c.limpar();
    cena.rodar(mod.verificar(c.manual));
    const auto linhas = cena.c.linhas("ATUALIZACAO");
    const bool marcada = std::any_of(linhas.begin(), linhas.end(), [](const auto& l) { return l.problema; });
    EXPECT_EQ(marcada, c.problema);
    // Exactly one problem line: a second mark for the same failure would be as wrong as none.
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(), [](const auto& l) { return l.problema; }), c.problema ? 1 : 0);
  }
}

TEST_F(AtualizacaoVerificar, SemIdentificadorDoPc) {
  // Without an identifier the check fails before any request is made, and two automatic failures
  // in a row put one line on the console.
  cena.sem_id = true;
  checar(false);
  checar(false);
  EXPECT_EQ(m->st.estado, "erro");
  EXPECT_EQ(m->st.erro, "sem identificador do PC");
  EXPECT_TRUE(cena.motor->corpos.empty());
  EXPECT_EQ(cena.console(), Linhas{"ATUALIZAÇÃO: não consegui procurar atualização (sem identificador do PC)"});
  // The identifier is looked up again on the next check, so the module recovers without a new
  // start and then keeps the id in _id.
  cena.sem_id = false;
  cena.oferecer("10.0");
  checar(false);
  EXPECT_EQ(m->st.estado, "disponivel");
  EXPECT_EQ(m->_id, programa::presenca::id_anonimo("pc-de-teste"));
}

// A manifest the maker did not seal is believed about nothing, from the update service or from the
// legacy manifest: the check fails with the reason, nothing goes on offer and nothing is announced
// as mandatory; a manual check ends as a problem.
TEST_F(AtualizacaoVerificar, ManifestoSemLacreNaoEOferecido) {
  const std::string nao_confere = "o lacre (assinatura) da versão no servidor não confere";
  json trocado = teste::manifesto_de("10.0");
  // Changed after the manifest was sealed, so the seal no longer matches the content.
  trocado["bytes"] = 4321;
  json sem_assinatura = teste::manifesto_de("10.0");
  sem_assinatura.erase("assinatura");
  json antigo = sem_assinatura;
  antigo.erase("servidor");
  // The service's reply as sent: the manifest beside its seal, each spelling of a seal out of place.
  const json lacrado = teste::manifesto_de("10.0");
  // Takes the sealed manifest apart into what the service sends: the content without its seal and
  // without the "servidor" field, plus a path to the zip. The seal then travels beside it in the
  // reply.
  json man_enviado = lacrado;
  for (const char* k : {"assinatura", "servidor"}) man_enviado.erase(k);
  man_enviado["zip"] = "/v1/zip/10.0";
  const std::string lacre = lacrado["assinatura"].get<std::string>();
  json lacre_dentro = man_enviado;
  lacre_dentro["assinatura"] = lacre;
  struct Caso {
    const char* nome;
    json man;
    bool legado;
    bool sem_chave;
    std::string motivo;
    // When it stays null, the manifest in `man` is offered directly and the parser is not part of
    // the case.
    json resposta = nullptr;  // given: the service's reply through the real parser
  };
  // The 1.0 sealed with another key must fail and not end as "up to date", which shows that the
  // seal is checked before the versions are compared. The seal is also taken literally: in
  // capitals, inside the manifest, or belonging to 10.1, it does not count for 10.0.
  const std::vector<Caso> casos = {
      {"lacre de outra chave", teste::manifesto_de("10.0", std::string(32, 'O')), false, false, nao_confere},
      {"tamanho mudado depois do lacre", trocado, false, false, nao_confere},
      {"sem lacre", sem_assinatura, false, false, nao_confere},
      {"versão mais velha com lacre de outra chave", teste::manifesto_de("1.0", std::string(32, 'O')), false, false,
       nao_confere},
      {"programa sem a chave", teste::manifesto_de("10.0"), false, true,
       "este programa não tem a chave para conferir a assinatura"},
      {"manifesto antigo", antigo, true, false, nao_confere},
      {"resposta sem lacre", {}, false, false, nao_confere, {{"proximo", 900}, {"manifesto", man_enviado}}},
      {"resposta com o lacre em maiúsculas", {}, false, false, nao_confere,
       {{"proximo", 900}, {"manifesto", man_enviado}, {"assinatura", nucleo::maiusculas(lacre)}}},
      {"resposta com o lacre dentro do manifesto", {}, false, false, nao_confere,
       {{"proximo", 900}, {"manifesto", lacre_dentro}}},
      {"resposta com o lacre de outra versão", {}, false, false, nao_confere,
       {{"proximo", 900}, {"manifesto", man_enviado},
        {"assinatura", teste::manifesto_de("10.1")["assinatura"]}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    CenaAtualizacao cena(c.legado ? json{{"atualizacao_url", "https://velho.exemplo/manifest.json"}}
                                  : json{{"atualizacao_servidor", "https://servico.exemplo"}});
    // Emptied before criar(), so the module starts without a key to check seals with, which has
    // its own reason text.
    if (c.sem_chave) cena.chave.clear();
    if (c.resposta.is_null()) cena.oferecer_manifesto(c.man);
    else cena.responder_com(c.resposta);
    // Set in every case, but asked for just when the settings hold the legacy address.
    cena.motor->legado = {"disponivel", "10.0", {"uma", "duas"}, c.man, "", ""};
    auto& mod = cena.criar();
    cena.c.limpar();
    cena.rodar(mod.verificar(false));
    const std::string erro = c.motivo + "; a versão anunciada não foi aceita";
    EXPECT_EQ(mod.st.estado, "erro");
    EXPECT_EQ(mod.st.erro, erro);
    // The refused version must leave no trace: name, news and manifest all stay empty, since the
    // panel and the countdown would otherwise act on them.
    EXPECT_EQ(mod.st.nova, "");
    EXPECT_TRUE(mod.st.novidades.empty());
    EXPECT_FALSE(mod.st.manifesto);
    EXPECT_EQ(cena.console(), Linhas{"ATUALIZAÇÃO: não consegui procurar atualização (" + erro + ")"});
    cena.rodar(mod.verificar(true));
    EXPECT_EQ(mod.st.estado, "erro");
    const auto linhas = cena.c.linhas("ATUALIZACAO");
    // The lines were cleared before the automatic check, so a total of one problem means that the
    // manual check made it and the automatic one did not.
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(), [](const auto& l) { return l.problema; }), 1);
    EXPECT_FALSE(cena.disse("OBRIGATÓRIA"));
  }
  // The same reply with its seal where it belongs is offered through the same parser; with no
  // manifest at all, the program is up to date.
  for (const auto& [resposta, estado] : std::vector<std::pair<json, std::string>>{
           {{{"proximo", 900}, {"manifesto", man_enviado}, {"assinatura", lacre}}, "disponivel"},
           {{{"proximo", 900}}, "em_dia"}}) {
    SCOPED_TRACE(estado);
    CenaAtualizacao cena(json{{"atualizacao_servidor", "https://servico.exemplo"}});
    // Guards against the refusals above passing for the wrong reason, such as a parser that
    // rejects every reply.
    cena.responder_com(resposta);
    auto& mod = cena.criar();
    cena.rodar(mod.verificar(true));
    EXPECT_EQ(mod.st.estado, estado);
    EXPECT_EQ(mod.st.erro, "");
  }
}

TEST_F(AtualizacaoVerificar, OcupadoNaoChecaEOutrasFontes) {
  // While another operation holds the module, even a manual check returns without a request, a
  // state change or a line.
  m->_ocupado = true;
  checar(true);
  EXPECT_TRUE(cena.motor->corpos.empty());
  EXPECT_EQ(m->st.estado, "ocioso");
  EXPECT_TRUE(cena.console().empty());
  m->_ocupado = false;
  // No address at all: "sem_servidor", told only to a manual check.
  cena.c.store.alterar([](json& c) { c.erase("atualizacao_servidor"); });
  // The address was removed after the module was built; the check reads the settings each time, so
  // the change counts without a restart.
  checar(false);
  EXPECT_EQ(m->st.estado, "sem_servidor");
  EXPECT_TRUE(cena.console().empty());
  checar(true);
  EXPECT_EQ(cena.console(), Linhas{"Esta cópia do programa não tem serviço de atualização: as versões novas não chegam por aqui."});
  // The legacy manifest: the engine's answer, a sealed one announced like any other.
  cena.c.store.alterar([](json& c) { c["atualizacao_url"] = "https://velho.exemplo/manifest.json"; });
  cena.motor->legado = {"disponivel", "10.1", {"a"}, teste::manifesto_de("10.1"), "", ""};
  checar(false);
  EXPECT_EQ(cena.motor->legados, 1);
  EXPECT_EQ(m->st.estado, "disponivel");
  EXPECT_EQ(m->st.nova, "10.1");
  cena.motor->legado = {"erro", "", {}, std::nullopt, "o manifesto não abriu", ""};
  checar(false);
  // Two automatic failures with the same text leave a single console line, which the count at the
  // end confirms.
  checar(false);
  const Linhas linhas = cena.console();
  EXPECT_EQ(linhas.back(), "ATUALIZAÇÃO: não consegui procurar atualização (o manifesto não abriu)");
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(), linhas.back()), 1);
}

// ---- the watcher

struct AtualizacaoVigia : ::testing::Test {
  // The watcher runs as a task on the simulated loop. Time passes just when a test calls
  // avancar(), so the moments below are exact apart from the length of a watcher turn.
  CenaAtualizacao cena{{{"atualizacao_servidor", "https://servico.exemplo"}}};
  modulos::atualizacao::Modulo* m = nullptr;
  void SetUp() override {
    m = &cena.criar();
    cena.l.iniciar([this] { return m->vigia(); });
  }
};

TEST_F(AtualizacaoVigia, ServidorPrimeiroAos25SegundosDepoisQuandoOServicoManda) {
  // The service asks for 300 s. With the first check at about 25 s, the second is due at about 325
  // s: none yet at 320.5 s, done by 330.5 s.
  cena.nada_oferecido(300);
  cena.l.avancar(24.5);
  EXPECT_TRUE(cena.motor->corpos.empty());
  cena.l.avancar(1);
  EXPECT_EQ(cena.motor->corpos.size(), 1u);
  cena.l.avancar(295);
  EXPECT_EQ(cena.motor->corpos.size(), 1u);
  cena.l.avancar(10);
  EXPECT_EQ(cena.motor->corpos.size(), 2u);
  // A failure: the next one 600 s later.
  cena.motor->responder = nullptr;
  cena.l.avancar(300);
  EXPECT_EQ(cena.motor->corpos.size(), 3u);
  // The third check failed by 630.5 s, so the retry cannot come before 1220.5 s and has come by
  // 1230.5 s. The engine counts the request even when the answer fails.
  cena.l.avancar(590);
  EXPECT_EQ(cena.motor->corpos.size(), 3u);
  cena.l.avancar(10);
  EXPECT_EQ(cena.motor->corpos.size(), 4u);
  // Both failures fall within the same hour and share one line.
  EXPECT_EQ(cena.c.textos("ATUALIZACAO").size(), 1u);
}

TEST_F(AtualizacaoVigia, ModoAntigoPelosMinutosEMinutosEstragados) {
  cena.c.store.alterar([](json& c) {
    c.erase("atualizacao_servidor");
    c["atualizacao_url"] = "https://velho.exemplo/m.json";
    c["atualizacao_checar_minutos"] = 2;  // raised to 5
  });
  cena.l.avancar(25.5);
  EXPECT_EQ(cena.motor->legados, 1);
  // With 2 minutes raised to 5, the second check waits for about 325 s: the count is still 1 at
  // 320.5 s and 2 at 325.5 s.
  cena.l.avancar(295);
  EXPECT_EQ(cena.motor->legados, 1);
  cena.l.avancar(5);
  EXPECT_EQ(cena.motor->legados, 2);
  // A value that is not a number makes each watcher turn fail, but the loop survives: two turns in
  // 10 s give two problem lines, and no check runs.
  cena.c.store.alterar([](json& c) { c["atualizacao_checar_minutos"] = "muitos"; });
  cena.c.limpar();
  cena.l.avancar(10);
  const auto linhas = cena.c.problemas("ATUALIZACAO");
  ASSERT_EQ(linhas.size(), 2u);  // one a turn
  EXPECT_TRUE(linhas[0].problema);
  EXPECT_EQ(linhas[0].msg.rfind("erro no vigia de atualização: ", 0), 0u) << linhas[0].msg;
  EXPECT_EQ(cena.motor->legados, 2);
  // The fraction is cut: 90.9 counts as 90 minutes, or 5400 s. The last check was by 325.5 s, so
  // the next is due by 5725.5 s plus a turn. It is absent at 5715.5 s and present at 5745.5 s; a
  // full 90.9 minutes would end later than that.
  cena.c.store.alterar([](json& c) { c["atualizacao_checar_minutos"] = 90.9; });
  cena.l.avancar(90 * 60 - 20);
  EXPECT_EQ(cena.motor->legados, 2);
  cena.l.avancar(30);
  EXPECT_EQ(cena.motor->legados, 3);
}

// The pace between checks follows time as it passes, whatever the computer's clock is set to
// meanwhile: an hour forward runs no check at once, an hour back stops none (the service's and the
// old manifest's alike).
TEST(AtualizacaoVigiaRelogio, ChecagensAtravessamUmAcertoDoRelogio) {
  for (const bool legado : {false, true})
    for (const double passo : {3600.0, -3600.0}) {
      SCOPED_TRACE(std::string(legado ? "manifesto " : "serviço ") + std::to_string(passo));
      CenaAtualizacao cena{legado ? json{{"atualizacao_url", "https://velho.exemplo/m.json"}, {"atualizacao_checar_minutos", 5}}
                                  : json{{"atualizacao_servidor", "https://servico.exemplo"}}};
      auto& m = cena.criar();
      // The service's 300 s equal the 5 minutes of the legacy setting, so the same waits fit both
      // sources.
      cena.nada_oferecido(300);
      cena.l.iniciar([&m] { return m.vigia(); });
      auto checagens = [&] { return legado ? cena.motor->legados : static_cast<int>(cena.motor->corpos.size()); };
      cena.l.avancar(25.5);
      ASSERT_EQ(checagens(), 1);
      // Moves the wall clock alone; the monotonic time that paces the checks goes on undisturbed.
      cena.l.relogio->acertar_parede(passo);
      cena.l.avancar(290);
      EXPECT_EQ(checagens(), 1);
      cena.l.avancar(15);
      EXPECT_EQ(checagens(), 2);
    }
}

}  // namespace
