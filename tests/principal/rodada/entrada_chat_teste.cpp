// The chat intake of the block mode: rule order, follower filter, repetition, per-person wait,
// capacity, per-person limit, priority and the refusal records, with a hand-driven clock.
#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_state.hpp"

using AmbienteState = teste_state::Ambiente;
using teste_state::Json;
using teste_state::Linha;

namespace {

// Keeps the order in which the refusals reached the panel and skips the other record types, so an
// empty result means that the panel was told of no refusal.
std::vector<std::string> motivos(const AmbienteState& a) {
  std::vector<std::string> r;
  for (const auto& [tipo, c] : a.painel)
    if (tipo == "bloco") r.push_back(c["motivo"].get<std::string>());
  return r;
}

// Puts the destination before the text, so one comparison checks both the words and whether they
// went to the console log ("log") or only to the file ("arquivo").
std::vector<std::string> textos(const std::vector<Linha>& ls) {
  std::vector<std::string> r;
  for (const auto& l : ls) r.push_back(l.onde + ": " + l.texto);
  return r;
}

// For tests whose people send no follow information and would otherwise be stopped before the rule
// under test.
void sem_filtro(AmbienteState& a) {
  a.mudar([](Json& c) { c["exigir_seguir"] = false; });
}

}  // namespace

