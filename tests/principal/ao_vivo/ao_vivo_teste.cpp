// Router, gift streaks, ordered dispatch, the run of one action, and the three other ways to run one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/principal/apoio/ao_vivo_apoio.hpp"

using principal::JsonAV;
using teste::registro;

// Drives the live event router and its action runner with a fake environment whose clock moves
// only as the tests advance it. Frames enter as raw text or as direct calls on the loop, running
// totals are turned into newly arrived gifts, and the resulting actions run as tasks. Parts of one
// streak run one after the other, and actions that need the block engine alone also close a gate
// while they wait. The fixture records runs, panel records, celebrations, log and diary lines, and
// the tests compare those records.
TEST(ComboNovos, TabelaDeSequencias) {
  struct Passo {
    double depois;  // seconds after the previous notice
    std::string user, chave;
    long long total;
    // With sequencia false the gift stands alone and its whole total counts each time; final marks
    // the last notice of a streak.
    bool final, sequencia;
    // How many of total are new. The notices carry running totals, so 1, 5 and 10 must give 1, 4
    // and 5, which add up to the 10 gifts sent.
    long long esperado;
  };
  struct Caso {
    const char* nome;
    bool repetir;
    std::vector<Passo> passos;
  };
  // The gaps probe the time limits. After an end at 10, the same 10 is a repeat 4 s later (0 new)
  // but a new streak 5.5 s later (10 new). A total that drops, as from 5 to 2, also starts a new
  // streak and counts whole. After 121 s of silence the old 5 is forgotten, so 12 counts as 12 and
  // not as 7. With combo_repetir off only the first notice of a streak yields anything.
  const std::vector<Caso> casos = {
      {"avulso nao memoriza", true, {{0, "a", "rosa", 3, true, false, 3}, {0, "a", "rosa", 3, true, false, 3}}},
      {"1 5 10 e final repetido", true,
       {{0, "a", "rosa", 1, false, true, 1}, {1, "a", "rosa", 5, false, true, 4}, {1, "a", "rosa", 10, true, true, 5},
        {1, "a", "rosa", 10, true, true, 0}}},
      {"final repetido depois de 5 s e nova sequencia", true,
       {{0, "a", "rosa", 10, true, true, 10}, {5.5, "a", "rosa", 10, true, true, 10}}},
      {"depois do fim, 3 e nova; 10 e repeticao", true,
       {{0, "a", "rosa", 10, true, true, 10}, {1, "a", "rosa", 3, false, true, 3}}},
      {"depois do fim, 10 repetido", true, {{0, "a", "rosa", 10, true, true, 10}, {4, "a", "rosa", 10, true, true, 0}}},
      {"contagem desceu", true,
       {{0, "a", "rosa", 1, false, true, 1}, {1, "a", "rosa", 5, false, true, 4}, {1, "a", "rosa", 2, false, true, 2}}},
      {"esquecida depois de 120 s", true,
       {{0, "a", "rosa", 5, false, true, 5}, {121, "a", "rosa", 12, false, true, 12}}},
      {"combo_repetir desligado", false,
       {{0, "a", "rosa", 1, false, true, 1}, {1, "a", "rosa", 5, false, true, 0}, {1, "a", "rosa", 10, true, true, 0},
        {6, "a", "rosa", 1, false, true, 1}}},
      {"pessoas e presentes separados", true,
       {{0, "a", "rosa", 5, false, true, 5}, {0, "b", "rosa", 5, false, true, 5}, {0, "a", "leao", 2, false, true, 2},
        {0, "a", "rosa", 7, false, true, 2}}},
  };
  for (const auto& c : casos) {
    // A fresh fixture for each case keeps one case's remembered totals out of the next.
    teste::AoVivoFalso f;
    (*f.cfg)["combo_repetir"] = c.repetir;
    int i = 0;
    for (const auto& p : c.passos) {
      // The clock moves before the call because depois is the gap since the previous notice.
      f.lm.relogio->avancar(p.depois);
      EXPECT_EQ(f.av->combo_novos(p.user, p.chave, p.total, p.final, p.sequencia), p.esperado)
          << c.nome << " passo " << i;
      ++i;
    }
  }
}

TEST(ComboNovos, AvulsoNaoMexeNaMemoria) {
  teste::AoVivoFalso f;
  f.av->combo_novos("a", "rosa", 3, true, false);
  // An entry left here could make the next identical gift look like a repeated notice, when it has
  // to count in full.
  EXPECT_TRUE(f.av->_combos.empty());
}

