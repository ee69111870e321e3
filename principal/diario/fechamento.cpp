/*
 * Brings the ways a run can end to diario_final: an ordinary exit through an exit-time writer, a
 * console event through a handler that also ends the process.
 */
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
  // The reason is set first because diario_final copies the text held in _FIM into the end line.
  _FIM.definir(motivo_do_evento(evento));
  diario_final();
  nucleo::sair_agora(0);
}

}  // namespace

std::string motivo_do_evento(int evento) {
  switch (evento) {
    case plataforma::EVENTO_JANELA_FECHADA: return "a janela foi fechada (X)";
    case plataforma::EVENTO_LOGOFF: return "logoff do Windows";
    case plataforma::EVENTO_DESLIGAMENTO: return "o Windows foi desligado";
    case plataforma::EVENTO_PEDIDO_DE_FIM: return "outro programa ou o sistema pediu o fim (SIGTERM)";
    case plataforma::EVENTO_JANELA_OCULTA_FECHADA: return "outro programa pediu o fim (taskkill ou WM_CLOSE)";
    case plataforma::EVENTO_FECHAR_PARA_ATUALIZAR: return "o Windows fechou o programa para instalar ou atualizar";
    // An event without a text of its own still leaves its number in the end line.
    default: return "evento " + std::to_string(evento) + " do console";
  }
}

void registrar_fim() {
  static std::atomic<bool> feito{false};
  // A repeated call must not register the writer and the handler again.
  if (feito.exchange(true)) return;
  nucleo::ao_sair([] { diario_final(); });
  plataforma::ao_evento_de_console(ao_evento_console);
}

}  // namespace principal