// Each case is refused by one rule, or passes, and the exact list of lines shows which checks ran
// before it. For example, "fila cheia" also expects the follow-information notice, so the follower
// filter comes before the capacity check.
TEST(EntradaChat, OrdemDasRegrasEMensagens) {
  struct Caso {
    const char* nome;
    std::function<void(AmbienteState&, principal::State&)> preparar;
    std::string texto;
    // No value means the event said nothing about following, which differs from false. The first
    // gives the AVISO notice and the second the OK notice, though both end in the same refusal.
    std::optional<bool> follower;
    std::vector<std::string> linhas;
    std::vector<std::string> recusas;
    std::size_t na_fila;
  };
  // Forty characters is the last accepted length. This text is no block name, so reaching "nao e
  // um bloco" proves it got past the length check, while one more letter is stopped as too long.
  const std::string longo40(40, 'p');
  const std::vector<Caso> casos = {
      {"pausado", [](AmbienteState&, principal::State& s) { s.paused = true; }, "pedra", true,
       {"arquivo: comentario de Ana: 'pedra' -> ignorado (programa PAUSADO)"}, {}, 0},
      {"pausado no modo de modulo",
       [](AmbienteState& a, principal::State& s) {
         // The expected line is the same as in the plain paused case: the pause answers first,
         // whatever the chat mode is.
         s.paused = true;
         a.mudar([](Json& c) { c["modo_chat"] = "Drops"; });
       },
       "pedra", true, {"arquivo: comentario de Ana: 'pedra' -> ignorado (programa PAUSADO)"}, {},
       0},
      {"41 caracteres", nullptr, longo40 + "p", true,
       {"arquivo: comentario de Ana: '" + longo40 + "p' -> ignorado (muito longo)"}, {}, 0},
      {"40 caracteres sao lidos", nullptr, longo40, std::nullopt,
       {"arquivo: comentario de Ana: '" + longo40 + "' -> nao e um bloco"}, {}, 0},
      {"so emoji", nullptr, "😀😀 !!", true, {}, {}, 0},
      {"nao e bloco", nullptr, "oi gente tudo bem", true,
       {"arquivo: comentario de Ana: 'oi gente tudo bem' -> nao e um bloco"}, {}, 0},
      {"bloco proibido",
       [](AmbienteState& a, principal::State&) { a.bloqueados.insert("barrier"); }, "barreira", true,
       {"log: Ana: 'barreira' -> bloco proibido (barrier), ignorado"}, {"bloco proibido"}, 0},
      {"sem informacao de seguir e fora da lista", nullptr, "pedra", std::nullopt,
       {"log: AVISO: o TikFinity não mandou a informação de 'segue ou não'. Por isso só passa "
        "quem está em seguidores.txt (quem seguir durante a live entra sozinho). Rode com "
        "--debug e me mande uma linha de comentário.",
        "log: Ana: 'pedra' -> não segue você, ignorado"},
       {"não segue você"}, 0},
      {"nao segue", nullptr, "pedra", false,
       {"log: OK: o TikFinity informa se a pessoa segue você. O filtro de seguidores está "
        "funcionando.",
        "log: Ana: 'pedra' -> não segue você, ignorado"},
       {"não segue você"}, 0},
      {"na lista passa mesmo com falso",
       [](AmbienteState&, principal::State& s) {
         // Marking the information as already seen keeps the one-time notice out of the expected
         // lines. The list then wins over the event's false.
         s.follow_info_seen = true;
         s.followers.insert("ana");
       },
       "pedra", false, {"log: FILA +1: Ana pediu pedra (posição 1)"}, {}, 1},
      {"sempre liberado",
       [](AmbienteState& a, principal::State&) {
         // The entry matches the user "ana" although it has an @ and capitals. No notice about
         // missing follow information is expected either.
         a.mudar([](Json& c) { c["sempre_liberados"] = {"@ANA"}; });
       },
       "pedra", std::nullopt, {"log: FILA +1: Ana pediu pedra (posição 1)"}, {}, 1},
      {"fila cheia",
       [](AmbienteState& a, principal::State& s) {
         a.mudar([](Json& c) { c["fila_maxima"] = 2; });
         // These two go straight into the queue for other people, so Ana has no pending request
         // and only the full queue can refuse her.
         s.queue.put_nowait({"x", "X", "dirt", false, 0});
         s.queue.put_nowait({"y", "Y", "dirt", false, 0});
       },
       "pedra", true,
       {"log: OK: o TikFinity informa se a pessoa segue você. O filtro de seguidores está "
        "funcionando.",
        "log: Ana: fila cheia, ignorado"},
       {"fila cheia"}, 2},
      {"ja tem pedido",
       [](AmbienteState&, principal::State& s) {
         s.follow_info_seen = true;
         // Only the counter is raised and the queue stays empty, so the refusal shows that the
         // per-person limit goes by this counter and not by a search of the queue.
         s.pending["ana"] = 1;
       },
       "pedra", true, {"arquivo: Ana: 'pedra' -> já tem pedido na fila, ignorado"},
       {"já tem pedido na fila"}, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteState a;
    auto s = a.state();
    // A case given nullptr holds an empty function, and calling that would throw.
    if (c.preparar) c.preparar(a, *s);
    s->on_chat("ana", "Ana", c.texto, false, c.follower);
    EXPECT_EQ(textos(a.linhas), c.linhas);
    EXPECT_EQ(motivos(a), c.recusas);
    EXPECT_EQ(s->queue.qsize(), c.na_fila);
  }
}

TEST(EntradaChat, SeguidorDoEventoEntraNaListaEPassa) {
  AmbienteState a;
  auto s = a.state();
  s->on_chat("ana", "Ana", "pedra", false, true);
  // One event that says the person follows is enough to put them in the saved list, not just to
  // let this comment through.
  EXPECT_EQ(a.ler("seguidores.txt"), "ana\n");
  ASSERT_EQ(s->queue.qsize(), 1u);
  const auto& p = s->queue.itens().front();
  EXPECT_EQ(p.user, "ana");
  EXPECT_EQ(p.nick, "Ana");
  EXPECT_EQ(p.bid, "stone");
  EXPECT_FALSE(p.used);
  // The queueing time and the start of the person's wait both come from the monotonic clock, so
  // setting the computer's clock does not change them.
  EXPECT_EQ(p.t_enq, a.mono);
  EXPECT_EQ(s->pending["ana"], 1);
  EXPECT_EQ(s->last_ok["ana"], a.mono);
  EXPECT_EQ(s->recentes, std::vector<std::string>{"stone"});
}

// Settings that change while a comment is being admitted (each read a new snapshot, as when the
// panel saves): the admission keeps reading the rules it started with, never freed ones (the
// sanitizer suite sees the difference).
TEST(EntradaChat, ConfiguracaoQueMudaNoMeioDaAdmissao) {
  AmbienteState a;
  // Each call returns a fresh copy that the caller alone owns. A reference into one dies with its
  // pointer, so the admission has to hold on to the pointer for as long as it reads the rules.
  principal::State s([&a] { return std::make_shared<const principal::Json>(*a.cfg); },
                     teste_state::dicionario(teste_state::nomes_padrao()),
                     principal::CaminhosRegistros::na_pasta(a.pasta.caminho()), a.ganchos());
  s.on_chat("ana", "Ana", "pedra", false, true);
  s.on_chat("bia", "Bia", "ouro", false, true);
  EXPECT_EQ(s.queue.qsize(), 2u);
  EXPECT_EQ(s.recentes, (std::vector<std::string>{"stone", "gold_block"}));
}

TEST(EntradaChat, NaoSeguidorOuveUmaVezEPainelACadaSeisSegundos) {
  AmbienteState a;
  auto s = a.state();
  s->on_chat("bia", "Bia", "pedra", false, false);
  // The first refusal is the one told on the console, so its lines are dropped; what follows must
  // go only to the file.
  a.linhas.clear();
  a.andar(2);
  s->on_chat("bia", "Bia", "pedra", false, false);
  a.andar(4);
  s->on_chat("bia", "Bia", "pedra", false, false);
  a.andar(1);
  // Another block gets its own panel record only 1 s after the last one, yet its line still goes
  // to the file: the console notice is once per person, the panel window once per person and
  // block.
  s->on_chat("bia", "Bia", "terra", false, false);
  EXPECT_EQ(textos(a.linhas),
            (std::vector<std::string>{"arquivo: Bia: 'pedra' -> não segue você, ignorado",
                                      "arquivo: Bia: 'pedra' -> não segue você, ignorado",
                                      "arquivo: Bia: 'terra' -> não segue você, ignorado"}));
  // 0 s, then 6 s later (same block), then another block (its own key).
  EXPECT_EQ(motivos(a).size(), 3u);
  ASSERT_EQ(a.painel.size(), 3u);
  // The record carries the word the person typed, "terra", and not the block's id.
  EXPECT_EQ(a.painel[2].second,
            (Json{{"nick", "Bia"}, {"bloco", "terra"}, {"ok", false}, {"ign", true},
                  {"motivo", "não segue você"}}));
}

TEST(EntradaChat, EsperaPorPessoaNasBordas) {
  AmbienteState a;
  sem_filtro(a);
  auto s = a.state();
  // Times are counted from a fixed start instead of being added up, so each call lands exactly on
  // the edge it tests.
  auto pedir = [&](double em) {
    a.mono = 1000.0 + em;
    a.parede = 1'700'000'000.0 + em;
    a.linhas.clear();
    // This frees the person's place but leaves the entry in the queue, which is why the accepted
    // requests below get positions 1, 2 and 3.
    s->pendente_menos("ana");  // the previous request has run
    s->on_chat("ana", "Ana", "pedra");
    return textos(a.linhas);
  };
  EXPECT_EQ(pedir(0), std::vector<std::string>{"log: FILA +1: Ana pediu pedra (posição 1)"});
  // The seconds shown are the whole part of what is left plus one: 19.5 s left gives 20, 17 s left
  // gives 18, and 0.01 s left gives 1, so the text never says 0.
  EXPECT_EQ(pedir(0.5), std::vector<std::string>{
                            "log: Ana: 'pedra' -> espere 20s para pedir de novo, ignorado"});
  EXPECT_EQ(pedir(3), std::vector<std::string>{
                          "arquivo: Ana: 'pedra' -> espere 18s para pedir de novo, ignorado"});
  // More than 8 s have passed since the console line, yet this still goes to the file: within one
  // wait the console is told once.
  EXPECT_EQ(pedir(19.99), std::vector<std::string>{
                              "arquivo: Ana: 'pedra' -> espere 1s para pedir de novo, ignorado"});
  // The wait ends at exactly 20 s, not just after it. The new request starts the next wait, so the
  // one at 40.5 s comes 20.5 s later and passes.
  EXPECT_EQ(pedir(20), std::vector<std::string>{"log: FILA +1: Ana pediu pedra (posição 2)"});
  EXPECT_EQ(pedir(40.5), std::vector<std::string>{"log: FILA +1: Ana pediu pedra (posição 3)"});
  // Panel records: at 0.5 s, not at 3 s (under 6 s), again at 19.99 s.
  EXPECT_EQ(motivos(a), (std::vector<std::string>{"espere 20s", "espere 1s"}));
}

// A missing key means 60 s, while text that is no number falls back to 20 s. Zero, empty text and
// false switch the wait off. Numbers in text count, and fractions are kept: with 2.5, a request
// after 2.4 s is refused and one after 2.5 s passes.
TEST(EntradaChat, EsperaConformeConfiguracao) {
  struct Caso {
    Json valor;  // null: key missing
    double depois;
    bool aceito;
  };
  const std::vector<Caso> casos = {
      {nullptr, 59.9, false}, {nullptr, 60, true}, {0, 0.1, true},   {"", 0.1, true},
      {false, 0.1, true},     {"5", 4.9, false},   {"5", 5, true},   {"abc", 19.9, false},
      {"abc", 20, true},      {2.5, 2.4, false},   {2.5, 2.5, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor.dump() + " " + std::to_string(c.depois));
    AmbienteState a;
    a.mudar([&](Json& cfg) {
      cfg["exigir_seguir"] = false;
      // The test environment sets a value of its own, so the key has to be removed first for a
      // null case to mean a missing key.
      cfg.erase("cooldown_por_pessoa_segundos");
      if (!c.valor.is_null()) cfg["cooldown_por_pessoa_segundos"] = c.valor;
    });
    auto s = a.state();
    s->on_chat("ana", "Ana", "pedra");
    // Without this the second request could be refused by the per-person limit, and the test would
    // say nothing about the wait.
    s->pendente_menos("ana");
    a.andar(c.depois);
    s->on_chat("ana", "Ana", "pedra");
    EXPECT_EQ(s->queue.qsize(), c.aceito ? 2u : 1u);
  }
}

TEST(EntradaChat, RepeticaoPorBlocoEPorGrupo) {
  AmbienteState a;
  a.mudar([](Json& c) {
    c["exigir_seguir"] = false;
    // With the wait off and a high per-person limit, only the repetition rule can refuse here.
    c["cooldown_por_pessoa_segundos"] = 0;
    c["pedidos_na_fila_por_pessoa"] = 1000;
  });
  auto s = a.state();
  auto pedir = [&](const char* texto) {
    a.linhas.clear();
    s->on_chat("ana", "Ana", texto);
    return textos(a.linhas);
  };
  pedir("areia");
  // Sand and gravel share one group, so asking for sand blocks gravel as well. Nothing else has
  // been asked for since, so all 5 different blocks are still to come.
  EXPECT_EQ(pedir("cascalho"),
            std::vector<std::string>{
                "log: Ana: 'cascalho' -> cascalho não pode agora: areia foi pedido há pouco "
                "(dividem a espera), só pode de novo depois de mais 5 bloco(s) diferente(s)"});
  pedir("pedra");
  pedir("terra");
  // Stone and dirt came after the sand, so 5 - 2 = 3 are left. The refused gravel request did not
  // count as one of them.
  EXPECT_EQ(s->repeticao_faltam("gravel"), 3);
  a.andar(3);
  // Within 8 s the same block's refusal goes to the diary only.
  EXPECT_EQ(pedir("cascalho"),
            std::vector<std::string>{
                "arquivo: Ana: 'cascalho' -> cascalho não pode agora: areia foi pedido há pouco "
                "(dividem a espera), só pode de novo depois de mais 3 bloco(s) diferente(s)"});
  // This is dirt's first refusal, so it goes to the console even though gravel's was silenced just
  // before: the 8 s window is kept per block. Dirt is also the newest request, so the full 5
  // remain.
  EXPECT_EQ(pedir("terra"), std::vector<std::string>{
                                "log: Ana: 'terra' -> terra foi pedido há pouco, só pode de novo "
                                "depois de mais 5 bloco(s) diferente(s)"});
  // The panel record of the second gravel refusal fell within 6 s of the first.
  EXPECT_EQ(motivos(a), (std::vector<std::string>{"repetido: faltam 5", "repetido: faltam 5"}));
  // Free blocks: by list and by pattern; stone twice in a row passes.
  EXPECT_EQ(pedir("pedra"), std::vector<std::string>{"log: FILA +1: Ana pediu pedra (posição 4)"});
  EXPECT_TRUE(s->livre_repeticao("oak_planks"));
  EXPECT_TRUE(s->livre_repeticao("spruce_log"));
  EXPECT_FALSE(s->livre_repeticao("dirt"));
  // Nobody asked for red_sand; the answer is the member of its group that was asked for. A block
  // without such a group answers with itself.
  EXPECT_EQ(s->ultimo_do_grupo("red_sand"), "sand");
  EXPECT_EQ(s->ultimo_do_grupo("dirt"), "dirt");
}

// The 8 s console warning and the 6 s panel record follow time as it passes: setting the computer's
// clock, back or forward, neither repeats them at once nor hides them for an hour.
TEST(EntradaChat, JanelasDeAvisoAtravessamUmAcertoDoRelogio) {
  for (const double passo : {-3600.0, 3600.0}) {
    SCOPED_TRACE(passo);
    AmbienteState a;
    a.mudar([](Json& c) {
      c["exigir_seguir"] = false;
      c["cooldown_por_pessoa_segundos"] = 0;
      c["pedidos_na_fila_por_pessoa"] = 1000;
    });
    auto s = a.state();
    auto pedir = [&](const char* texto) {
      a.linhas.clear();
      s->on_chat("ana", "Ana", texto);
      // Anything other than exactly one line becomes "?", so an extra or missing message fails the
      // comparisons below too.
      return a.linhas.size() == 1 ? a.linhas[0].onde : std::string("?");
    };
    pedir("areia");
    EXPECT_EQ(pedir("cascalho"), "log");
    EXPECT_EQ(motivos(a).size(), 1u);
    // Only the wall clock jumps here. A window measured on it would be about an hour off, either
    // staying shut or opening at once.
    a.parede += passo;
    a.andar(2);
    EXPECT_EQ(pedir("cascalho"), "arquivo");
    EXPECT_EQ(motivos(a).size(), 1u);
    // Now 2 + 7 = 9 s have passed since the first refusal, beyond both the 8 s and the 6 s
    // windows, so the console and the panel are each told again.
    a.andar(7);
    EXPECT_EQ(pedir("cascalho"), "log");
    EXPECT_EQ(motivos(a).size(), 2u);
  }
}

// A missing key means 10 blocks, but text that is no number means 5. Zero, empty text, false and
// negative numbers switch the rule off.
TEST(EntradaChat, BlocosRepetidosAposConformeConfiguracao) {
  struct Caso {
    Json valor;
    long long falta;
  };
  const std::vector<Caso> casos = {{nullptr, 10}, {0, 0}, {"", 0}, {false, 0}, {3, 3},
                                   {"2", 2},      {-1, 0}, {"x", 5}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor.dump());
    AmbienteState a;
    a.mudar([&](Json& cfg) {
      cfg.erase("blocos_repetidos_apos");
      if (!c.valor.is_null()) cfg["blocos_repetidos_apos"] = c.valor;
    });
    auto s = a.state();
    // With the block as the newest and only entry, no other has followed it, so the number still
    // missing equals the setting in force.
    s->recentes = {"dirt"};
    EXPECT_EQ(s->repeticao_faltam("dirt"), c.falta);
  }
}