TEST(EmOrdem, PartesDoMesmoComboUmaDepoisDaOutraOutrasJuntas) {
  teste::AoVivoFalso f;
  f.acao("Rosa", {{"linhas", {"say oi"}}});
  f.acao("Leao", {{"linhas", {"say oi"}}});
  // The two delays make the order visible: both first runs start together, Leao ends after 1 s,
  // and the second Rosa can start only once the 3 s of the first are over.
  f.demora_por_gift = {{"Rosa", 3.0}, {"Leao", 1.0}};
  // The key joins user and gift, so both Rosa calls wait on the same lock while Leao, from the
  // same user, has its own.
  principal::AoVivo::ChaveCombo k{"a", "rosa"};
  f.lm.no_laco([&] {
    f.av->disparar_acao("Rosa", "A", "a", "Rosa", 1, 1, k);
    f.av->disparar_acao("Rosa", "A", "a", "Rosa", 4, 1, k);
    f.av->disparar_acao("Leao", "A", "a", "Leao", 2, 1, principal::AoVivo::ChaveCombo{"a", "leao"});
  });
  f.lm.avancar(10);
  // Runs are listed in the order they started, so the waiting Rosa part comes last although it was
  // launched before Leao.
  ASSERT_EQ(f.execucoes.size(), 3u);
  // the first Rosa part (1) ran alone, the second (4) started only when it ended
  EXPECT_EQ(f.execucoes[0].repeat, 1);
  EXPECT_EQ(f.execucoes[0].gift, "Rosa");
  const auto& leao = f.execucoes[1];
  EXPECT_EQ(leao.gift, "Leao");
  EXPECT_DOUBLE_EQ(leao.inicio, f.execucoes[0].inicio);  // another combo runs side by side
  EXPECT_EQ(f.execucoes[2].repeat, 4);
  EXPECT_GE(f.execucoes[2].inicio, f.execucoes[0].fim);
  // The lock's entry must go when its last part ends, or the table would keep one for every pair
  // of user and gift seen.
  EXPECT_FALSE(f.av->tem_trava_combo(k));
}

TEST(EmOrdem, ParteQueFalhaDeixaATabelaLimpaEAProximaRoda) {
  teste::AoVivoFalso f;
  f.acao("Rosa", {{"linhas", {"say oi"}}});
  f.demora = 1.0;
  f.falhar = true;
  principal::AoVivo::ChaveCombo k{"a", "rosa"};
  f.lm.no_laco([&] { f.av->disparar_acao("Rosa", "A", "a", "Rosa", 1, 0, k); });
  // Half of the 1 s run has passed, so the second part is launched while the first is still going
  // and has to queue behind it.
  f.lm.avancar(0.5);
  f.falhar = false;
  f.lm.no_laco([&] { f.av->disparar_acao("Rosa", "A", "a", "Rosa", 2, 0, k); });
  f.lm.avancar(5);
  ASSERT_EQ(f.execucoes.size(), 2u);
  EXPECT_GE(f.execucoes[1].inicio, f.execucoes[0].fim);
  // One failure, one report: the first part's exception is recorded and does not reach the part
  // waiting behind it, which still runs.
  EXPECT_EQ(f.excecoes, std::vector<std::string>{"tarefa do evento"});
  EXPECT_FALSE(f.av->tem_trava_combo(k));
}

TEST(DispararAcao, SemAcaoNadaAcontece) {
  teste::AoVivoFalso f;
  // An unknown action name returns a null pointer instead of a task, and leaves neither a run nor
  // a panel record.
  f.lm.no_laco([&] { EXPECT_EQ(f.av->disparar_acao("nada", "A", "a", "nada"), nullptr); });
  f.lm.avancar(1);
  EXPECT_TRUE(f.execucoes.empty());
  EXPECT_TRUE(f.painel.empty());
}

// ---------------------------------------------------------------- run_action

// A block request that holds the engine for `segundos`.
nucleo::awaitable<void> pedido_no_motor(teste::AoVivoFalso& f, double segundos) {
  co_await f.motor.adquirir();
  co_await nucleo::dormir(segundos);
  f.motor.soltar();
}

TEST(RunAction, QuandoTomaOMotorSoParaSi) {
  struct Caso {
    const char* nome;
    JsonAV acao;
    bool passa_frente;
    // Whether the action is expected to take the engine for itself, and so to wait for the request
    // already holding it.
    bool ativo;
  };
  // An action is exclusive when a line is "!chunk" followed by a space, when a "@jaula" line
  // appears even in just one of its options, or when segurar_fila is above zero. A bare "!chunk"
  // does not count. Turning acoes_passam_na_frente off overrides all of it, as the last case shows
  // with both a chunk line and a hold of 5.
  const std::vector<Caso> casos = {
      {"titulo e som", {{"linhas", {"title @a title oi", "playsound x"}}}, true, false},
      {"!chunk com espaco", {{"linhas", {"!chunk stone"}}}, true, true},
      {"!chunk sem espaco", {{"linhas", {"!chunk"}}}, true, false},
      {"jaula so numa opcao", {{"linhas", {"say x"}}, {"opcoes", {{{"linhas", {"say y"}}}, {{"linhas", {"@jaula 5"}}}}}}, true, true},
      {"segurar_fila", {{"linhas", {"say x"}}, {"segurar_fila", 2}}, true, true},
      {"passar na frente desligado", {{"linhas", {"!chunk stone"}}, {"segurar_fila", 5}}, false, false},
  };
  for (const auto& c : casos) {
    teste::AoVivoFalso f;
    (*f.cfg)["acoes_passam_na_frente"] = c.passa_frente;
    f.acao("x", c.acao);
    const double t0 = f.mono();
    // Started before the action so that the engine is already taken when the action asks for it.
    // At 1 s, halfway through the request, an exclusive action has not run yet and any other has.
    f.lm.iniciar([&]() { return pedido_no_motor(f, 2.0); });
    f.lm.iniciar([&]() { return f.av->run_action(f.acoes["x"], "Ana", "ana", "Rosa"); });
    f.lm.avancar(1);
    // an exclusive action waits for the running block request and closes the gate meanwhile
    EXPECT_EQ(f.execucoes.size(), c.ativo ? 0u : 1u) << c.nome;
    EXPECT_EQ(f.portao.definido(), !c.ativo) << c.nome;
    f.lm.avancar(10);
    ASSERT_EQ(f.execucoes.size(), 1u) << c.nome;
    if (c.ativo) {
      EXPECT_GE(f.execucoes[0].inicio - t0, 2.0) << c.nome;
    }
    // Whatever the action took must be given back: gate open, engine free and prio at 0. Each is
    // checked for the ordinary actions too, which must not leave a change behind.
    EXPECT_TRUE(f.portao.definido()) << c.nome;
    EXPECT_FALSE(f.motor.travada()) << c.nome;
    EXPECT_EQ(f.prio, 0) << c.nome;
  }
}

