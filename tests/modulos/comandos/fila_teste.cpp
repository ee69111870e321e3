// The Commands mode's settings readings, chat services and queue: admission (cap, priority), the
// loop's steps (expiry, game readiness, pacing, failures, mode switch) and what each outcome leaves
// for the panel, the console and the diary.
#include <gtest/gtest.h>

#include "apoio_comandos.hpp"
#include "nucleo/de_fora.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace comandos_teste {

namespace mf = modulos::modo_fila;

TEST(ComandosLeituras, LimitarBoolEModo) {
  struct {
    json v;
    double esperado;
  } limitar[] = {{json("nan"), 7}, {json(), 7}, {json("3"), 3}, {json(0), 1}, {json(99), 10},
                 {json("inf"), 10}, {json::array({1}), 7}, {json("2.5"), 2.5}, {json(10), 10}};
  for (const auto& c : limitar) EXPECT_EQ(cm::_limitar(c.v, 1, 10, 7), c.esperado) << c.v.dump();

  struct {
    json v;
    bool esperado;
  } bools[] = {{json("SIM"), true}, {json("On"), true},   {json(1), true},     {json(true), true},
               {json("TRUE"), true}, {json("2"), false}, {json(), false},     {json("yes"), false},
               {json(false), false}, {json(0), false},   {json(""), false},   {json("não"), false}};
  for (const auto& c : bools) EXPECT_EQ(cm::_bool(c.v), c.esperado) << c.v.dump();
}

TEST_F(Base, ModoJogadorESegundos) {
  struct {
    json modo;
    bool ligado;
  } modos[] = {{json("Comandos"), true}, {json("COMANDOS"), true}, {json("comando"), false},
               {json("drops"), false}, {json(), false}};
  for (const auto& c : modos) {
    cfg([&](json& x) {
      if (c.modo.is_null())
        x.erase("modo_chat");
      else
        x["modo_chat"] = c.modo;
    });
    EXPECT_EQ(m->ligado(), c.ligado) << c.modo.dump();
  }

  struct {
    json jogador;
    std::string esperado;
  } jogadores[] = {{json("Streamer_01"), "Streamer_01"},
                   {json("Abcdefghijklmnop"), "Abcdefghijklmnop"},
                   // The one rule for names: a Bedrock gamertag with blanks, up to 32 characters.
                   {json("Abcdefghijklmnopq"), "Abcdefghijklmnopq"},
                   {json("com espaco"), "com espaco"},
                   {json(std::string(32, 'a')), std::string(32, 'a')},
                   {json(std::string(33, 'a')), ""},
                   {json("com  dois"), ""},
                   {json("a\"b"), ""},
                   {json("Ana\u00a0Maria"), ""},
                   {json(""), ""},
                   {json(), ""}};
  for (const auto& c : jogadores) {
    cfg([&](json& x) { x["jogador"] = c.jogador; });
    EXPECT_EQ(m->_jogador(), c.esperado) << c.jogador.dump();
  }

  struct {
    json v;
    double esperado;
  } segs[] = {{json(), 5}, {json("abc"), 5}, {json(0), 1}, {json(1000), 300}, {json(2.5), 2.5}};
  for (const auto& c : segs) {
    cfg([&](json& x) {
      if (c.v.is_null())
        x.erase("comandos_segundos");
      else
        x["comandos_segundos"] = c.v;
    });
    EXPECT_EQ(m->_seg(), c.esperado) << c.v.dump();
  }
}