TEST(EntradaChat, HistoricoCortadoEEsquecerTiraOMaisNovo) {
  AmbienteState a;
  a.mudar([](Json& c) {
    c["exigir_seguir"] = false;
    c["fila_maxima"] = 1000;
    // Without this, terra and pedra taking turns would be refused as repeats. The history is still
    // filled while the rule is off.
    c["blocos_repetidos_apos"] = 0;
  });
  auto s = a.state();
  // A different person each time keeps the per-person wait and limit out of the way. Even numbers
  // ask for terra, so the kept entries, 50 to 100, begin and end with dirt.
  for (int i = 0; i < 101; ++i) s->on_chat("u" + std::to_string(i), "U", i % 2 ? "pedra" : "terra");
  EXPECT_EQ(s->recentes.size(), 51u);
  // The newest 51 of terra, pedra, terra ... (101 entries, starting and ending with terra).
  EXPECT_EQ(s->recentes.front(), "dirt");
  EXPECT_EQ(s->recentes[1], "stone");
  EXPECT_EQ(s->recentes.back(), "dirt");
  s->recentes = {"dirt", "sand", "dirt", "stone"};
  // The history runs from oldest to newest, so the dirt after the sand goes and the first one
  // stays.
  s->esquecer_bloco("dirt");
  EXPECT_EQ(s->recentes, (std::vector<std::string>{"dirt", "sand", "stone"}));
  // Forgetting a block that is not in the history changes nothing.
  s->esquecer_bloco("gravel");
  EXPECT_EQ(s->recentes.size(), 3u);
}