TEST(RunAction, SegurarAFilaDepoisDaAcao) {
  struct Caso {
    const char* nome;
    JsonAV resultado;
    bool pausado;
    double espera;  // how long the engine stays held after the body
    bool linha;
  };
  // The hold follows a body that ran, even one that ended in "erro". A result of false or a paused
  // state skips both the hold and its log line, so the engine is free as soon as the body ends.
  const std::vector<Caso> casos = {
      {"rodou", true, false, 2.7, true},
      {"erro ainda segura", "erro", false, 2.7, true},
      {"nao rodou", false, false, 0, false},
      {"pausado", true, true, 0, false},
  };
  for (const auto& c : casos) {
    teste::AoVivoFalso f;
    f.resultado = c.resultado;
    f.st->paused = c.pausado;
    f.demora = 0.5;
    f.acao("Queda", {{"linhas", {"!chunk air"}}, {"segurar_fila", 2.7}});
    f.lm.iniciar([&]() { return f.av->run_action(f.acoes["Queda"], "Ana", "ana", "Rosa"); });
    // the next block request gets the engine only when the hold is over
    double livre = -1;
    // Queued behind the action, this waiter notes the moment it gets the engine. With a 0.5 s body
    // and a 2.7 s hold that is about 3.2 s after the start, within the 5 s advanced below.
    f.lm.iniciar([&]() -> nucleo::awaitable<void> {
      co_await f.motor.adquirir();
      livre = f.mono();
      f.motor.soltar();
    });
    // Steps of 0.1 s mean the waiter may be seen up to one step late, hence the tolerance of 0.11
    // in the comparison.
    f.lm.avancar(5, 0.1);
    ASSERT_EQ(f.execucoes.size(), 1u) << c.nome;
    EXPECT_NEAR(livre - f.execucoes[0].fim, c.espera, 0.11) << c.nome;
    // The message shows the hold in whole seconds, so 2.7 reads as 3s while the real hold stays
    // 2.7.
    EXPECT_EQ(f.tem_log("   [Queda] a fila de blocos espera 3s (você está caindo)"), c.linha) << c.nome;
    // no current event: the outcome becomes a panel record of its own
    ASSERT_EQ(f.painel.size(), 1u);
    EXPECT_EQ(f.painel[0].first, "acao");
    // The outcome is stored as it came, so "ok" may hold true, false or the text "erro"; code
    // reading it cannot assume a boolean.
    EXPECT_EQ(f.painel[0].second["ok"], c.resultado) << c.nome;
  }
}

TEST(RunAction, FalhaDoCorpoMarcaErroSoltaOMotorEPassaAdiante) {
  teste::AoVivoFalso f;
  f.falhar = true;
  f.acao("Rosa", {{"linhas", {"!chunk stone"}}});
  f.lm.no_laco([&] {
    auto ev = f.av->ganchos().ev_new("PRESENTE", "Ana", "");
    // Puts the gift's record in place beforehand, under the number of the event just created, so
    // that the run has somewhere to write its outcome.
    f.por_ev[1] = JsonAV{{"tipo", "presente"}};
    // Makes the event current for the rest of this block. The action has to be launched inside
    // that scope to be tied to it; without a current event the outcome would become a panel record
    // of its own.
    principal::EventoCorrente corrente(ev);
    f.av->disparar_acao("Rosa", "Ana", "ana", "Rosa");
    // Closes only the part opened by the test. The action still holds its own, so abertos reaches
    // 0 when both have ended, the failed one included.
    principal::ev_done(ev);
  });
  f.lm.avancar(1);
  EXPECT_EQ(f.fins, std::vector<JsonAV>{"erro"});
  EXPECT_EQ(f.por_ev[1]["acao_ok"], "erro");
  EXPECT_EQ(f.por_ev[1]["acao"], "Rosa");
  EXPECT_FALSE(f.motor.travada());
  EXPECT_TRUE(f.portao.definido());
  EXPECT_EQ(f.excecoes, std::vector<std::string>{"tarefa do evento"});
  EXPECT_EQ(f.eventos[0]->abertos, 0);  // the action's part was closed too
}

// ---------------------------------------------------------------- router