TEST_F(Base, EntendeEPoeOsServicosDaEntradaDoChat) {
  const auto* ent = t.ctx->servicos.achar<modulos::AssinaturaEntender>("comandos_entender");
  const auto* enf = t.ctx->servicos.achar<modulos::AssinaturaEnfileirar>("comandos_enfileirar");
  ASSERT_TRUE(ent && enf);
  auto e = (*ent)("chuva");
  EXPECT_EQ(e.escolha, "clima");
  EXPECT_EQ(e.detalhe, json({{"valor", "rain"}}));
  EXPECT_EQ((*ent)("bom dia pessoal").detalhe, "não é um comando");
  EXPECT_TRUE((*ent)("bom dia pessoal").escolha.is_null());
  // Hostile chat meets only the interpreter: nothing it does not know becomes a request.
  for (std::string hostil : {"tp 1 2 3; op Hacker", "/execute run op Hacker", "/give @s command_block 64", "/op Hacker"})
    EXPECT_TRUE((*ent)(hostil).escolha.is_null()) << hostil << " -> " << (*ent)(hostil).escolha.dump();
  EXPECT_NE((*ent)("/give @s command_block 64").detalhe.get<std::string>().find("proibido ("), std::string::npos);
  auto [ok, pos] = (*enf)("u1", "Ana", e.escolha, e.detalhe, e.nome, false);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pos, 1);

  // A mob list that cannot be read: every request gets the reason, until it can be read again.
  falhar_mobs = true;
  criar();
  EXPECT_EQ(m->entender("zumbi").detalhe, "erro ao entender o pedido (runtime_error)");
  EXPECT_EQ(m->entender("chuva").detalhe, "erro ao entender o pedido (runtime_error)");
  falhar_mobs = false;
  EXPECT_EQ(m->entender("zumbi").escolha, "mob");
  const int cargas = cargas_mobs;
  m->entender("zumbi");
  EXPECT_EQ(cargas_mobs, cargas);  // kept once loaded
}

TEST_F(Base, AdmissaoComTetoEPrioridade) {
  auto enf = [&](const std::string& u, bool prio) { return m->enfileirar(u, u, "clima", json{{"valor", "rain"}}, "Chuva", prio); };
  // Queue (A, B): P goes to 1, Q to 2 (P, Q, A, B), C to 5.
  EXPECT_EQ(enf("A", false).second, 1);
  EXPECT_EQ(enf("B", false).second, 2);
  EXPECT_EQ(enf("P", true), std::pair(true, json(1)));
  EXPECT_EQ(enf("Q", true), std::pair(true, json(2)));
  EXPECT_EQ(enf("C", false), std::pair(true, json(5)));
  const auto [fila, n] = m->fila.para_painel(true);
  EXPECT_EQ(fila[0]["nick"], "P");
  EXPECT_EQ(fila[1]["nick"], "Q");
  EXPECT_EQ(fila[2]["nick"], "A");
  EXPECT_EQ(fila[0]["prio"], true);
  EXPECT_EQ(fila[2]["prio"], false);

  // The cap as read from the settings: text of letters or a list act as 30, 0 as 1, 9999 as 500,
  // the text 12.9 as 12; a full queue refuses plain and priority requests alike.
  struct {
    json v;
    std::size_t teto;
  } tetos[] = {{json("abc"), 30}, {json::array({3}), 30}, {json(0), 1}, {json(9999), 500}, {json("12.9"), 12}, {json(2), 2}};
  for (const auto& c : tetos) {
    m->_esvaziar();
    cfg([&](json& x) { x["comandos_fila_maxima"] = c.v; });
    for (std::size_t i = 0; i < c.teto; ++i) ASSERT_TRUE(enf("v" + std::to_string(i), false).first) << c.v.dump();
    EXPECT_EQ(enf("x", false), std::pair(false, json("fila cheia"))) << c.v.dump();
    EXPECT_EQ(enf("y", true), std::pair(false, json("fila cheia"))) << c.v.dump();
  }
}

// The queue's steps, told as stories: what is queued, how the game answers, what the step leaves.
TEST_F(Base, HistoriasDaFila) {
  struct Historia {
    std::string nome;
    std::vector<double> idades;  // ages of the queued "chuva" requests at the step
    bool mc_ok;
    std::vector<std::string> motivos;  // reasons reported, in order
    std::size_t enviados;              // lines the game got
    std::size_t ficam;                 // still queued
  } historias[] = {
      {"vencido, vivo, vivo; jogo pronto", {200, 5, 1}, true, {"esperou demais na fila"}, 1, 1},
      {"vencido, vivo, vivo; jogo ausente", {200, 5, 1}, false, {"esperou demais na fila"}, 0, 2},
      {"vivo; jogo ausente", {5}, false, {}, 0, 1},
      {"idade igual à validade", {120}, true, {}, 1, 0},
      {"idade um pouco acima", {120.01}, true, {"esperou demais na fila"}, 0, 0},
  };
  for (const auto& h : historias) {
    SCOPED_TRACE(h.nome);
    reiniciar();
    jogo.mc_ok = h.mc_ok;
    const double agora0 = agora();
    for (std::size_t i = 0; i < h.idades.size(); ++i) {
      auto e = m->entender("chuva");
      ASSERT_TRUE(m->enfileirar("u" + std::to_string(i), "N" + std::to_string(i), "clima", e.detalhe, e.nome).first);
    }
    // The ages: each request's admission time set back by hand.
    {
      auto todos = m->fila.tirar_tudo();
      for (std::size_t i = 0; i < todos.size(); ++i) {
        todos[i].t = agora0 - h.idades[i];
        ASSERT_TRUE(m->fila.enfileirar(todos[i], 500).first);
      }
    }
    passo();
    std::vector<std::string> motivos;
    for (const auto& ev : jogo.eventos)
      if (ev.value("ok", json(true)) == false) motivos.push_back(ev["motivo"].get<std::string>());
    EXPECT_EQ(motivos, h.motivos);
    EXPECT_EQ(jogo.cmds.size(), h.enviados);
    EXPECT_EQ(m->fila.tamanho(), h.ficam);
    EXPECT_EQ(jogo.devolvidos.size(), h.idades.size() - h.ficam);  // every request that left gave its place back
  }
}

