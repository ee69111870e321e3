// A fresh data folder for the actions editor: the program's paths there, empty settings (Java),
// no undo record, a fixed clock the test moves, and the file helpers.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes_editor/copias_acoes.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"

namespace teste {

class AmbienteEditor : public AmbienteDiario {
 protected:
  void SetUp() override {
    AmbienteDiario::SetUp();
    principal::CFG().trocar(nlohmann::ordered_json::object());
    principal::_acoes_desfazer_zerar();
    principal::_acoes_ed_forcar().clear();
  }
  void TearDown() override {
    principal::_acoes_ed_forcar().clear();
    principal::CFG().trocar(nlohmann::ordered_json::object());
    AmbienteDiario::TearDown();
  }
  static std::filesystem::path java() { return principal::ACOES_PATH; }
  static std::filesystem::path bedrock() { return principal::ACOES_BEDROCK_PATH; }
  static std::filesystem::path copias() { return principal::DADOS_DIR / "backups_acoes"; }
  // The copies of one list in the copies folder, by name.
  static std::vector<std::string> copias_de(const std::string& base) {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(copias(), ec)) {
      std::string n = e.path().filename().string();
      if (n.rfind(base + "-", 0) == 0) r.push_back(n);
    }
    std::sort(r.begin(), r.end());
    return r;
  }
  // The next copy gets a name of its own.
  void passar_ms() { agora += 0.002; }
};

}  // namespace teste
