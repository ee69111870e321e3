// A fresh diary for each test: a temporary data folder, a fixed clock in UTC, empty shared records
// and no hooks plugged in.
#pragma once
#include <gtest/gtest.h>
#include "plataforma/ambiente.hpp"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "apoio/processo.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/diario_resumo.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/comum/pastas.hpp"
#include "nucleo/relogio.hpp"
#include "principal/comum/segundos.hpp"

namespace teste {

// 2023-11-14 22:13:20 UTC.
inline constexpr double T_BASE = 1700000000.0;

inline std::string ler(const std::filesystem::path& p) { return apoio::ler_arquivo(p); }

inline void escrever(const std::filesystem::path& p, std::string_view texto) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(texto.data(), static_cast<std::streamsize>(texto.size()));
}

// A clock whose two readings the test sets apart (no timers are used by the diary).
class RelogioFixo final : public nucleo::Relogio {
 public:
  RelogioFixo(const double& parede, const double& mono) : parede_(parede), mono_(mono) {}
  double parede() const override { return parede_; }
  double monotonico() const override { return mono_; }
  std::uint64_t agendar(double, std::function<void()>) override { return 0; }
  bool desmarcar(std::uint64_t) override { return false; }

 private:
  const double& parede_;
  const double& mono_;
};

class AmbienteDiario : public ::testing::Test {
 protected:
  void SetUp() override {
    plataforma::definir_variavel("TZ", "UTC");
    tzset();
    principal::definir_pastas(pasta.caminho(), pasta.caminho());
    principal::PROGRAMA_VERSAO = "Vantiro 1.50.2";
    principal::DEBUG = false;
    agora = T_BASE;
    mono = 100.0;
    principal::LIVE_T0 = mono;
    troca_ = std::make_unique<nucleo::TrocaRelogio>(std::make_shared<RelogioFixo>(agora, mono));
    limpar();
  }
  void TearDown() override {
    limpar();
    troca_.reset();
  }
  static void limpar() {
    principal::reiniciar_diario_arquivo();
    principal::definir_diario_arquiva(true);  // as the normal run does
    principal::reiniciar_diario_final();
    principal::reiniciar_numeracao_eventos();
    principal::EST.zerar();
    principal::FALHAS.limpar();
    principal::PED_T.limpar();
    principal::LENTOS_TOP.limpar();
    principal::TIMELINE.limpar();
    principal::ULTIMOS.limpar();
    principal::MC_AMB.limpar();
    principal::ULT_CMDS.limpar();
    principal::PN.console.limpar();
    principal::GANCHOS = principal::Ganchos{};
    principal::LIVE.ativo = false;
    principal::USO.limpar();
    principal::_FIM.definir("normal (o programa foi fechado)");
  }
  // The diary's lines after its header line.
  std::string corpo() const {
    std::string s = apoio::ler_texto(principal::LOG_PATH);
    auto p = s.find('\n');
    return p == std::string::npos ? std::string() : s.substr(p + 1);
  }

  apoio::PastaTemporaria pasta;
  double agora = T_BASE;
  double mono = 100.0;
  std::unique_ptr<nucleo::TrocaRelogio> troca_;
};

}  // namespace teste
