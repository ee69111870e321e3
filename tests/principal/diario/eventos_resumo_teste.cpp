// Numbered events, game-command lines, the counters summary and the closing lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "nucleo/numeros.hpp"

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_cmd.hpp"
#include "principal/mc/pedidos.hpp"

using namespace principal;
using teste::T_BASE;

// Adds nothing to the shared fixture. The tests below expect event numbers from #1 and EST
// counters from zero, so they depend on AmbienteDiario giving each one a fresh start for those
// globals.
class Eventos : public teste::AmbienteDiario {};

// Follows the count of open parts: ev_new starts event #1 with one part, the caller's, ev_open
// makes it two, and the closing line waits until ev_done has been called twice.
TEST_F(Eventos, AberturaPartesEFechamento) {
  auto a = ev_new("PRESENTE", "fulano", "Rosa x5");
  // Opening an event does not make it the current one; only an EventoCorrente in scope does that.
  EXPECT_EQ(evento_atual(), nullptr);
  ev_open(a);  // an action that outlives the caller
  {
    EventoCorrente c(a);
    diario("INFO", "dentro");
    // With no third argument the detail is empty, so the expected opening line ends in two spaces
    // after the name.
    auto b = ev_new("SEGUIR", "ciclano");
    EXPECT_EQ(evento_atual(), a);
    mono += 0.5;
    // The line for b carries #2 although a is still the current event: ev_done writes under the
    // number of the event it is given. Its 0.50s is the step of mono since b was opened.
    ev_done(b);
  }
  mono += 1.0;
  ev_done(a);  // the caller's part: the action still runs
  a->cmds = 5;
  a->lentos = 1;
  mono += 1.956;
  // This takes the last part away and writes the result. The time runs from ev_new and not from
  // the caller's close: 0.5 + 1.0 + 1.956 = 3.456, shown as 3.46s. The second argument goes at the
  // end of the line.
  ev_done(a, "(extra)");
  EXPECT_EQ(corpo(),
            "22:13:20.000    #1 PRESENTE    fulano  Rosa x5\n"
            "22:13:20.000    #1 INFO        dentro\n"
            "22:13:20.000    #2 SEGUIR      ciclano  \n"
            "22:13:20.000    #2 RESULTADO   OK: 0 comandos, 0 falha(s), 0 lento(s), 0.50s\n"
            "22:13:20.000    #1 RESULTADO   OK: 5 comandos, 0 falha(s), 1 lento(s), 3.46s (extra)\n");
  EXPECT_EQ(EST.ler("ev_PRESENTE"), 1);
  EXPECT_EQ(EST.ler("ev_SEGUIR"), 1);
  // The list is in order of closing, so #2 comes before #1.
  EXPECT_EQ(ULTIMOS.copia(), (std::vector<std::string>{"#2 SEGUIR ciclano OK", "#1 PRESENTE fulano OK"}));
  // A close that finds the count at zero writes the closing line again.
  ev_done(a);
  EXPECT_EQ(ULTIMOS.tamanho(), 3u);
  // Both calls accept a null event and do nothing, so code that runs outside any event need not
  // check first.
  ev_open(nullptr);
  ev_done(nullptr);
  EXPECT_EQ(ULTIMOS.tamanho(), 3u);
}

TEST_F(Eventos, FalhasDoEventoMarcamSemContar) {
  auto ev = ev_new("PEDIDO", "beltrano", "stone");
  {
    EventoCorrente c(ev);
    diario("CMD", std::string(100, 'y'), true);
    // The fourth argument marks a failure as the third does: with the line before it, the event
    // reaches 2 falha(s).
    diario("CMD", "segunda", false, true);
    ev->cmds = 7;
    // A count above zero adds the closing clause about fills without change; the results of events
    // that leave it at zero have no such clause.
    ev->semmud = 3;
  }
  mono += 12.05;
  ev_done(ev);
  auto c = corpo();
  EXPECT_NE(c.find("22:13:20.000 !! #1 RESULTADO   COM FALHAS: 7 comandos, 2 falha(s), 0 lento(s), "
                   "12.05s, 3 fill(s) sem mudança\n"),
            std::string::npos)
      << c;
  EXPECT_EQ(EST.ler("falhas"), 2);  // the closing line is not a failure of its own
  auto f = FALHAS.primeiras(5);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].ev, 1);
  EXPECT_EQ(f[0].quem, "PEDIDO beltrano");
  // The event keeps the tag and the first 80 characters of the text, so the 100 letters written
  // above come back as 80.
  EXPECT_EQ(ev->falhas()[0], "CMD: " + std::string(80, 'y'));
  EXPECT_EQ(ULTIMOS.copia().back(), "#1 PEDIDO beltrano COM FALHAS");
  // Nine more events close as #2 to #10, which makes ten with #1. The front is then #3, so the
  // list holds the latest eight and drops the oldest.
  for (int i = 0; i < 9; ++i) ev_done(ev_new("X", std::to_string(i)));
  EXPECT_EQ(ULTIMOS.copia().front(), "#3 X 1 OK");
}

