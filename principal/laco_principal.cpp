#include "principal/laco_principal.hpp"

#include <atomic>
#include <cstdlib>

#include "plataforma/sinais.hpp"
#include "principal/compartilhado.hpp"
#include "principal/diario.hpp"
#include "principal/diario_resumo.hpp"

namespace principal {

namespace {
std::atomic<bool> registrado{false};

void ao_evento_console(int evento) {
  const char* motivo = evento == plataforma::EVENTO_JANELA_FECHADA ? "a janela foi fechada (X)"
                       : evento == plataforma::EVENTO_LOGOFF       ? "logoff do Windows"
                                                                   : "o Windows foi desligado";
  _FIM.definir(motivo);
  diario_final();
  std::fflush(nullptr);
  std::_Exit(0);
}
}  // namespace

bool fim_registrado() { return registrado.load(); }

void registrar_fim() {
  plataforma::ao_evento_de_console(ao_evento_console);
  registrado = true;
}

}  // namespace principal