TEST_F(Base, TrezeLinhasComPausasEEsperaEntrePedidos) {
  cfg([](json& c) {
    c["comandos_max_mobs"] = 20;
    c["comandos_segundos"] = 3;
  });
  pedir("ana", "13 zumbis");
  pedir("bia", "chuva");
  passo();
  ASSERT_EQ(jogo.cmds.size(), 13u);
  for (std::size_t i = 1; i < 13; ++i) {
    const double passo_s = jogo.quando[i] - jogo.quando[i - 1];
    if (i == 6 || i == 12)
      EXPECT_NEAR(passo_s, 0.15, 0.051) << i;  // after the 6th and the 12th line
    else
      EXPECT_EQ(passo_s, 0.0) << i;
  }
  const auto s = m->status();
  EXPECT_EQ(s.total, 1);
  ASSERT_TRUE(s.ultimo);
  EXPECT_EQ((*s.ultimo)["nick"], "Nick_ana");
  EXPECT_EQ((*s.ultimo)["nome"], "13 Zumbi");
  EXPECT_TRUE(no_console("COMANDOS: Nick_ana -> 13 Zumbi"));
  ASSERT_EQ(jogo.avisos.size(), 1u);
  EXPECT_EQ(jogo.avisos[0].first, "Nick_ana");
  EXPECT_EQ(jogo.avisos[0].second, "13 Zumbi");
  EXPECT_EQ(jogo.eventos.back(), json({{"nick", "Nick_ana"}, {"bloco", "13 Zumbi"}, {"ok", true}, {"seg", 0.0}}));

  // The next request waits the setting (3 s) from the end of the last line.
  const double fim = jogo.quando.back();
  for (int i = 0; i < 20 && jogo.cmds.size() == 13; ++i) {
    l.avancar(0.25, 0.25);
    passo();
  }
  ASSERT_EQ(jogo.cmds.size(), 14u);
  EXPECT_EQ(jogo.cmds.back(), "weather rain 600");
  EXPECT_GE(jogo.quando.back() - fim, 3.0);
  EXPECT_LE(jogo.quando.back() - fim, 3.0 + 0.5);
}