TEST(Roteador, PresenteEmSequenciaRodaSoOsNovos) {
  teste::AoVivoFalso f;
  f.acao("Rosa", {{"linhas", {"say oi"}}});
  // Every notice gets its own message id, so a repeated final is not an identical frame and only
  // the streak's count can stop it from running again.
  auto parte = [](int n, bool fim, const char* id) {
    return registro("gift", {{"uniqueId", "@Ana"}, {"nickname", "Ana"}, {"giftName", "Rosa"}, {"giftId", 5655},
                             {"repeatCount", n}, {"giftType", 1}, {"repeatEnd", fim}, {"diamondCount", 1},
                             {"msgId", id}});
  };
  f.rotear(parte(1, false, "m1"));
  f.rotear(parte(5, false, "m2"));
  f.rotear(parte(10, true, "m3"));
  f.rotear(parte(10, true, "m4"));  // TikFinity repeats the final notice
  f.lm.avancar(1);
  // Three runs for four notices: 1, then 5 - 1 = 4, then 10 - 5 = 5. The repeated final has 10 -
  // 10 = 0 new gifts and starts nothing.
  ASSERT_EQ(f.execucoes.size(), 3u);
  EXPECT_EQ(f.execucoes[0].repeat, 1);
  EXPECT_EQ(f.execucoes[1].repeat, 4);
  EXPECT_EQ(f.execucoes[2].repeat, 5);
  EXPECT_EQ(f.conta_diario("PRESENTE~|Ana: combo de 'Rosa' em andamento: +4 (já 5)"), 1);
  // both finals are celebrated and listed; only the first ran anything
  EXPECT_EQ(f.conta_log("PRESENTE: Ana mandou 'Rosa' x10 (1 moedas cada) -> ação 'Rosa'"), 2);
  EXPECT_EQ(f.celebracoes.size(), 2u);
  int presentes = 0;
  // Only the gift records are counted, since runs made outside a numbered event add records of
  // another type to the same list.
  for (const auto& p : f.painel) presentes += p.first == "presente";
  EXPECT_EQ(presentes, 2);
  EXPECT_EQ(f.por_ev[1]["acao_ok"], true);  // the run's outcome written back into the gift's record
  // The second final has its own record but ran nothing, so its outcome stays null instead of
  // copying the first one's.
  EXPECT_EQ(f.por_ev[2]["acao_ok"], nullptr);
  EXPECT_EQ(f.execucoes[2].ev, 1);  // the final part ran inside the gift's numbered event
}

// A streak whose end never came ran every part it counted; it is closed as if it had ended with
// the last count seen: at its time (120 s after its last notice), or at once when a new streak of
// the same gift begins. Its record reaches the panel and it is thanked; nothing runs again.
TEST(Roteador, ComboSemFimFechadoComORegistroEOAgradecimento) {
  auto parte = [](int n, const std::string& id) {
    return registro("gift", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"giftName", "Rosa"}, {"giftId", 5655},
                             {"repeatCount", n}, {"giftType", 1}, {"repeatEnd", false}, {"diamondCount", 1},
                             {"giftPictureUrl", "https://p.example/rosa.png"}, {"msgId", id}});
  };
  struct Caso {
    const char* nome;
    std::vector<int> partes;  // the notices, none of them the end
    double depois;            // seconds of the clock then
    std::vector<long long> fechados;  // the counts closed, in order
    long long execucoes;              // action runs in all
  };
  // In 1, 5, 2 the drop to 2 opens a new streak and closes the old one at 5 on the spot; the runs
  // are of 1, 4 and 2 gifts. If the clock then moves 121 s, the second streak closes too, at 2.
  const Caso casos[] = {
      {"sem fim: fechado no tempo", {1, 5}, 121, {5}, 2},
      {"ainda no tempo", {1, 5}, 119, {}, 2},
      {"outro combo começou", {1, 5, 2}, 0, {5}, 3},
      {"outro combo começou e também ficou sem fim", {1, 5, 2}, 121, {5, 2}, 3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::AoVivoFalso f;
    f.acao("Rosa", {{"linhas", {"say oi"}}});
    int i = 0;
    for (int n : c.partes) f.rotear(parte(n, "m" + std::to_string(++i)));
    f.lm.avancar(c.depois, 0.5);
    // With this extra second the 119 s case has been advanced 120 s in all, and its streak must
    // still be open.
    f.lm.avancar(1);
    std::vector<long long> fechados;
    for (const auto& [tipo, campos] : f.painel) {
      if (tipo != "presente") continue;  // the runs' own records
      EXPECT_EQ(campos["nick"], "Ana");
      EXPECT_EQ(campos["gift"], "Rosa");
      EXPECT_EQ(campos["acao"], "Rosa");
      fechados.push_back(campos["x"].get<long long>());
    }
    EXPECT_EQ(fechados, c.fechados);
    EXPECT_EQ(f.celebracoes, std::vector<std::string>(c.fechados.size(), "PRESENTE Rosa de Ana"));
    EXPECT_EQ(f.conta_log("PRESENTE: Ana mandou 'Rosa' x"), static_cast<int>(c.fechados.size()));
    EXPECT_EQ(f.conta_diario("sem o aviso de fim do TikFinity"), static_cast<int>(c.fechados.size()));
    EXPECT_EQ(static_cast<long long>(f.execucoes.size()), c.execucoes);  // nothing ran again
    // Once closed, a late end with the same count runs nothing.
    if (!c.fechados.empty() && c.depois > 0) {
      // The end repeats the last closed count, for example 5 after 5, so no gift is new. The case
      // with no wait is left out because its streak of 2 is still open there.
      f.rotear(registro("gift", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"giftName", "Rosa"}, {"giftId", 5655},
                                 {"repeatCount", static_cast<int>(c.fechados.back())}, {"giftType", 1},
                                 {"repeatEnd", true}, {"diamondCount", 1}, {"msgId", "fim"}}));
      f.lm.avancar(1);
      EXPECT_EQ(static_cast<long long>(f.execucoes.size()), c.execucoes);
    }
  }
}

