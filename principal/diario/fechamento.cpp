#include "principal/diario/fechamento.hpp"

#include <atomic>
#include <string>

#include "nucleo/saida.hpp"
#include "plataforma/sinais.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_resumo.hpp"

namespace principal {

namespace {

void ao_evento_console(int evento) {
  const std::string motivo = evento == plataforma::EVENTO_JANELA_FECHADA  ? "a janela foi fechada (X)"
                             : evento == plataforma::EVENTO_LOGOFF        ? "logoff do Windows"
                             : evento == plataforma::EVENTO_DESLIGAMENTO  ? "o Windows foi desligado"
                             : evento == plataforma::EVENTO_PEDIDO_DE_FIM ? "outro programa ou o sistema pediu o fim (SIGTERM)"
                                                                          : "evento " + std::to_string(evento) + " do console";
  _FIM.definir(motivo);
  diario_final();
  nucleo::sair_agora(0);
}

}  // namespace

void registrar_fim() {
  static std::atomic<bool> feito{false};
  if (feito.exchange(true)) return;
  nucleo::ao_sair([] { diario_final(); });
  plataforma::ao_evento_de_console(ao_evento_console);
}

}  // namespace principal