// The summary's count of failures is the game commands that failed; a file the event could not
// save or a failure of the program is another problem, said apart.
TEST_F(Eventos, ResumoContaAFalhaDeArquivoApartDosComandos) {
  struct Caso {
    std::vector<std::string> tags;
    std::string esperado;
  };
  // A tag of CMD or CMD-TOPO adds to falha(s), while SEGUIDORES adds to outro(s) problema(s). That
  // clause appears only when its count is above zero, but either kind turns OK into COM FALHAS.
  const std::vector<Caso> casos = {
      {{"SEGUIDORES"}, "COM FALHAS: 135 comandos, 0 falha(s), 1 outro(s) problema(s), 0 lento(s)"},
      {{"CMD", "SEGUIDORES"}, "COM FALHAS: 135 comandos, 1 falha(s), 1 outro(s) problema(s), 0 lento(s)"},
      {{"CMD", "CMD-TOPO"}, "COM FALHAS: 135 comandos, 2 falha(s), 0 lento(s)"},
      {{}, "OK: 135 comandos, 0 falha(s), 0 lento(s)"},
  };
  for (const auto& caso : casos) {
    auto ev = ev_new("PEDIDO", "ana", "x");
    {
      EventoCorrente c(ev);
      for (const auto& t : caso.tags) diario(t, "não deu", true);
      ev->cmds = 135;
    }
    ev_done(ev);
    EXPECT_NE(corpo().find("RESULTADO   " + caso.esperado + ", "), std::string::npos) << caso.esperado << "\n" << corpo();
  }
}

// One call of _diario_cmd and the line it should add. com_evento says whether an event is current
// during the call, which decides whether an ordinary command gets a line at all.
struct CasoCmd {
  bool com_evento;
  std::string cmd;
  double dt;
  std::string out;
  std::optional<std::string> err;
  bool falhou, semmud;
  std::string linha;  // empty: no diary line
};