TEST(EntradaChat, SeguidorPassaNaFrente) {
  AmbienteState a;
  a.mudar([](Json& c) {
    c["exigir_seguir"] = false;
    c["blocos_repetidos_apos"] = 0;
  });
  auto s = a.state();
  s->on_chat("fa", "Fa", "terra", false, true);
  s->on_chat("n1", "N1", "terra", false, false);
  s->on_chat("n2", "N2", "terra", false, std::nullopt);
  a.linhas.clear();
  // A follower goes ahead of those who do not follow but behind followers already waiting, so Fb
  // lands after Fa, in position 2.
  s->on_chat("fb", "Fb", "terra", false, true);
  // Being in the list is enough for priority, even when the event itself says the person does not
  // follow.
  s->followers.insert("fc");
  s->on_chat("fc", "Fc", "terra", false, false);
  EXPECT_EQ(textos(a.linhas),
            (std::vector<std::string>{
                "log: FILA +1: Fb pediu terra (posição 2, seguidor passou na frente)",
                "log: FILA +1: Fc pediu terra (posição 3, seguidor passou na frente)"}));
  std::vector<std::string> ordem;
  for (const auto& p : s->queue.itens()) ordem.push_back(p.user);
  EXPECT_EQ(ordem, (std::vector<std::string>{"fa", "fb", "fc", "n1", "n2"}));
  // With the priority switched off a follower waits in line.
  a.mudar([](Json& c) { c["prioridade_seguidor"] = false; });
  a.linhas.clear();
  // Five requests are waiting, so without priority the follower gets position 6, behind n1 and n2.
  s->on_chat("fd", "Fd", "terra", false, true);
  EXPECT_EQ(textos(a.linhas),
            std::vector<std::string>{"log: FILA +1: Fd pediu terra (posição 6)"});
}

