// The real program with Minecraft Bedrock chosen: the fake Bedrock game in Node.js joins from this
// PC and is set up enciphered with its add-on answering, the console word says so, and a game
// from another address with a wrong code waits on the panel's Bedrock card.
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "nucleo/json.hpp"
#include "pares/servidor_http.hpp"
#include "programa/bedrock/mundo_bedrock.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

TEST(BedrockReal, JogoDestePcEntraECelularEsperaOPainel) {
  std::string motivo;
  if (!teste_mundo::JogoComMundo::disponivel(&motivo)) GTEST_SKIP() << motivo;
  const int painel = pares::porta_livre();
  const int porta = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"},
                                       {"painel_porta", painel},
                                       {"minecraft_edicao", "bedrock"},
                                       {"bedrock_codigo", "abcd"},
                                       {"bedrock_porta", porta}}});
  ASSERT_TRUE(v.p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v.contexto();
  EXPECT_EQ(v.p->saida().find("não consegui abrir a porta do Bedrock"), std::string::npos) << v.contexto();

  // The Bedrock card's state, asked until `pronto` holds (30 s at most).
  const auto cartao = [&](const std::function<bool(const Json&)>& pronto) {
    Json e;
    for (int i = 0; i < 600; ++i) {
      const teste::Resposta r = teste::bruto(painel, teste::pedido("GET", "/api/modulos/bedrock/estado"));
      EXPECT_EQ(r.status, 200) << r.bruto;
      e = Json::parse(r.corpo);
      if (pronto(e)) break;
      v.p->esperar_saida(std::string(64, '\x01'), 50ms);  // a short wait on the program's output
    }
    return e;
  };

  teste_mundo::JogoComMundo pc;
  pc.conectar(porta);
  pc.esperar("cifra", 20.0);
  Json estado = cartao([](const Json& e) { return e["addon"] == "0.3.0"; });
  EXPECT_EQ(estado["conectado"], true) << estado.dump();
  EXPECT_EQ(estado["cifra"], "sim") << estado.dump();
  EXPECT_EQ(estado["addon"], "0.3.0") << estado.dump();
  const auto linhas = pc.linhas();
  ASSERT_GE(linhas.size(), 2u);
  EXPECT_EQ(linhas[0], "gamerule sendcommandfeedback false");
  v.p->escrever("bedrock\n");
  EXPECT_TRUE(v.p->esperar_saida("Bedrock conectado (este PC). Pacote Vantiro: 0.3.0.", 30s)) << v.contexto();

  teste_mundo::JogoComMundo celular;
  celular.conectar(porta, "/zzzz", "127.0.0.2");
  estado = cartao([](const Json& e) { return !e["pendentes"].empty(); });
  EXPECT_EQ(estado["pendentes"], Json{"127.0.0.2"}) << estado.dump();
  EXPECT_EQ(estado["conectado"], true);
  EXPECT_EQ(estado["addon"], "0.3.0");
  EXPECT_EQ(estado["linha_pc"], "/connect 127.0.0.1:" + std::to_string(porta) + "/abcd");
}

}  // namespace
