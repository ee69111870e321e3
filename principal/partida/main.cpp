// Entry of the main program: the start-up, then the road the command line asks for. The exit-time
// writers (the diary's closing lines, once the normal run registered them) run on the way out.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "nucleo/saida.hpp"
#include "plataforma/certificados.hpp"
#include "plataforma/processo_atual.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/partida/despacho.hpp"
#include "principal/mc/vigias_mc.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/ganchos.hpp"
#include "principal/partida/partida.hpp"
#include "principal/partida/partida_programa.hpp"

namespace {

// Inside the handler: the end reason, the diary's crash entry with the failure's own text (once
// the run installed its hooks), and the line on the real standard error in the user's words.
int fatal() {
  principal::registrar_queda_do_programa();
  principal::tl_off() = true;
  std::cerr << "erro fatal: " << principal::motivo_da_falha(std::current_exception()) << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  plataforma::sem_configuracao_do_openssl();
  plataforma::abrir_limite_de_descritores();
  std::vector<std::string> args(argv, argv + argc);
  int status = nucleo::executar_principal([&]() -> int {
    try {
      principal::partida(args);
      principal::ligar_programa(args);
      return principal::despachar(args);
    } catch (const nucleo::PedidoSaida&) {
      throw;
    } catch (...) {
      return fatal();
    }
  });
  // Ends at once, without the libraries' exit-time clean-up: a worker thread still finishing a
  // download (the gift catalog, a game command) would otherwise use OpenSSL or libcurl after they
  // were torn down. Only the output streams are flushed: flushing every stream would wait on
  // standard input, which the console reader may be blocked on.
  nucleo::sair_agora(status);
}
