// Numbered events on the program's real loop: the parts of one event that end at different times,
// events handled at the same time, and parts that fail or are cancelled.
#include <gtest/gtest.h>

#include "tests/principal/apoio/ambiente_diario.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/sincronia.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/eventos.hpp"

using namespace principal;

namespace {

class EventosNoLaco : public teste::AmbienteDiario {
 protected:
  // Runs `f` on the loop and everything it made ready.
  void no_laco(std::function<void()> f) {
    laco.postar(std::move(f));
    laco.rodar_pendentes();
  }
  nucleo::Laco laco;
};

// One action: a line at its start, a wait for its gate, its commands counted, a line at its end.
nucleo::awaitable<void> acao(std::string nome, nucleo::Evento* portao, int cmds, bool falhar = false) {
  diario("ACAO", nome + " começou");
  co_await portao->esperar();
  if (auto ev = evento_atual()) ev->cmds += cmds;
  diario("ACAO", nome + " terminou");
  if (falhar) throw std::runtime_error("deu ruim em " + nome);
}

// The caller's side of an event: opens it, starts each action as a task of its own, closes its part.
std::vector<nucleo::Tarefa> abrir(EventoPtr& ev, std::string quem,
                                  std::vector<std::pair<std::string, nucleo::Evento*>> acoes,
                                  int cmds = 1, bool falhar = false) {
  ev = ev_new("PRESENTE", quem, "Rosa");
  std::vector<nucleo::Tarefa> t;
  EventoCorrente c(ev);
  for (auto& [nome, portao] : acoes) {
    ev_open(ev);
    t.push_back(nucleo::spawn(executar_ev(ev, acao(nome, portao, cmds, falhar))));
  }
  ev_done(ev);
  return t;
}

}  // namespace

TEST_F(EventosNoLaco, DuasAcoesUmResultadoDepoisDaUltima) {
  nucleo::Evento a, b;
  EventoPtr ev;
  no_laco([&] { abrir(ev, "fulano", {{"a1", &a}, {"a2", &b}}, 2); });
  no_laco([&] { a.definir(); });
  EXPECT_EQ(corpo().find("RESULTADO"), std::string::npos) << corpo();
  mono += 1.5;
  no_laco([&] { b.definir(); });
  EXPECT_EQ(corpo(),
            "22:13:20.000    #1 PRESENTE    fulano  Rosa\n"
            "22:13:20.000    #1 ACAO        a1 começou\n"
            "22:13:20.000    #1 ACAO        a2 começou\n"
            "22:13:20.000    #1 ACAO        a1 terminou\n"
            "22:13:20.000    #1 ACAO        a2 terminou\n"
            "22:13:20.000    #1 RESULTADO   OK: 4 comandos, 0 falha(s), 0 lento(s), 1.50s\n");
  EXPECT_EQ(ULTIMOS.copia(), std::vector<std::string>{"#1 PRESENTE fulano OK"});
}

TEST_F(EventosNoLaco, EventosAoMesmoTempoGuardamSeusNumeros) {
  nucleo::Evento a, b;
  EventoPtr e1, e2;
  no_laco([&] {
    abrir(e1, "ana", {{"de-ana", &a}});
    abrir(e2, "bia", {{"de-bia", &b}});
  });
  // The later event's action ends first; each line keeps its own event's number.
  no_laco([&] { b.definir(); });
  no_laco([&] { a.definir(); });
  EXPECT_EQ(corpo(),
            "22:13:20.000    #1 PRESENTE    ana  Rosa\n"
            "22:13:20.000    #2 PRESENTE    bia  Rosa\n"
            "22:13:20.000    #1 ACAO        de-ana começou\n"
            "22:13:20.000    #2 ACAO        de-bia começou\n"
            "22:13:20.000    #2 ACAO        de-bia terminou\n"
            "22:13:20.000    #2 RESULTADO   OK: 1 comandos, 0 falha(s), 0 lento(s), 0.00s\n"
            "22:13:20.000    #1 ACAO        de-ana terminou\n"
            "22:13:20.000    #1 RESULTADO   OK: 1 comandos, 0 falha(s), 0 lento(s), 0.00s\n");
  EXPECT_EQ(evento_atual(), nullptr);  // nothing leaked out of the tasks
}

TEST_F(EventosNoLaco, AcaoQueFalhaOuECanceladaFechaSuaParte) {
  nucleo::Evento a, nunca;
  EventoPtr e1, e2;
  std::vector<nucleo::Tarefa> canceladas;
  no_laco([&] { abrir(e1, "ana", {{"quebra", &a}}, 1, true); });
  no_laco([&] { a.definir(); });
  auto c = corpo();
  // The failure is written with the event's number, counted among its failures, and goes no further.
  EXPECT_NE(c.find("!! #1 EXCECAO     erro de programa em tarefa do evento:\n      Traceback"), std::string::npos) << c;
  EXPECT_NE(c.find("std::runtime_error: deu ruim em quebra\n"), std::string::npos) << c;
  EXPECT_NE(c.find("!! #1 RESULTADO   COM FALHAS: 1 comandos, 0 falha(s), 1 outro(s) problema(s)"), std::string::npos) << c;
  // A cancelled action still closes its part: the closing line comes before the task ends.
  no_laco([&] { canceladas = abrir(e2, "bia", {{"presa", &nunca}}); });
  EXPECT_EQ(corpo().find("#2 RESULTADO"), std::string::npos);
  no_laco([&] { canceladas[0].cancelar(); });
  EXPECT_TRUE(canceladas[0].terminou());
  EXPECT_NE(corpo().find("   #2 RESULTADO   OK: 0 comandos, 0 falha(s), 0 lento(s), 0.00s\n"), std::string::npos)
      << corpo();
}
