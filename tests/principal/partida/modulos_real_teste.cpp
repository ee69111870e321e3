// The module system in the real program: listed and switched from the console, the switch kept
// for the next start, the Bedrock card's word answering with its closed port.
#include <chrono>
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "pares/servidor_http.hpp"

namespace {

using namespace std::chrono_literals;

struct Programa {
  std::unique_ptr<apoio::Processo> p;
  explicit Programa(const std::filesystem::path& dados) {
    auto o = apoio::opcoes_vantiro(dados);
    o.ambiente["QZV_PORTA_TRAVA"] = std::to_string(pares::porta_livre());
    o.ambiente["XDG_RUNTIME_DIR"] = dados.string();
    p = std::make_unique<apoio::Processo>(apoio::CAMINHO_VANTIRO, o);
    EXPECT_TRUE(p->esperar_saida("Registro de tudo", 60s)) << p->saida() << p->erros();
  }
  void pedir(const std::string& linha, const std::string& espera) {
    p->escrever(linha + "\n");
    EXPECT_TRUE(p->esperar_saida(espera, 30s)) << linha << "\n" << p->saida() << p->erros();
  }
  // Waits until the output holds `texto` `n` times.
  bool vezes(const std::string& texto, std::size_t n) {
    for (int i = 0; i < 3000; ++i) {
      const std::string saida = p->saida();
      std::size_t achadas = 0;
      for (auto pos = saida.find(texto); pos != std::string::npos; pos = saida.find(texto, pos + 1)) ++achadas;
      if (achadas >= n) return true;
      p->esperar_saida(std::string(64, '\x01'), 10ms);  // a short wait on the output itself
    }
    return false;
  }
  void sair() {
    p->escrever("sair\n");
    auto st = p->esperar(60s);
    ASSERT_TRUE(st.has_value()) << p->saida();
    EXPECT_EQ(*st, 0) << p->saida() << p->erros();
  }
};

TEST(ModulosReal, ListaLigaDesligaEValeNaProximaPartida) {
  apoio::PastaTemporaria dados;
  {
    std::ofstream f(dados.caminho() / "config.json", std::ios::binary);
    f << nucleo::json{{"jogador", "Steve"},
                      {"minecraft_api", "http://127.0.0.1:" + std::to_string(pares::porta_livre())},
                      {"tikfinity_ws", "ws://127.0.0.1:" + std::to_string(pares::porta_livre()) + "/"},
                      {"painel_modo", "desligado"}}
             .dump();
  }
  {
    Programa a(dados.caminho());
    a.pedir("modulos", "] Módulo Ações por plataforma (acoes_plat) v1.00: ligado\n");
    EXPECT_TRUE(a.p->esperar_saida("] Módulo Minecraft Bedrock (bedrock) v0.2: ligado\n", 30s)) << a.p->saida();
    a.pedir("bedrock", "] Bedrock: porta fechada (a ligação com o Bedrock ainda não faz parte deste programa).\n");
    a.pedir("ajuda", "  bedrock                         mostra a linha do /connect");
    a.pedir("modulo BEDROCK nao", "] Módulo Minecraft Bedrock: DESLIGADO (vale na próxima vez que o programa abrir)\n");
    a.p->escrever("modulos\n");  // this run stays as it was
    EXPECT_TRUE(a.vezes("] Módulo Minecraft Bedrock (bedrock) v0.2: ligado\n", 2)) << a.p->saida();
    a.sair();
  }
  auto cfg = nlohmann::ordered_json::parse(nucleo::ler_bytes(dados.caminho() / "config.json"));
  EXPECT_EQ(cfg["modulos_ativos"], (nlohmann::ordered_json{{"bedrock", false}}));
  {
    Programa b(dados.caminho());
    b.pedir("modulos", "] Módulo Minecraft Bedrock (bedrock) v0.2: desligado\n");
    b.pedir("bedrock", "\nComando não entendido. Digite 'ajuda'.\n");
    b.sair();
  }
}

}  // namespace
