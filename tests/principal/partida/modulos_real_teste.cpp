// The module system in the real program: listed and switched from the console, the switch kept
// for the next start, the Bedrock card's word answering with its closed port; a platform action
// saved and tested through the panel's module routes.
#include <chrono>
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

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
    nucleo::json cfg{{"jogador", "Steve"},
                     {"minecraft_api", "http://127.0.0.1:" + std::to_string(pares::porta_livre())},
                     {"tikfinity_ws", "ws://127.0.0.1:" + std::to_string(pares::porta_livre()) + "/"},
                     {"painel_modo", "desligado"}};
    teste::pares_so_do_teste(cfg);
    f << cfg.dump();
  }
  {
    Programa a(dados.caminho());
    a.pedir("modulos", "] Módulo Ações por plataforma (acoes_plat) v1.00: ligado\n");
    EXPECT_TRUE(a.p->esperar_saida("] Módulo Minecraft Bedrock (bedrock) v0.2: ligado\n", 30s)) << a.p->saida();
    a.pedir("bedrock", "] Bedrock: desligado (o Minecraft em uso é o Java; escolha o Bedrock no cartão Minecraft da aba Conexão do painel).\n");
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

// Saved through the panel, the action is in the file and the list; its test is refused until the
// run starts, then its command reaches the game.
TEST(ModulosReal, AcaoDePlataformaSalvaPeloPainelETestadaNoJogo) {
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  auto post = [&](const std::string& rota, const Json& corpo) {
    teste::Resposta r = teste::bruto(
        porta, teste::pedido("POST", "/api/modulos/acoes_plat/" + rota, "X-Painel: 1\r\n", corpo.dump()));
    EXPECT_EQ(r.status, 200) << rota << "\n" << r.bruto;
    return Json::parse(r.corpo);
  };
  auto chegou = [&] {
    for (const auto& c : v.jogo.textos())
      if (c.find("valeu pelo follow") != std::string::npos) return true;
    return false;
  };

  const Json salvo = post("salvar", {{"plataforma", "twitch"},
                                     {"evento", "seguir"},
                                     {"nome", "Valeu"},
                                     {"linhas", {"/say valeu pelo follow"}}});
  ASSERT_EQ(salvo.value("ok", false), true) << salvo;
  const std::string id = salvo.value("id", "");
  ASSERT_EQ(id.size(), 10u) << salvo;
  const Json esperado{{"id", id},          {"plataforma", "twitch"}, {"evento", "seguir"},
                      {"jogo", "minecraft"}, {"nome", "Valeu"},        {"repetir", false},
                      {"segurar", 0.0},      {"ativa", true},          {"linhas", {"say valeu pelo follow"}}};
  EXPECT_EQ(Json::parse(nucleo::ler_bytes(v.dados.caminho() / "acoes_plataformas.json"))["acoes"], Json::array({esperado}));
  const teste::Resposta lista = teste::bruto(porta, teste::pedido("GET", "/api/modulos/acoes_plat/lista"));
  ASSERT_EQ(lista.status, 200) << lista.bruto;
  EXPECT_EQ(Json::parse(lista.corpo)["acoes"], Json::array({esperado})) << lista.corpo;

  EXPECT_EQ(post("testar", {{"id", id}}),
            (Json{{"ok", false}, {"erro", "Clique em Iniciar antes: o teste roda no jogo de verdade."}}));
  EXPECT_FALSE(chegou()) << v.contexto();

  v.p->escrever("iniciar\n");
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", 60s)) << v.contexto();
  EXPECT_EQ(post("testar", {{"id", id}}), (Json{{"ok", true}, {"erro", ""}}));
  for (int i = 0; i < 300 && !chegou(); ++i) v.jogo.esperar_comandos(v.jogo.textos().size() + 1, 100ms);
  std::vector<std::string> linhas;
  for (const auto& c : v.jogo.textos())
    if (c.find("valeu pelo follow") != std::string::npos) linhas.push_back(c);
  EXPECT_EQ(linhas, std::vector<std::string>{"say valeu pelo follow"}) << v.contexto();
}

// A module route that fails in the real program (the Streamer.bot messages file cannot be written:
// a folder holds its temporary's name): the answer and the problem line the panel's board shows
// give the reason without a type name; the type stays in a diary entry that is no problem.
TEST(ModulosReal, RotaQueFalhaDizOMotivoEODiarioGuardaOTipo) {
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"}, {"painel_porta", porta}},
                         .antes_de_abrir = [](const std::filesystem::path& d) {
                           std::filesystem::create_directory(d / "streamerbot_mensagens.json.tmp");
                         }});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  const Json corpo = {{"msg", {{"nome", "Nova"}, {"linhas", {"oi"}}, {"plataformas", {"tiktok"}}}}};
  const teste::Resposta r = teste::bruto(
      porta, teste::pedido("POST", "/api/modulos/streamerbot/salvar", "X-Painel: 1\r\n", corpo.dump()));
  ASSERT_EQ(r.status, 200) << r.bruto;
  const Json resposta = Json::parse(r.corpo);
  ASSERT_EQ(resposta.value("ok", true), false) << r.corpo;
  const std::string erro = resposta.value("erro", "");
  ASSERT_FALSE(erro.empty()) << r.corpo;  // the system's words for the folder differ by system
  EXPECT_EQ(erro.find("ErroArquivo"), std::string::npos) << erro;
  // The diary keeps the whole reason; the answer, that reason cut to the card's length (a deep data
  // folder makes it longer).
  const std::string diario = v.diario(), marca = "!! STREAMERBOT erro em 'salvar': ";
  const auto inicio = diario.find(marca);
  ASSERT_NE(inicio, std::string::npos) << diario;
  const std::string motivo = diario.substr(inicio + marca.size(), diario.find('\n', inicio) - inicio - marca.size());
  EXPECT_EQ(nucleo::cortar_no_meio(motivo, 200), erro) << diario;
  EXPECT_TRUE(v.no_diario("   STREAMERBOT erro em 'salvar': ErroArquivo: " + motivo + "\n")) << diario;
  EXPECT_EQ(v.diario().find("!! STREAMERBOT erro em 'salvar': ErroArquivo"), std::string::npos) << v.diario();
}

}  // namespace