TEST(EntradaChat, PedidoDeTesteDoConsole) {
  AmbienteState a;
  a.mudar([](Json& c) { c["fila_maxima"] = 2; });
  auto s = a.state();
  // The fourth argument marks a test request. It gets in without any follow information, although
  // the follower filter has not been switched off here.
  s->on_chat("console", "Console", "terra", true);
  EXPECT_EQ(s->queue.qsize(), 1u);
  // A test request starts no wait for its sender, but it does enter the block history like a real
  // one.
  EXPECT_FALSE(s->last_ok.count("console"));
  EXPECT_EQ(s->recentes, std::vector<std::string>{"dirt"});
  a.linhas.clear();
  s->on_chat("console", "Console", "terra", true);  // per-person limit still holds
  EXPECT_EQ(textos(a.linhas),
            std::vector<std::string>{
                "arquivo: Console: 'terra' -> já tem pedido na fila, ignorado"});
  s->pendente_menos("console");
  s->on_chat("console", "Console", "terra", true);  // repetition and wait skipped
  EXPECT_EQ(s->queue.qsize(), 2u);
  a.linhas.clear();
  // The person's place is freed once more, so the refusal can only come from the two entries that
  // fill the queue.
  s->pendente_menos("console");
  s->on_chat("console", "Console", "terra", true);  // capacity still holds
  EXPECT_EQ(textos(a.linhas),
            std::vector<std::string>{"log: Console: fila cheia, ignorado"});
}