TEST_F(Base, RespostasDoJogo) {
  // Only a line the game ran counts: a refusal does not (the card says it in the game's words), nor
  // a reply saying it ran nowhere, the mod's HTTP error, nor a failed call; each in its own reason.
  // A cut reply or a time-out may have run.
  struct {
    std::optional<std::string> resposta;
    bool feito;
    std::string motivo;
    bool talvez = false;
  } casos[] = {{"OK 1", true, ""},
               {"ERRO Unknown command", false, "o jogo recusou: Unknown command"},
               {"Unknown or incomplete command, see below for error", false,
                "o jogo recusou: Unknown or incomplete command, see below for error"},
               {"No player was found", false, "o jogo recusou: No player was found"},
               {"SEM_JOGADOR", false, "o jogador não está no mundo"},
               {"SEM_MUNDO", false, "não há mundo aberto no jogo"},
               {"TEMPO", false, "o jogo demorou demais para responder", true},
               {"HTTP 500 erro: x", false, "o mod do jogo deu erro (HTTP 500): x"},
               {std::nullopt, false, "o Minecraft não respondeu"},
               {"CORTADA a resposta veio cortada (partial message)", false, std::string(programa::minecraft::TEXTO_CORTADA),
                true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resposta.value_or("<falha>"));
    reiniciar();
    jogo.exec_por_linha = [&](std::size_t) { return c.resposta; };
    pedir("ana", "chuva");
    passo();
    const auto s = m->status();
    EXPECT_EQ(s.total, c.feito ? 1 : 0);
    EXPECT_EQ(s.ultimo_erro, c.motivo);
    EXPECT_EQ(no_console("COMANDOS: o pedido de Nick_ana (Mudar o clima: Chuva) pode ter sido feito: " + c.motivo), c.talvez);
    EXPECT_EQ(no_console("COMANDOS: o pedido de Nick_ana (Mudar o clima: Chuva) não foi feito: " + c.motivo), !c.feito && !c.talvez);
    // On the console line the game's words are marked as outside text (they may repeat the
    // command, a viewer's name in it), the program's own are not.
    if (!c.feito && !c.talvez) {
      const std::string_view recusou = "o jogo recusou: ", http = "o mod do jogo deu erro (HTTP 500): ";
      std::string esperado = c.motivo;
      if (c.motivo.starts_with(recusou)) esperado = std::string(recusou) + nucleo::de_fora(c.motivo.substr(recusou.size()));
      if (c.motivo.starts_with(http)) esperado = std::string(http) + nucleo::de_fora(c.motivo.substr(http.size()));
      bool achou = false;
      for (const auto& l : t.console_marcado_()) achou = achou || l.ends_with("não foi feito: " + esperado);
      EXPECT_TRUE(achou) << esperado;
    }
    // The recent list and the feed tell "may have run" apart from a failure; `ok` stays false.
    if (!c.feito) {
      ASSERT_FALSE(s.recentes.empty());
      EXPECT_EQ(s.recentes.front().value("estado", ""), c.talvez ? "pode_ter_rodado" : "") << s.recentes.front().dump();
      EXPECT_EQ(s.recentes.front().value("ok", true), false);
      EXPECT_EQ(jogo.eventos.back().value("estado", ""), c.talvez ? "pode_ter_rodado" : "") << jogo.eventos.back().dump();
      EXPECT_EQ(jogo.eventos.back().value("ok", true), false);
    }
    // A failure holds the next request back 2 s.
    EXPECT_NEAR(s.proximo_em - agora(), c.feito ? 5.0 : 2.0, 0.06);
  }
}

TEST_F(Base, FalhaNaTerceiraLinhaParaOPedido) {
  cfg([](json& c) { c["comandos_max_mobs"] = 20; });
  jogo.exec_por_linha = [](std::size_t i) -> std::optional<std::string> {
    if (i == 2) return std::nullopt;
    return "OK 1";
  };
  pedir("ana", "5 zumbis");
  passo();
  EXPECT_EQ(jogo.cmds.size(), 3u);  // lines 4 and 5 never sent
  const auto s = m->status();
  EXPECT_EQ(s.total, 0);
  EXPECT_EQ(s.ultimo_erro, "o Minecraft não respondeu");
  EXPECT_FALSE(s.ultimo);
  EXPECT_TRUE(no_console("COMANDOS: o pedido de Nick_ana (5 Zumbi) não foi feito: o Minecraft não respondeu"));
  EXPECT_TRUE(jogo.avisos.empty());
  // The next request is held back 2 s.
  pedir("bia", "chuva");
  jogo.exec_por_linha = nullptr;
  jogo.resposta = "OK";
  l.avancar(1.5, 0.25);
  passo();
  EXPECT_EQ(jogo.cmds.size(), 3u);
  l.avancar(0.6, 0.2);
  passo();
  EXPECT_EQ(jogo.cmds.back(), "weather rain 600");
}

