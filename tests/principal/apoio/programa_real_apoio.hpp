// The real program against a fake game mod and a fake TikFinity: a fresh data folder whose
// settings point the game at the one and the live at the other, started at once; Ctrl+C (on
// Windows the console's "sair") when the test ends.
#pragma once
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apoio/processo.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/tikfinity_falso.hpp"
#include "principal/config/config.hpp"

namespace teste {

// Looks at `pronto` every 50 ms until it holds (true) or `limite` has passed (false).
inline bool esperar_que(const std::function<bool()>& pronto, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!pronto()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

struct OpcoesProgramaReal {
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();  // more settings, or replacements
  std::string acoes;                                                // acoes_presentes.txt; empty: none
  std::optional<pares::Resposta> jogo_padrao;                       // the fake game's usual answer
  std::optional<std::string> jogo_info;                             // what GET /v1/server answers
  std::function<void(const std::filesystem::path& dados)> antes_de_abrir;  // more files, before start
  std::function<void(pares::ModJogo& jogo)> preparar_jogo;  // the fake game's script, before start
  bool tikfinity_todas = false;  // the fake TikFinity serves every connection, not just the newest
  std::string subpasta_dados;    // the data folder is this folder inside the temporary one (UTF-8)
  std::map<std::string, std::string> ambiente;  // more environment for the program
};

struct ProgramaReal {
  apoio::PastaTemporaria dados;
  std::filesystem::path pasta_dados;  // dados, or its subfolder
  pares::ModJogo jogo;
  pares::TikFinityFalso tf;
  std::unique_ptr<apoio::Processo> p;

  explicit ProgramaReal(const OpcoesProgramaReal& op = {}) {
    if (op.jogo_padrao) jogo.padrao(*op.jogo_padrao);
    if (op.jogo_info) jogo.info(*op.jogo_info);
    if (op.preparar_jogo) op.preparar_jogo(jogo);
    tf.todas_as_conexoes(op.tikfinity_todas);
    nlohmann::ordered_json cfg{{"versao_config", principal::VERSAO_CONFIG_ATUAL},
                               {"jogador", "Streamer01"},
                               {"minecraft_api", jogo.base()},
                               {"tikfinity_ws", tf.url()},
                               {"painel_modo", "desligado"},
                               {"segundos_entre_pedidos", 0},
                               // The unified chat keeps a TikFinity connection of its own; the fake
                               // sends to its newest connection, so tests of the live road leave the
                               // chat off unless they ask for it.
                               {"modulos_ativos", {{"chat", false}}}};
    for (auto& [k, v] : op.extra.items()) cfg[k] = v;
    pasta_dados = dados.caminho();
    if (!op.subpasta_dados.empty()) {
      pasta_dados /= std::filesystem::path(std::u8string(op.subpasta_dados.begin(), op.subpasta_dados.end()));
      std::filesystem::create_directories(pasta_dados);
    }
    std::ofstream(pasta_dados / "config.json") << cfg.dump(2);
    if (!op.acoes.empty()) std::ofstream(pasta_dados / "acoes_presentes.txt") << op.acoes;
    if (op.antes_de_abrir) op.antes_de_abrir(pasta_dados);
    auto o = apoio::opcoes_vantiro(pasta_dados);
    o.ambiente["XDG_RUNTIME_DIR"] = dados.caminho().string();
    for (const auto& [k, v] : op.ambiente) o.ambiente[k] = v;
    p = std::make_unique<apoio::Processo>(apoio::CAMINHO_VANTIRO, o);
  }
  ~ProgramaReal() {
    using namespace std::chrono_literals;
    if (p && !p->esperar(0ms)) {
      try {
        apoio::pedir_para_sair(*p);
      } catch (...) {
        // Its input is already closed: the process helper ends it.
      }
      p->esperar(10s);
    }
  }
  ProgramaReal(const ProgramaReal&) = delete;
  ProgramaReal& operator=(const ProgramaReal&) = delete;

  std::string contexto() const { return "\n--- saída:\n" + p->saida() + "\n--- erros:\n" + p->erros(); }
};

}  // namespace teste