// A streak closed by time whose notices come on afterwards: each later notice runs and records only
// the gifts that came after what was counted, never the earlier ones again, also when its end is
// sent again with a new message id.
TEST(Roteador, AvisoTardioDeComboFechadoNoTempoSoOQueENovo) {
  struct Aviso {
    int n;
    bool fim;
    double depois;  // seconds of the clock before it
  };
  struct Caso {
    const char* nome;
    std::vector<Aviso> avisos;
    std::vector<long long> registros;  // the panel's records of the streak, in order
    long long presentes;               // gifts whose action ran, in all
  };
  // In the first case the streak closes by time at 3; the late end says 6, so 3 more run and a
  // second record of 3 is made. In the fourth, the late 5 runs 2 and reopens the streak, the end
  // at 6 runs 1, and the record covers both: 6 - 3 = 3. In the fifth that reopened part closes by
  // time with 2, and the later end at 5 adds nothing. In the last, 2 is below 3, so it is another
  // streak and counts whole.
  const Caso casos[] = {
      {"fim com mais depois do fechamento", {{1, false, 0}, {3, false, 0}, {6, true, 121}}, {3, 3}, 6},
      {"fim reenviado com outro id", {{1, false, 0}, {3, false, 0}, {6, true, 121}, {6, true, 1}}, {3, 3}, 6},
      {"fim com a mesma contagem", {{1, false, 0}, {3, false, 0}, {3, true, 121}}, {3}, 3},
      {"aviso sem fim e depois o fim", {{1, false, 0}, {3, false, 0}, {5, false, 121}, {6, true, 1}}, {3, 3}, 6},
      {"reaberto e fechado no tempo de novo", {{1, false, 0}, {3, false, 0}, {5, false, 121}, {5, true, 121}}, {3, 2}, 5},
      {"contagem menor: outro combo", {{1, false, 0}, {3, false, 0}, {2, true, 121}}, {3, 2}, 5},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::AoVivoFalso f;
    f.acao("Rosa", {{"linhas", {"say oi"}}});
    int i = 0;
    for (const Aviso& a : c.avisos) {
      if (a.depois > 0) f.lm.avancar(a.depois, 0.5);
      f.rotear(registro("gift", {{"uniqueId", "ana"}, {"nickname", "Ana"}, {"giftName", "Rosa"}, {"giftId", 5655},
                                 {"repeatCount", a.n}, {"giftType", 1}, {"repeatEnd", a.fim}, {"diamondCount", 1},
                                 {"msgId", "m" + std::to_string(++i)}}));
      f.lm.avancar(1);
    }
    f.lm.avancar(1);
    std::vector<long long> registros;
    for (const auto& [tipo, campos] : f.painel)
      if (tipo == "presente") registros.push_back(campos["x"].get<long long>());
    EXPECT_EQ(registros, c.registros);
    long long presentes = 0;
    // Gifts are summed, not runs, because one run can stand for several: 1, 3 and 6 take three
    // runs for six gifts.
    for (const auto& e : f.execucoes) presentes += e.repeat;
    EXPECT_EQ(presentes, c.presentes);
    EXPECT_EQ(f.conta_log("PRESENTE: Ana mandou 'Rosa' x"), static_cast<int>(c.registros.size()));
  }
}

TEST(Roteador, PresenteSemAcaoDaADicaUmaVez) {
  teste::AoVivoFalso f;
  // The coin value arrives as text here and must still reach the panel as the number 3. The
  // nickname and repeat count are absent, which must not stop the gift from being recorded.
  for (const char* id : {"a", "b"})
    f.rotear(registro("gift", {{"uniqueId", "ana"}, {"giftName", "Coisa"}, {"diamondCount", "3"}, {"msgId", id}}));
  EXPECT_EQ(f.conta_log("NÃO tem ação no acoes_presentes.txt"), 1);
  EXPECT_EQ(f.conta_log("(sem ação no acoes_presentes.txt)"), 2);
  ASSERT_EQ(f.painel.size(), 2u);
  // "sem" says that no action exists for the gift, which is different from null (nothing ran) and
  // from "erro" (it ran and failed).
  EXPECT_EQ(f.painel[1].second["acao_ok"], "sem");
  EXPECT_EQ(f.painel[1].second["moedas"], 3);
  EXPECT_EQ(f.celebracoes.size(), 2u);
}

// The copy's window follows time as it passes: the computer's clock set forward an hour does not
// let a copy run its action again, nor set back an hour hold a new event as a copy.
TEST(Roteador, DuplicadoAtravessaUmAcertoDoRelogio) {
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    teste::AoVivoFalso f;
    f.acao("seguir", {{"linhas", {"say obrigado"}}});
    const auto raw = registro("follow", {{"uniqueId", "ana"}, {"nickname", "Ana"}});
    f.rotear(raw);
    // Only the wall clock jumps. The 5.0s in the diary line below must come from elapsed time, for
    // either direction of the jump.
    f.lm.relogio->acertar_parede(passo);
    f.lm.avancar(5);
    f.rotear(raw);
    EXPECT_EQ(f.conta_diario("DUPLICADO|evento 'follow' de Ana idêntico a um de 5.0s atrás"), 1);
    EXPECT_EQ(f.execucoes.size(), 1u);
    // At 20 s the frame is no longer treated as a copy, so it gets as far as the follower list,
    // which finds the name already there.
    f.lm.avancar(15);
    f.rotear(raw);
    EXPECT_EQ(f.conta_diario("SEGUIR|já estava na lista de seguidores"), 1);
  }
}