TEST_F(Eventos, LinhasDeComando) {
  // The text this hook returns is what the diary shortens to "[prot] ". It is matched only at the
  // start of a command: the last case has it in the middle and keeps it whole.
  GANCHOS.guard_prefix = [](const nlohmann::ordered_json&) { return std::string("execute if x run "); };
  nlohmann::ordered_json cfg = nlohmann::ordered_json::object();
  const std::string fill = "fill 0 64 0 15 64 15 minecraft:stone";
  // Inside an event the quick commands get a line with the time since the event opened. Outside
  // one, only slow or failed commands do, marked with !!. With the default threshold 1.0 s is not
  // slow and 1.5 s is.
  const std::vector<CasoCmd> casos = {
      {true, "execute if x run " + fill, 0.04, "OK", {}, false, false,
       "22:13:20.000    #1 CMD         ok     0.04s t+312ms | [prot] " + fill + " -> OK\n"},
      {true, "setblock 0 64 0 minecraft:stone", 0.05, "Could not set the block", {}, false, true,
       "22:13:20.000    #1 CMD         sem-mudança 0.05s t+312ms | setblock 0 64 0 minecraft:stone -> "
       "Could not set the block\n"},
      {false, "execute if x run " + fill, 1.52, "OK", {}, false, false,
       "22:13:20.000 !! CMD         LENTO  1.52s  | [prot] " + fill + " -> OK\n"},
      {false, "say oi", 0.31, "", std::string("TEMPO"), true, false,
       "22:13:20.000 !! CMD         FALHOU 0.31s  | say oi -> TEMPO\n"},
      {false, "say ok", 0.01, "", {}, false, true, ""},
      {false, "say igual", 1.0, "", {}, false, false, ""},
      {false, "say x execute if x run y", 1.5, "", {}, false, false,
       "22:13:20.000 !! CMD         LENTO  1.50s  | say x execute if x run y -> (sem resposta)\n"},
  };
  auto ev = ev_new("PRESENTE", "a");
  mono += 0.312;
  std::string esperado = corpo();
  for (const auto& c : casos) {
    // The optional ends with each pass of the loop, so an event made current for one case is no
    // longer current in the next.
    std::optional<EventoCorrente> corrente;
    if (c.com_evento) corrente.emplace(ev);
    _diario_cmd(cfg, c.cmd, c.dt, c.out, c.err, c.falhou, c.semmud);
    // The expected text grows with each case and is compared whole, so a line too many is caught
    // as well as a missing one.
    esperado += c.linha;
    EXPECT_EQ(corpo(), esperado) << c.cmd;
  }
  EXPECT_EQ(EST.ler("cmd_total"), 7);
  EXPECT_EQ(EST.ler("cmd_falho"), 1);
  EXPECT_EQ(EST.ler("cmd_lento"), 2);
  EXPECT_EQ(EST.ler("cmd_semmud"), 2);
  EXPECT_EQ(EST.ler("falhas"), 1);  // the failed command only; slow ones are marked, not counted
  EXPECT_EQ(ev->cmds, 2);
  EXPECT_EQ(ev->semmud, 1);
  auto ring = ULT_CMDS.copia();
  ASSERT_EQ(ring.size(), 7u);
  // The error text takes the place of the answer when there is one; an empty answer with no error
  // is stored as "(sem resposta)".
  EXPECT_EQ(ring[3].resposta, "TEMPO");
  EXPECT_EQ(ring[4].resposta, "(sem resposta)");
  EXPECT_TRUE(ring[3].falhou);
  auto lentos = LENTOS_TOP.copia();
  ASSERT_EQ(lentos.size(), 2u);
  EXPECT_DOUBLE_EQ(lentos[0].segundos, 1.52);
  // The list of slow commands keeps the command as it was sent, with its prefix, unlike the diary
  // line.
  EXPECT_EQ(lentos[0].comando, "execute if x run " + fill);

  // A failing prefix shows the command as sent; a threshold of 0 makes every command slow.
  GANCHOS.guard_prefix = [](const nlohmann::ordered_json&) -> std::string { throw std::runtime_error("x"); };
  // The threshold is given as text here and still has to be read as a number.
  cfg["lento_comando_segundos"] = "0";
  _diario_cmd(cfg, "execute if x run say", 0.001, "OK", {}, false, false);
  EXPECT_NE(corpo().find("LENTO  0.00s  | execute if x run say -> OK\n"), std::string::npos);
}

TEST_F(Eventos, SegundosEDecorridoDoComandoComoOFormatoFixo) {
  // The line writes the command's seconds as "%.2f" and the event's elapsed milliseconds as "%.0f",
  // as nucleo::fixo does, also at the edges of rounding (ties go to even).
  nlohmann::ordered_json cfg = nlohmann::ordered_json::object();
  // High enough that even 999.999 s is written as "ok", so every pair of values gives a line of
  // the same shape.
  cfg["lento_comando_segundos"] = 1000.0;
  const double segundos[] = {0.0, -0.0, 0.004, std::nextafter(0.005, 0.0), 0.005, std::nextafter(0.005, 1.0),
                             0.0051, 0.015, 0.125, 0.995, 1.005, 2.675, 999.999};
  const double decorridos_ms[] = {0.0, 0.4999, 0.5, 1.5, 2.5, 3.5, 312.0, 1234.5678, 9.0e14};
  auto ev = ev_new("PEDIDO", "a");
  EventoCorrente corrente(ev);
  const double t0 = mono;
  for (double dt : segundos) {
    for (double ms : decorridos_ms) {
      mono = t0 + ms / 1000.0;
      // The diary only grows, so what follows the old length is the line this call wrote.
      const std::string antes = corpo();
      _diario_cmd(cfg, "say x", dt, "OK", {}, false, false);
      const std::string linha = corpo().substr(antes.size());
      const std::string esperado = " CMD         ok     " + nucleo::fixo(dt, 2) + "s t+" +
                                   nucleo::fixo((mono - ev->t0) * 1000.0, 0) + "ms | say x -> OK\n";
      // Without this check a shorter line would make the unsigned subtraction below wrap, and
      // substr would throw.
      ASSERT_GE(linha.size(), esperado.size());
      EXPECT_EQ(linha.substr(linha.size() - esperado.size()), esperado) << dt << " " << ms;
    }
  }
}

