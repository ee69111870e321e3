// The real program with the companion mod (a fake one, with its game folder) and a fake TikFinity:
// the run starts by itself at the opening; Ctrl+C when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "apoio/processo.hpp"
#include "pares/mod_vantiro_falso.hpp"
#include "pares/tikfinity_falso.hpp"
#include "principal/config/config.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace teste {

// The program, its settings pointing the game at the fake mod (and its game folder) and the live at
// the fake TikFinity; the run starts by itself at the opening. Ctrl+C when the test ends.
struct ProgramaComMod {
  apoio::PastaTemporaria dados;
  pares::ModVantiroFalso mod;
  pares::TikFinityFalso tf;
  std::unique_ptr<apoio::Processo> p;

  // With `saltos`, the program runs on a clock the test moves forward.
  explicit ProgramaComMod(const nlohmann::ordered_json& extra = nlohmann::ordered_json::object(),
                          apoio::SaltosDoRelogio* saltos = nullptr) {
    // The game already runs: the log holds the player's join.
    mod.escrever_log({"[10:00:00] [Server thread/INFO]: Streamer01[/127.0.0.1:5555] logged in with entity id 7 at (0.5, 64.0, 0.5)"});
    nlohmann::ordered_json cfg{{"versao_config", principal::VERSAO_CONFIG_ATUAL},
             {"jogador", "Streamer01"},
             {"minecraft_api", mod.base()},
             {"pasta_minecraft", mod.pasta_jogo().string()},
             {"tikfinity_ws", tf.url()},
             {"painel_modo", "desligado"},
             {"iniciar_ao_abrir", true},
             {"segundos_entre_pedidos", 0},
             // The unified chat's own TikFinity connection would take the fake's events.
             {"modulos_ativos", {{"chat", false}}}};
    for (auto& [k, v] : extra.items()) cfg[k] = v;
    teste::pares_so_do_teste(cfg);
    std::ofstream(dados.caminho() / "config.json") << cfg.dump(2);
    auto o = apoio::opcoes_vantiro(dados.caminho());
    o.ambiente["XDG_RUNTIME_DIR"] = dados.caminho().string();
    o.ambiente["HOME"] = dados.caminho().string();  // no real game folder of this machine is found
    if (saltos) saltos->preparar(o);
    p = std::make_unique<apoio::Processo>(saltos ? apoio::CAMINHO_VANTIRO_RELOGIO : apoio::CAMINHO_VANTIRO, o);
  }
  ~ProgramaComMod() {
    if (p && !p->esperar(std::chrono::milliseconds(0))) {
      p->sinal(SIGINT);
      p->esperar(std::chrono::seconds(10));
    }
  }

  std::string diario() const { return ler(dados.caminho() / "registro.txt"); }
  // Waits until the diary holds `trecho`.
  bool no_diario(std::string_view trecho, std::chrono::milliseconds limite = std::chrono::seconds(60)) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      if (diario().find(trecho) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void comentar(const std::string& user, const std::string& texto) {
    ASSERT_TRUE(tf.enviar_evento("chat", {{"uniqueId", user}, {"nickname", "Nick_" + user},
                                          {"comment", texto}, {"followRole", 1}}));
  }
  // Waits until the mod has received n chunk-swap orders.
  bool trocas(std::size_t n, std::chrono::milliseconds limite = std::chrono::seconds(60)) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      std::size_t k = 0;
      for (const auto& a : mod.acoes_recebidas())
        if (a.value("tipo", "") == "trocar_chunk") ++k;
      if (k >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::size_t fills() {
    std::size_t n = 0;
    for (const auto& c : mod.jogo().textos())
      if (c.find(" run fill ") != std::string::npos) ++n;
    return n;
  }
  std::string contexto() const {
    return "\n--- saída:\n" + p->saida() + "\n--- erros:\n" + p->erros() + "\n--- diário:\n" + diario();
  }
};

}  // namespace teste