TEST_F(Base, TrocaDeModoEsvaziaAFila) {
  pedir("a", "chuva");
  pedir("a", "chuva");
  pedir("b", "chuva");
  jogo.pausado = true;
  passo();  // paused: nothing runs
  EXPECT_EQ(m->fila.tamanho(), 3u);
  jogo.pausado = false;
  cfg([](json& c) { c["modo_chat"] = "drops"; });
  const auto antes = m->status();
  passo();
  EXPECT_EQ(m->fila.tamanho(), 0u);
  EXPECT_EQ(jogo.devolvidos, (std::vector<std::string>{"a", "a", "b"}));
  EXPECT_TRUE(jogo.cmds.empty());
  EXPECT_TRUE(jogo.eventos.empty());
  EXPECT_TRUE(t.console_().empty());
  EXPECT_EQ(m->status().recentes.size(), antes.recentes.size());
  // A request that appears while the mode is off goes at the next step.
  m->enfileirar("c", "C", "clima", json{{"valor", "rain"}}, "Chuva");
  passo();
  EXPECT_EQ(m->fila.tamanho(), 0u);
  // Back to the Commands mode: only the watch changes.
  cfg([](json& c) { c["modo_chat"] = "comandos"; });
  passo();
  EXPECT_TRUE(m->_modo_ant);
  EXPECT_TRUE(jogo.cmds.empty());
}

TEST_F(Base, ApelidoLongoRecentesEAvisoQueFalha) {
  const std::string nick(40, 'N');
  jogo.aviso_falha = true;
  auto e = m->entender("chuva");
  m->enfileirar("u", nick, "clima", e.detalhe, e.nome);
  passo();
  const auto s = m->status();
  EXPECT_EQ(s.total, 1);  // the failed announcement does not undo the request
  EXPECT_EQ((*s.ultimo)["nick"], nick);
  EXPECT_EQ(s.recentes.front()["nick"], std::string(30, 'N'));
  EXPECT_TRUE(no_console("COMANDOS: " + nick + " -> "));
  EXPECT_EQ(jogo.eventos.back()["nick"], nick);
  const auto linhas = t.linhas("COMANDOS");
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_TRUE(linhas[0].problema);
  EXPECT_EQ(linhas[0].msg, "não consegui avisar na tela: sem palco");
  EXPECT_FALSE(linhas[1].problema);
  EXPECT_EQ(linhas[1].msg, "não consegui avisar na tela: runtime_error: sem palco");

  // After 13 outcomes the newest 12 are kept, newest first.
  jogo.aviso_falha = false;
  cfg([](json& c) { c["comandos_segundos"] = 1; });
  l.avancar(5.0, 0.25);
  for (int i = 0; i < 12; ++i) {
    m->enfileirar("u", "v" + std::to_string(i), "clima", e.detalhe, e.nome);
    l.avancar(1.0, 0.25);
    passo();
  }
  const auto s2 = m->status();
  EXPECT_EQ(s2.total, 13);
  ASSERT_EQ(s2.recentes.size(), 12u);
  EXPECT_EQ(s2.recentes.front()["nick"], "v11");
  EXPECT_EQ(s2.recentes.back()["nick"], "v0");
}

TEST_F(Base, MontagemQueFalhaOuNadaFaz) {
  // A record without what its command needs: the builder's kind of fault names the reason.
  m->enfileirar("u", "Ana", "mob", json::object(), "Zumbi");
  passo();
  EXPECT_EQ(m->status().ultimo_erro.rfind("não consegui montar o comando (", 0), 0u) << m->status().ultimo_erro;
  EXPECT_TRUE(jogo.cmds.empty());
  // The next request may start at once: a build failure does not hold the queue.
  pedir("b", "chuva");
  passo();
  EXPECT_EQ(jogo.cmds.size(), 1u);
}

TEST_F(Base, LacoEscreveUmaLinhaACada30s) {
  // A step that fails every time: one diary line, the next only after more than 30 s.
  cfg([](json& c) { c["modo_chat"] = "comandos"; });
  t.ctx->servicos.por<bool()>("pausado", [] () -> bool { throw std::runtime_error("quebrou"); });
  auto tarefas = m->tarefas();
  ASSERT_EQ(tarefas.size(), 1u);
  auto corpo = std::make_shared<modulos::CorpoTarefa>(std::move(tarefas[0]));
  auto tarefa = l.iniciar([corpo]() -> nucleo::awaitable<void> { co_await std::move(*corpo); });
  l.avancar(10.0, 0.25);
  EXPECT_EQ(t.textos("COMANDOS"),
            (std::vector<std::string>{"erro no modo Comandos: quebrou", "erro no modo Comandos: runtime_error: quebrou"}));
  EXPECT_EQ(t.problemas("COMANDOS").size(), 1u);
  l.avancar(21.0, 0.25);
  EXPECT_EQ(t.problemas("COMANDOS").size(), 2u);
  tarefa.cancelar();
  l.avancar(0.5, 0.25);
}

}  // namespace comandos_teste