TEST_F(Eventos, ListaDosMaisLentos) {
  nlohmann::ordered_json cfg = nlohmann::ordered_json::object();
  for (int i = 0; i < 10; ++i) _diario_cmd(cfg, "c" + std::to_string(i), 2.0 + i, "OK", {}, false, false);
  // At 1.5 s it is slow, but the list is full with ten commands of 2 to 11 s, so it finds no
  // place.
  _diario_cmd(cfg, "rapido", 1.5, "OK", {}, false, false);
  auto l = LENTOS_TOP.copia();
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l.front().comando, "c9");
  EXPECT_EQ(l.back().comando, "c0");
  agora = T_BASE + 200;
  // This ties with c9, which took 2 + 9 = 11 s, and pushes out c0, the shortest at 2 s.
  _diario_cmd(cfg, "c9-mais-tarde", 11.0, "OK", {}, false, false);
  l = LENTOS_TOP.copia();
  EXPECT_EQ(l.front().comando, "c9-mais-tarde");  // same seconds, later time of day first
  EXPECT_EQ(l.back().comando, "c1");
  std::string longo(300, 'z');
  _diario_cmd(cfg, longo, 50.0, "OK", {}, false, false);
  // Each place cuts the same 300 letters at its own length: 120 in the slow list, 260 in the
  // recent commands, 130 in the diary line.
  EXPECT_EQ(LENTOS_TOP.copia().front().comando.size(), 120u);
  EXPECT_EQ(ULT_CMDS.copia().back().comando.size(), 260u);
  EXPECT_NE(corpo().find(" | " + std::string(130, 'z') + " -> OK\n"), std::string::npos);
}

// The timeline's "last answered commands" are those of the 30 s that passed, whatever the
// computer's clock was set to since: a step back keeps out the older ones, a step forward keeps in
// the recent one.
TEST_F(Eventos, UltimosComandosDaLinhaDoTempoAtravessamUmAcertoDoRelogio) {
  nlohmann::ordered_json cfg = nlohmann::ordered_json::object();
  _diario_cmd(cfg, "say velho", 0.01, "OK", {}, false, false);
  agora += 31;
  mono += 31;
  _diario_cmd(cfg, "say novo", 0.01, "OK", {}, false, false);
  const double quando = agora;
  mono += 1;
  for (const double passo : {-600.0, 3600.0}) {
    SCOPED_TRACE(passo);
    // Only the wall clock jumps. By mono, "say novo" is 1 s old and "say velho" 32 s in both
    // passes, so the 30 s limit keeps just the first.
    agora = quando + 1 + passo;
    const auto linhas = linha_do_tempo();
    const auto i = std::find(linhas.begin(), linhas.end(), "últimos comandos que o Minecraft respondeu (até 30s antes):");
    ASSERT_NE(i, linhas.end());
    ASSERT_EQ(linhas.end() - i, 2);
    // The time printed is the wall clock when the command was answered, not moved by the later
    // step.
    EXPECT_EQ(*std::next(i), "   " + _hh(quando) + " 0.01s say novo -> OK");
  }
}

class Resumo : public teste::AmbienteDiario {};