TEST(EntradaChat, ConfiguracaoRuimAvisaUmaVezENaoDerrubaOsComentarios) {
  AmbienteState a;
  a.mudar([](Json& c) {
    c["exigir_seguir"] = false;
    // The first pattern is not a valid regular expression and is dropped on its own; the second
    // one must go on working.
    c["padroes_sem_limite"] = {"([", "_planks$"};
    c["fila_maxima"] = "muitos";
    // The first group is plain text instead of a list and is skipped, without costing the valid
    // group after it.
    c["grupos_repeticao"] = {"sand", Json::array({"dirt", "grass_block"})};
  });
  auto s = a.state();
  s->on_chat("ana", "Ana", "terra");
  s->on_chat("bia", "Bia", "madeira");
  // The second madeira in a row passes only because _planks$ frees oak_planks from the repetition
  // rule.
  s->on_chat("caio", "Caio", "madeira");
  const auto avisos = a.de("log");
  ASSERT_GE(avisos.size(), 2u);
  EXPECT_EQ(avisos[0].rfind("Aviso: padrão inválido em padroes_sem_limite ignorado: '(['", 0), 0u);
  EXPECT_NE(avisos[1].find("'fila_maxima'"), std::string::npos);
  EXPECT_EQ(s->queue.qsize(), 3u);  // the valid pattern still frees oak_planks
  EXPECT_EQ(s->grupo_repeticao("grass_block"),
            (std::unordered_set<std::string>{"dirt", "grass_block"}));
  // Another change that keeps the same problems warns no more; a new problem warns once.
  a.mudar([](Json& c) { c["tamanho_maximo_comentario"] = 50; });
  s->on_chat("dani", "Dani", "pedra");
  // A list cannot be read as a number, which makes one new problem. Edu's comment brings up the
  // warning and Fabi's, under the same settings, must not repeat it.
  a.mudar([](Json& c) { c["pedidos_na_fila_por_pessoa"] = Json::array(); });
  s->on_chat("edu", "Edu", "pedra");
  s->on_chat("fabi", "Fabi", "pedra");
  std::size_t avisos_depois = 0;
  for (const auto& l : a.de("log")) avisos_depois += l.rfind("Aviso", 0) == 0;
  // One warning each for the pattern, fila_maxima and pedidos_na_fila_por_pessoa; the change to
  // the comment length added none.
  EXPECT_EQ(avisos_depois, 3u);
  // All six people got in: a setting that cannot be used is replaced for that rule and does not
  // cost anyone their request.
  EXPECT_EQ(s->queue.qsize(), 6u);
}
