// The swapper's test build: the same program with short waits, so a run's tests take seconds. With
// TROCADOR_TESTE_CAIR set, the run ends at once, as a killed process does (nothing more written,
// nothing put back), right after it writes a log line that holds that text: the tests stop the
// swapper at a step of their choosing and look at what the next start of the program finds.
#include <cstdlib>
#include <string>

#include "trocador/troca.hpp"

// The old program's end is waited for as long as it takes a loaded machine (under Wine a program
// needs seconds to end after it started the swapper); the rest is short.
const trocador::Tempos trocador::TEMPOS{
    /*espera_total=*/1.0, /*pausa=*/0.02, /*espera_fechar=*/20,
    /*espera_confirmacao=*/30, /*folga_apos_fechar=*/0.01, /*espera_fim_nova=*/5};

namespace trocador {

namespace {

class SistemaQueCai final : public SistemaRepassa {
 public:
  SistemaQueCai(Sistema& base, std::string cair) : SistemaRepassa(base), cair_(std::move(cair)) {}
  bool anexar(const std::string& arquivo, const std::string& bytes) override {
    const bool r = base_.anexar(arquivo, bytes);
    if (!cair_.empty() && bytes.find(cair_) != std::string::npos) std::_Exit(137);
    return r;
  }

 private:
  std::string cair_;
};

}  // namespace

Sistema& sistema_da_execucao() {
  const char* cair = std::getenv("TROCADOR_TESTE_CAIR");
  static SistemaQueCai s(sistema_real(), cair ? cair : "");
  return s;
}

}  // namespace trocador