TEST_F(Resumo, ParcialEFinalComListaDeFalhas) {
  // 95.6 minutes open, with the computer's clock set back an hour meanwhile: the minutes that passed.
  agora = T_BASE + 95.6 * 60 - 3600;
  // The minutes come from mono: 95.6 is shown as 96, where the wall clock would give about 36.
  mono = LIVE_T0 + 95.6 * 60;
  for (int i = 0; i < 12; ++i) EST.mais_um("ev_SEGUIR");
  EST.mais_um("chat_cheia");
  PED_T.anotar(1.5);
  PED_T.anotar(2.0);
  auto parcial = diario_resumo(false, false);
  EXPECT_EQ(parcial,
            (std::vector<std::string>{
                "resumo parcial | live há 96 min | eventos: seguir=12 presente=0 pedidos=0",
                "comentários: entraram na fila=0 | ignorados: não é bloco=0, não segue=0, espera=0, "
                "repetido=0, já tem pedido=0, fila cheia=1, proibido=0, outros=0 | expirados=0",
                "comandos: total=0 falhos=0 lentos=0 sem-mudança=0 | pedidos de bloco concluídos=2 "
                "(média 1.75s, maior 2.00s) | linhas marcadas com !!: 0",
                "Minecraft: erros no latest.log=0 | avisos=0 | crashes=0 | quedas de conexão com o mod=0"}));
  EXPECT_FALSE(std::filesystem::exists(LOG_PATH));  // emitir false writes nothing

  // With no failure recorded, even the final summary has just its four lines, without the heading
  // of the list.
  auto final_vazio = diario_resumo(true, false);
  EXPECT_EQ(final_vazio.size(), 4u);
  EXPECT_EQ(final_vazio[0].substr(0, 20), "RESUMO FINAL | live ");

  // Of these 100 failures the list shows the first 80, numbers 0 to 79. Written outside any event
  // they get #0 and "geral", and the run of spaces in the text becomes one.
  for (int i = 0; i < 100; ++i) diario("CMD", "falha   " + std::to_string(i), true);
  auto final = diario_resumo(true, true);
  ASSERT_EQ(final.size(), 4u + 1u + 80u);
  EXPECT_EQ(final[4], "LISTA DE FALHAS (número do evento | tipo | quem | o quê):");
  EXPECT_EQ(final[5], "  #0 | CMD | geral | falha 0");
  EXPECT_EQ(final.back(), "  #0 | CMD | geral | falha 79");
  // The partial summary leaves the list out even when there are failures.
  EXPECT_EQ(parcial.size(), diario_resumo(false, false).size());
  auto c = corpo();
  EXPECT_NE(c.find("    RESUMO      RESUMO FINAL | live há 96 min"), std::string::npos);
  EXPECT_NE(c.find("    RESUMO        #0 | CMD | geral | falha 79\n"), std::string::npos);

  agora = T_BASE + 0.4 * 60;
  mono = LIVE_T0 + 0.4 * 60;
  EXPECT_EQ(diario_resumo(false, false)[0].rfind("resumo parcial | live há 0 min |", 0), 0u);
}

TEST_F(Resumo, FechamentoUmaVezSo) {
  std::vector<std::string> chamadas;
  GANCHOS.bandeja_parar = [&] { chamadas.push_back("bandeja"); };
  GANCHOS.caixa_marcar = [&](std::string_view t, const nlohmann::ordered_json& c) {
    chamadas.push_back(std::string(t) + c.dump());
  };
  GANCHOS.caixa_salvar = [&] { chamadas.push_back("salvar"); };
  GANCHOS.resumo_ativo = [] { return false; };
  GANCHOS.resumo_fechar = [&](std::optional<double> t) {
    // A missing time would show as -1, so the expected value proves that the live's start, T_BASE
    // - 10, was handed over.
    chamadas.push_back("fechar " + std::to_string(t.value_or(-1)));
  };
  GANCHOS.escrever_relatorio = [&](bool final) { chamadas.push_back(final ? "relatorio final" : "x"); };
  LIVE.ativo = true;
  LIVE.definir_t(T_BASE - 10);
  // The reason set here is the text that ends the FIM line.
  _FIM.definir("Ctrl+C");
  diario_final();
  // The second call stops the tray, marks the black box and saves it again, but does not close the
  // summary, write the report or add to the diary.
  diario_final();
  EXPECT_EQ(chamadas, (std::vector<std::string>{"bandeja", R"(evento{"tag":"FIM"})", "salvar",
                                                "fechar 1699999990.000000",
                                                // the "FIM" line itself leaves its black-box record
                                                R"(evento{"tag":"FIM"})", "relatorio final",
                                                "bandeja", R"(evento{"tag":"FIM"})", "salvar"}));
  auto c = corpo();
  const std::string fim = "\n22:13:20.000    FIM         == FIM DA SESSÃO == Ctrl+C\n";
  EXPECT_EQ(c.substr(c.size() - fim.size()), fim);
  // Four summary lines and the FIM line, each written once despite the two calls.
  EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 5);
  auto p = apoio::ler_texto(PROBLEMAS_PATH);
  EXPECT_NE(p.find("sessão ENCERRADA"), std::string::npos);
  // The problems file ends with the same FIM line as the diary.
  EXPECT_EQ(p.substr(p.size() - fim.size()), fim);
}
