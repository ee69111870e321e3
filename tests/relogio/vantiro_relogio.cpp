// The real program for end-to-end tests that move its clock: linked with the program's own main,
// this file installs a clock that jumps forward, before main runs, when VANTIRO_TESTE_SALTOS names
// a FIFO; each line written there ("20\n") jumps the program's clock by that many seconds, "parar\n"
// stops it and "seguir\n" lets it go on; "voltas 2 0.25\n" jumps 2 s and is done once the loops
// that sleep 0.25 s between their turns have taken the turn the jump gave them. Each line done is
// then added to the file of the FIFO's name with ".feito" after it, which the test waits for.
// Without the variable the program runs on the system's clock, as the shipped one does.
// With VANTIRO_TESTE_VERSAO set it says it is that version instead (its self-test, the panel, the
// update service all hear it): the update's tests install this program as a newer version of the
// real one, then undo it or roll it back.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "nucleo/versao.hpp"
#include "relogio/relogio_saltavel.hpp"

namespace {

struct Instalar {
  Instalar() {
    if (const char* v = std::getenv("VANTIRO_TESTE_VERSAO"); v && *v) nucleo::usar_versao_programa(v);
    const char* fifo = std::getenv("VANTIRO_TESTE_SALTOS");
    if (!fifo || !*fifo) return;
    // Never destroyed: the program ends with a quick exit, its threads still reading the time.
    static auto* relogio = new std::shared_ptr<teste::RelogioSaltavel>(std::make_shared<teste::RelogioSaltavel>());
    nucleo::usar_relogio(*relogio);
    std::thread([caminho = std::string(fifo), r = *relogio] {
      std::ifstream f(caminho);
      std::string linha;
      while (std::getline(f, linha)) {
        try {
          if (linha == "parar") r->parar();
          else if (linha == "seguir") r->seguir();
          else if (linha.rfind("voltas ", 0) == 0) {
            // "voltas 2 0.25": the jump, done once the loops sleeping 0.25 s have taken their turn
            // (bounded, so a turn that never ends cannot hold the lines after it for ever).
            std::istringstream campos(linha.substr(7));
            double segundos = 0, passo = 0;
            campos >> segundos >> passo;
            r->saltar_e_esperar_voltas(segundos, passo, std::chrono::minutes(3));
          } else r->saltar(std::stod(linha));
        } catch (...) {
        }
        std::ofstream(caminho + ".feito", std::ios::app) << linha << '\n' << std::flush;
      }
    }).detach();
  }
} instalar;

}  // namespace