TEST(Roteador, SeguirDuplicadoEDeNovoComORelogio) {
  teste::AoVivoFalso f;
  f.acao("seguir", {{"linhas", {"say obrigado"}}});
  const auto raw = registro("follow", {{"uniqueId", "ana"}, {"nickname", "Ana"}});
  f.rotear(raw);
  f.lm.avancar(5);
  f.rotear(raw);
  EXPECT_EQ(f.conta_diario("DUPLICADO|evento 'follow' de Ana idêntico a um de 5.0s atrás"), 1);
  EXPECT_EQ(f.execucoes.size(), 1u);
  EXPECT_EQ(f.celebracoes.size(), 1u);
  f.lm.avancar(15);  // 20 s after the first
  f.rotear(raw);
  EXPECT_EQ(f.conta_diario("SEGUIR|já estava na lista de seguidores"), 1);
  EXPECT_EQ(f.celebracoes.size(), 1u);
  // The third stage. At 5 s the frame is a copy, at 20 s a known follower and stays silent, and at
  // 40 s the top notice may show again. The action and the panel record belong to the first follow
  // alone.
  f.lm.avancar(20);  // 40 s after the first
  f.rotear(raw);
  EXPECT_TRUE(f.tem_log("SEGUIU DE NOVO: Ana (@ana) — aviso do topo repetido"));
  EXPECT_EQ(f.celebracoes.size(), 2u);
  EXPECT_EQ(f.execucoes.size(), 1u);  // no second action
  EXPECT_EQ(f.painel.size(), 1u);     // and no second panel record
  // Events cut short as repeats must be closed as well, so no event may be left with an open part.
  for (const auto& e : f.eventos) EXPECT_EQ(e->abertos, 0) << e->kind;
}

TEST(Roteador, AvisoRepetidoDesligado) {
  teste::AoVivoFalso f;
  (*f.cfg)["avisar_seguir_repetido"] = false;
  // Ana is already on the list, and with the setting off a repeated follow still gets no new
  // notice.
  f.st->add_follower("ana");
  EXPECT_FALSE(f.av->_aviso_de_novo("ana", 1e9));
}

TEST(Roteador, RegistroSemUsuario) {
  teste::AoVivoFalso f;
  f.acao("seguir", {{"linhas", {"say x"}}});
  for (const char* n : {"follow", "gift", "chat", "share"}) f.rotear(registro(n, {{"nickname", "Ana"}, {"comment", "pedra"}}));
  f.lm.avancar(1);
  EXPECT_EQ(f.conta_diario("EVENTO?|'follow' SEM uniqueId"), 1);
  EXPECT_EQ(f.conta_diario("EVENTO?|'gift' SEM uniqueId"), 1);
  // The total of 2 shows that chat and share frames without a user leave no such line, while
  // follow and gift leave one each.
  EXPECT_EQ(f.conta_diario("EVENTO?"), 2);
  EXPECT_TRUE(f.chats.empty());
  EXPECT_TRUE(f.execucoes.empty());
  EXPECT_TRUE(f.celebracoes.empty());
}

TEST(Roteador, ChatComSeguidorEDadosQueNaoServem) {
  teste::AoVivoFalso f;
  // The user sits in a nested object here. The name loses its "@" and capitals to become the key,
  // the original is kept beside it, and followRole 1 is enough to add the person to the followers.
  f.rotear(registro("chat", {{"user", {{"uniqueId", "@Bia"}}}, {"comment", "pedra"}, {"followRole", 1}}));
  ASSERT_EQ(f.chats.size(), 1u);
  EXPECT_EQ(std::get<0>(f.chats[0]), "bia");
  EXPECT_EQ(std::get<1>(f.chats[0]), "@Bia");
  EXPECT_EQ(std::get<3>(f.chats[0]), true);
  EXPECT_TRUE(f.st->followers.count("bia"));
  // Kept to show that refused frames do not count as a sign of life: the time of the last message
  // must not move for them.
  auto antes = f.st->last_msg_t;
  f.rotear(R"({"event":"chat","data":[1,2]})");
  f.rotear("isto não é json");
  // Past the frame's limits: refused before any value is built (deep nesting once overflowed the
  // loop's stack; a huge object froze it).
  f.rotear(R"({"event": )" + std::string(30000, '[') + std::string(30000, ']') + "}");
  std::string largo = R"({"event": "chat", "data": {)";
  for (int i = 0; i < 100000; ++i) largo += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  f.rotear(largo + "}}");
  f.rotear(R"({"event": "chat", "data": {"comment": ")" + std::string(2u << 20, 'a') + R"("}})");
  // The five are data that is a list, text that is not JSON, brackets nested 30000 deep, an object
  // with 100000 keys and a comment of 2 MiB.
  EXPECT_EQ(f.av->descartados, 5);
  EXPECT_EQ(f.st->last_msg_t, antes);
  EXPECT_EQ(f.conta_diario("TIKFINITY|mensagem descartada"), 5);
  EXPECT_EQ(f.chats.size(), 1u);

  // From the socket the frame is read once: the live detector hears a good frame, never a refused one.
  f.live.clear();
  f.lm.no_laco([&] {
    f.av->receber_quadro(R"({"event":"Like","data":{}})");
    // One bracket plus 100 opens 101 levels, and 101 closing ones balance them, so the text is
    // well formed and is still refused.
    f.av->receber_quadro("[" + std::string(100, '[') + std::string(101, ']'));
  });
  EXPECT_EQ(f.live, (std::vector<std::string>{"like"}));
  EXPECT_EQ(f.av->descartados, 6);
}

