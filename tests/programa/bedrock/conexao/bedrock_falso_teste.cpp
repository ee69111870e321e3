// The session against the fake Bedrock game in Node.js: its own WebSocket client, P-384 and
// AES-256-CFB8 (Node's crypto), so both ends of the cipher are independent.
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <string>
#include <thread>

#include "../apoio_bedrock.hpp"
#include "pares/jogo_bedrock_falso.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "programa/bedrock/conexao/bedrock_servidor.hpp"
#include "apoio/espera.hpp"
#include "apoio/wine.hpp"

// A namespace of its own: the test batches put several files in one unit.
namespace teste_bedrock_falso {

using namespace programa::bedrock;
using pares::JogoBedrockFalso;
using teste_bedrock::ServidorDeTeste;
using json = nucleo::json;

// The server, the fake game joined to it, and the session.
struct JogoNodeLigado {
  ServidorDeTeste srv;
  JogoBedrockFalso jogo;
  std::shared_ptr<Sessao> s;

  explicit JogoNodeLigado(json roteiro = json::object()) {
    jogo.conectar(srv.porta(), std::move(roteiro));
    auto aberto = jogo.esperar("aberto");
    EXPECT_EQ(aberto["protocolo"], std::string(PROTOCOLO_CIFRA));
    s = srv.proxima_sessao();
    if (!s) throw std::runtime_error("nenhuma sessão");
  }

  // The next message the game received with this command line.
  json recebido(const std::string& inicio) {
    return jogo.esperar([&](const json& r) {
      return r.value("ev", "") == "recebido" &&
             r["msg"]["body"].value("commandLine", "").rfind(inicio, 0) == 0;
    });
  }
};

void exigir_jogo_falso() {
  std::string motivo;
  ASSERT_TRUE(JogoBedrockFalso::disponivel(&motivo)) << motivo;
}

TEST(BedrockJogoNode, CifraLigadaNasDuasDirecoes) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  exigir_jogo_falso();
  struct Caso {
    std::string forma;
    bool texto_cifrado;
  } casos[] = {{"der", false}, {"ponto", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.forma);
    JogoNodeLigado l(json{{"cifra", c.forma}, {"texto_cifrado", c.texto_cifrado}});
    auto [ok, detalhe] = l.s->ligar_cifra(12.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(detalhe, "cifra ligada (motor biblioteca)");
    EXPECT_TRUE(l.s->cifrada());

    auto pedido = l.recebido("enableencryption");
    EXPECT_EQ(pedido["tipo"], "texto");
    EXPECT_EQ(pedido["msg"]["body"]["version"], 1);
    const std::string linha = pedido["msg"]["body"]["commandLine"];
    EXPECT_TRUE(std::regex_match(linha, std::regex("enableencryption \"[A-Za-z0-9+/]{160}\" \"[A-Za-z0-9+/]{22}==\" cfb8")))
        << linha;
    EXPECT_EQ(l.jogo.esperar("cifra")["modo"], "cfb8");

    // Commands leave enciphered in binary frames, and the enciphered replies come back.
    auto r = l.s->comando("say olá, ação", 10.0);
    EXPECT_EQ(r["statusMessage"], "ok: say olá, ação");
    EXPECT_EQ(r["_proposito"], "commandResponse");
    auto visto = l.recebido("say olá");
    EXPECT_EQ(visto["tipo"], "bin");
    EXPECT_EQ(visto["cifrado"], true);
    EXPECT_EQ(visto["msg"]["body"]["version"], VERSAO_COMANDO);

    // Events from the game, in either frame kind.
    l.jogo.enviar({{"header", {{"messagePurpose", "event"}, {"eventName", "PlayerMessage"}}}, {"body", {{"message", "oi"}}}});
    l.jogo.enviar({{"header", {{"messagePurpose", "event"}}}, {"body", {{"n", 2}}}}, true);
    auto e1 = l.s->proximo_evento(60.0);
    auto e2 = l.s->proximo_evento(60.0);
    ASSERT_TRUE(e1 && e2);
    EXPECT_EQ((*e1)["body"]["message"], "oi");
    EXPECT_EQ((*e2)["body"]["n"], 2);
    EXPECT_EQ(l.s->erros_leitura(), 0u);

    // Control frames stay in the clear.
    l.jogo.comando({{"cmd", "ping"}, {"dados", "eco"}});
    EXPECT_EQ(l.jogo.esperar("pong")["dados"], "eco");
    l.s->fechar();
    EXPECT_EQ(l.jogo.esperar("fechado")["codigo"], 1000);
  }
}

TEST(BedrockJogoNode, OQueVemLogoAtrasDaRespostaDaCifra) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  exigir_jogo_falso();
  // Right behind its reply the game sends a plain frame (still read in the clear: it begins with
  // "{") and then enciphered ones: none may be lost or read out of step.
  JogoNodeLigado l(json{{"claro_atras_da_resposta", " \n{\"claro\":true}"},
                        {"atras_da_resposta", json::array({json{{"body", {{"i", 1}}}}, json{{"body", {{"i", 2}}}}})}});
  auto [ok, detalhe] = l.s->ligar_cifra(12.0);
  ASSERT_TRUE(ok) << detalhe;
  auto claro = l.s->proximo_evento(60.0);
  auto c1 = l.s->proximo_evento(60.0);
  auto c2 = l.s->proximo_evento(60.0);
  ASSERT_TRUE(claro && c1 && c2);
  EXPECT_EQ((*claro)["claro"], true);
  EXPECT_EQ((*c1)["body"]["i"], 1);
  EXPECT_EQ((*c2)["body"]["i"], 2);
  EXPECT_EQ(l.s->erros_leitura(), 0u);
}