TEST(Roteador, CompartilharFoguetes) {
  struct Caso {
    JsonAV cfg;
    long long fogos;
  };
  // Without a setting one rocket is asked for, 50 is capped at 20, and either switch turned off
  // wins over a count of 3.
  const std::vector<Caso> casos = {{JsonAV::object(), 1},
                                   {{{"foguetes_compartilhar", 50}}, 20},
                                   {{{"foguetes_compartilhar", 0}}, 0},
                                   {{{"foguetes_compartilhar", 3}, {"foguetes_compartilhar_ligado", false}}, 0},
                                   {{{"foguetes_compartilhar", 3}, {"foguetes", false}}, 0}};
  for (const auto& c : casos) {
    teste::AoVivoFalso f;
    *f.cfg = c.cfg;
    std::vector<long long> pedidos;
    f.av->ganchos().comemorar_compartilhamento = [&](long long n) -> nucleo::awaitable<void> {
      pedidos.push_back(n);
      co_return;
    };
    f.rotear(registro("share", {{"uniqueId", "ana"}}));
    f.lm.avancar(1);
    // For zero rockets the hook must not be called at all, so the expected list is empty and does
    // not hold a 0.
    EXPECT_EQ(pedidos, c.fogos ? std::vector<long long>{c.fogos} : std::vector<long long>{}) << c.cfg.dump();
    ASSERT_EQ(f.eventos.size(), 1u);
    EXPECT_EQ(f.eventos[0]->abertos, 0);
    EXPECT_EQ(f.conta_diario("EVENTO-NOVO|tipo 'share'"), 1);
  }
}

TEST(Roteador, NomesQueSoPassamPelosPassosComuns) {
  // Viewer counts and likes go to the live numbers; member, subscribe, end of live and unknown
  // names only pass the common steps (counter, first-sighting line, follower hint).
  teste::AoVivoFalso f;
  std::vector<std::pair<std::string, JsonAV>> numeros;
  f.av->ganchos().live_numeros = [&](std::string_view n, const JsonAV& d) { numeros.emplace_back(n, d); };
  std::vector<std::string> contados;
  f.av->ganchos().contar = [&](std::string_view c) { contados.emplace_back(c); };
  f.rotear(registro("roomUser", {{"viewerCount", 12}}));
  f.rotear(registro("like", {{"uniqueId", "ana"}, {"likeCount", 5}, {"isFollower", true}}));
  // A member frame that carries a comment must not be handled as chat; the empty chats list below
  // checks it.
  f.rotear(registro("member", {{"uniqueId", "bia"}, {"comment", "pedra"}}));
  f.rotear(registro("subscribe", {{"uniqueId", "caio"}, {"subMonth", 2}}));
  f.rotear(registro("member", {{"uniqueId", "dani"}}));
  f.rotear(registro("streamEnd", JsonAV::object()));
  // With no event name the frame is still counted, under the bare prefix "tipo_".
  f.rotear(R"({"data":{"uniqueId":"eva"}})");
  ASSERT_EQ(numeros.size(), 2u);
  EXPECT_EQ(numeros[0].first, "roomuser");
  EXPECT_EQ(numeros[0].second["viewerCount"], 12);
  EXPECT_EQ(numeros[1].first, "like");
  EXPECT_EQ(contados, (std::vector<std::string>{"tipo_roomuser", "tipo_like", "tipo_member", "tipo_subscribe",
                                                "tipo_member", "tipo_streamend", "tipo_"}));
  // Two member frames arrive but the first-sighting line is written once per name; roomuser is
  // counted and gets no such line.
  EXPECT_EQ(f.conta_diario("EVENTO-NOVO|tipo 'member'"), 1);
  EXPECT_EQ(f.conta_diario("EVENTO-NOVO|tipo 'like'"), 1);
  EXPECT_EQ(f.conta_diario("EVENTO-NOVO|tipo 'roomuser'"), 0);
  EXPECT_EQ(f.conta_diario("EVENTO-NOVO|tipo 'streamend'"), 1);
  EXPECT_EQ(f.st->followers, (std::unordered_set<std::string>{"ana"}));  // the like said she follows
  EXPECT_TRUE(f.chats.empty());
  EXPECT_TRUE(f.execucoes.empty());
  EXPECT_TRUE(f.celebracoes.empty());
  EXPECT_TRUE(f.eventos.empty());
  EXPECT_TRUE(f.st->last_msg_t.has_value());
}

// ---------------------------------------------------------------- test follower, replay, external trigger

TEST(SimularSeguidor, NomeEAcaoSemEntrarNaLista) {
  teste::AoVivoFalso f;
  f.acao("seguir", {{"linhas", {"say x"}}});
  // Spaces and the "@" are stripped. The shown nickname keeps its capitals and inner space, while
  // the user key is lower case.
  f.lm.no_laco([&] { f.av->simular_seguidor("  @Maria Clara  "); });
  f.lm.avancar(1);
  ASSERT_EQ(f.painel.size(), 1u);  // the follow record; the outcome is written into it
  EXPECT_EQ(f.por_ev[1]["acao_ok"], true);
  EXPECT_EQ(f.painel[0].second["nick"], "Maria Clara");
  EXPECT_EQ(f.painel[0].second["user"], "maria clara");
  EXPECT_EQ(f.painel[0].second["simulado"], true);
  // A test follower must not be remembered, in memory or in the file, or a real follow by the same
  // name would later pass for a repeated one.
  EXPECT_TRUE(f.st->followers.empty());
  EXPECT_EQ(f.amb.ler("seguidores.txt"), "");
  EXPECT_EQ(f.execucoes.size(), 1u);
  EXPECT_EQ(f.celebracoes, std::vector<std::string>{"SEGUIR de Maria Clara"});
  for (const char* vazio : {"", "@"}) {
    teste::AoVivoFalso g;
    g.lm.no_laco([&] { g.av->simular_seguidor(std::string(vazio)); });
    const std::string nick = g.eventos.at(0)->who;
    // An empty name gets a made-up one: "Seguidor" is 8 letters and a number from 100 to 999 adds
    // 3, which makes 11.
    ASSERT_EQ(nick.size(), 11u);
    EXPECT_EQ(nick.substr(0, 8), "Seguidor");
    int n = std::stoi(nick.substr(8));
    EXPECT_GE(n, 100);
    EXPECT_LE(n, 999);
  }
}

TEST(RefazerEvento, PresenteDoPainelEFaltas) {
  teste::AoVivoFalso f;
  f.acao("Rosa", {{"linhas", {"say x"}}});
  f.av->ganchos().gift_pt_quiet = [](const std::string& g) { return g == "Rosa" ? std::string("Rosa PT") : ""; };
  // Record 7 is a full gift, 8 is a run's own record and not a gift, and 9 is a gift whose name
  // has no action.
  f.ao_vivo_lista = {JsonAV{{"id", 7}, {"tipo", "presente"}, {"nick", "Ana"}, {"user", "ana"}, {"raw", "Rosa"},
                            {"gift", "Rosa PT"}, {"x", 5}, {"moedas", 1}, {"acao_ok", true}},
                     JsonAV{{"id", 8}, {"tipo", "acao"}},
                     JsonAV{{"id", 9}, {"tipo", "presente"}, {"nick", "Bia"}, {"raw", "Sumiu"}}};
  f.lm.no_laco([&] {
    f.av->refazer_evento(99);
    f.av->refazer_evento(8);
    f.av->refazer_evento(9);
  });
  // A missing id (99) and a record of the wrong type (8) get the same message, hence two. Record 9
  // is found but has nothing to run, and none of the three opens an event.
  EXPECT_EQ(f.conta_log("Não achei esse presente na lista do painel (muito antigo?)."), 2);
  EXPECT_EQ(f.conta_log("Esse presente não tem ação no acoes_presentes.txt: não tem o que rodar de novo."), 1);
  EXPECT_TRUE(f.eventos.empty());
  f.lm.no_laco([&] { f.av->refazer_evento(7); });
  f.lm.avancar(1);
  ASSERT_EQ(f.execucoes.size(), 1u);
  // Count and coins come from the stored record, its x of 5 and its moedas of 1, so the replay
  // repeats the whole gift in a single run.
  EXPECT_EQ(f.execucoes[0].repeat, 5);
  EXPECT_EQ(f.execucoes[0].coins, 1);
  EXPECT_EQ(f.execucoes[0].gift, "Rosa PT");
  EXPECT_EQ(f.por_ev[1]["acao_ok"], true);
  EXPECT_TRUE(f.tem_log("[painel] rodando de novo a ação 'Rosa' de Ana"));
  EXPECT_EQ(f.eventos[0]->detail, "RODADO DE NOVO pelo botão do painel: 'Rosa' x5 (1 moedas cada)");
}

TEST(RodarAcaoExterna, SoComOLacoRegistrado) {
  teste::AoVivoFalso f;
  f.acao("Plat", {{"linhas", {"say x"}}});
  nucleo::registrar_laco(nullptr);
  bool sem_laco = true;
  // Called from another thread, as an outside caller would be, and joined before the result is
  // read. With no loop registered there is nowhere to send the action, so the answer is false.
  std::thread([&] { sem_laco = f.av->rodar_acao_externa(f.acoes["Plat"], "Ana", "ana", "seguir"); }).join();
  EXPECT_FALSE(sem_laco);
  nucleo::registrar_laco(&f.lm.laco);
  bool sem_acao = true, com = false;
  std::thread([&] {
    sem_acao = f.av->rodar_acao_externa(nullptr, "Ana", "ana", "seguir");
    // True means the action was accepted, not that it has finished: the run happens when the loop
    // is advanced below.
    com = f.av->rodar_acao_externa(f.acoes["Plat"], "Ana", "ana", "seguir", 2);
  }).join();
  f.lm.avancar(1);
  // The registered pointer refers to this fixture's loop, so it is cleared before the fixture is
  // destroyed and the pointer left dangling.
  nucleo::registrar_laco(nullptr);
  EXPECT_FALSE(sem_acao);
  EXPECT_TRUE(com);
  ASSERT_EQ(f.execucoes.size(), 1u);
  EXPECT_EQ(f.execucoes[0].coins, 0);
  EXPECT_EQ(f.execucoes[0].repeat, 2);
  // Of the three calls only the accepted one opens an event; the refused ones must leave nothing
  // behind.
  ASSERT_EQ(f.eventos.size(), 1u);
  EXPECT_EQ(f.eventos[0]->kind, "PLATAFORMA");
  EXPECT_EQ(f.eventos[0]->detail, "ação 'Plat'");
  EXPECT_EQ(f.eventos[0]->abertos, 0);
  ASSERT_EQ(f.painel.size(), 1u);
  EXPECT_EQ(f.painel[0].first, "acao");
}