TEST(BedrockJogoNode, TextoCifradoQueComecaComChaveNaoEhLidoComoClaro) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  exigir_jogo_falso();
  // The key makes the first enciphered byte "{": the game's first messages, in text frames, must
  // still be deciphered.
  JogoNodeLigado l(json{{"texto_cifrado", true}, {"chaveta_cifrada", true}});
  auto [ok, detalhe] = l.s->ligar_cifra(12.0);
  ASSERT_TRUE(ok) << detalhe;
  l.jogo.esperar("cifra");
  l.jogo.enviar({{"header", {{"messagePurpose", "event"}}}, {"body", {{"i", 1}}}}, true);
  l.jogo.enviar({{"header", {{"messagePurpose", "event"}}}, {"body", {{"i", 2}}}}, true);
  auto e1 = l.s->proximo_evento(60.0);
  auto e2 = l.s->proximo_evento(60.0);
  ASSERT_TRUE(e1 && e2);
  EXPECT_EQ((*e1)["body"]["i"], 1);
  EXPECT_EQ((*e2)["body"]["i"], 2);
  EXPECT_EQ(l.s->erros_leitura(), 0u);
  EXPECT_EQ(l.s->comando("say oi", 10.0)["statusMessage"], "ok: say oi");
}

TEST(BedrockJogoNode, PedidoDeCifraQueNaoDaCerto) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  exigir_jogo_falso();
  struct Caso {
    std::string cifra, detalhe;
  } casos[] = {
      {"sem_chave", "o jogo respondeu sem chave: -2147483648 " + std::string(120, 'x')},
      {"chave_ruim", "chave do jogo inválida: a chave do jogo não está na curva P-384"},
      {"fechar", "o jogo não respondeu ao pedido de cifra"},
      {"silencio", "o jogo não respondeu ao pedido de cifra"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cifra);
    // The manual clock never moves unless the test says: a result before that was not a time-out.
    auto manual = std::make_shared<nucleo::RelogioManual>();
    nucleo::TrocaRelogio troca(manual);
    JogoNodeLigado l(json{{"cifra", c.cifra}});
    auto f = std::async(std::launch::async, [&] { return l.s->ligar_cifra(12.0); });
    l.recebido("enableencryption");
    if (c.cifra == "silencio") {
      apoio::ate_que([&] { return manual->pendentes() != 0; }, std::chrono::milliseconds(1));
      manual->avancar(12.0);
    }
    auto [ok, detalhe] = f.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(detalhe, c.detalhe);
    EXPECT_FALSE(l.s->cifrada());
    if (c.cifra == "fechar") {
      EXPECT_TRUE(l.s->esperar_fim(0));
      continue;
    }
    // Still plain and usable.
    auto pend = l.s->comando_sem_esperar("say ainda claro");
    EXPECT_EQ(l.recebido("say ainda claro")["tipo"], "texto");
    if (c.cifra != "silencio") {
      ASSERT_TRUE(pend->esperar(60.0));
      EXPECT_EQ((*pend->resposta())["body"]["statusMessage"], "ok: say ainda claro");
    }
  }
}

TEST(BedrockJogoNode, RespostasForaDeOrdemComCifra) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  exigir_jogo_falso();
  JogoNodeLigado l(json{{"respostas", "invertidas"}});
  ASSERT_TRUE(l.s->ligar_cifra(12.0).first);
  std::vector<std::shared_ptr<Pendente>> p;
  for (const char* linha : {"say um", "say dois", "say tres"}) p.push_back(l.s->comando_sem_esperar(linha));
  for (const char* linha : {"say um", "say dois", "say tres"}) l.recebido(linha);
  l.jogo.comando({{"cmd", "soltar"}});
  const char* esperado[] = {"ok: say um", "ok: say dois", "ok: say tres"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(p[i]->esperar(60.0)) << i;
    EXPECT_EQ((*p[i]->resposta())["body"]["statusMessage"], esperado[i]);
  }
  EXPECT_EQ(l.s->recebidas(), 4u);  // the encryption reply and these three
}

}  // namespace teste_bedrock_falso
