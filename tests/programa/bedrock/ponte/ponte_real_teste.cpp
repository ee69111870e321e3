// The bridge over the real /connect server and game session, against the fake Bedrock game in
// Node.js with its world: the set-up enciphered, the add-on answering through its real protocol
// reader, Java command lines, the cage, a death, a phone waiting for the panel, a game that closes
// during the handshake.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pares/servidor_http.hpp"
#include "programa/bedrock/apoio_ponte.hpp"
#include "programa/bedrock/mundo_bedrock.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"
#include "apoio/wine.hpp"

namespace teste_ponte_real {

namespace pb = programa::bedrock;
namespace tp = teste_ponte;
using teste_mundo::JogoComMundo;
using json = nlohmann::ordered_json;

// Each Java line as the Bedrock command it names (the translator has its own tests).
pb::PassoPonte como_esta(const std::string& linha, const std::string&, const std::function<std::string()>&) {
  return {"cmd", linha};
}

struct PonteReal : ::testing::Test {
  tp::Ouvidos ouvidos;
  std::shared_ptr<pb::PonteJogo> p;
  int porta = 0;

  void SetUp() override {
    if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
    std::string motivo;
    ASSERT_TRUE(JogoComMundo::disponivel(&motivo)) << motivo;
    p = std::make_shared<pb::PonteJogo>(pb::fabrica_do_servidor());
    ouvidos.ligar(*p);
    auto aberta = p->iniciar(pares::porta_livre(), "abcd", {});
    ASSERT_TRUE(aberta) << p->erro();
    porta = *aberta;
  }
  void TearDown() override {
    p.reset();
    pb::traduzir_bedrock.desligar();
  }
  bool linha(const std::string& l, double prazo = 60.0) {
    return tp::avisos().ate([&] { return ouvidos.tem_linha(l); }, prazo);
  }
};

TEST_F(PonteReal, JogoDestePcCifradoComOPacote) {
  pb::traduzir_bedrock.ligar(como_esta);
  JogoComMundo j;
  j.conectar(porta);
  ASSERT_TRUE(linha("Bedrock: pacote Vantiro versão 0.4.0")) << ::testing::PrintToString(ouvidos.linhas);
  EXPECT_TRUE(ouvidos.tem_linha("Bedrock conectou (pc, 127.0.0.1)"));
  EXPECT_TRUE(ouvidos.tem_linha("Bedrock: cifra ligada (motor biblioteca)"));
  EXPECT_EQ(j.esperar("cifra")["modo"], "cfb8");
  const auto linhas = j.linhas();
  ASSERT_GE(linhas.size(), 2u);
  EXPECT_EQ(linhas[0], "gamerule sendcommandfeedback false");
  EXPECT_EQ(linhas[1], "gamerule commandblockoutput false");
  const json e = p->estado();
  EXPECT_EQ(e["cifra"], "sim");
  EXPECT_EQ(e["addon"], "0.4.0");
  EXPECT_EQ(e["origem"], "pc");

  j.mudar({{"erros", {{"tp @z", "es"}}}});
  EXPECT_EQ(p->exec({{"jogador", "Ana"}}, "give @s diamond 3"), "OK 1");
  EXPECT_EQ(p->exec({{"jogador", "Ana"}}, "tp @z"), "ERRO Error de sintaxis: \"tp @z\" inesperado");
  EXPECT_EQ(p->exec({{"jogador", "Ana"}}, "querytarget @s"), "OK 1");

  EXPECT_EQ(p->jaula(30, "Bia", "Rosa"), "OK 1");
  j.mudar({{"respostas", {{"jaula", {{"estado", "erro"}, {"extra", "nao_montou"}}}}}});
  EXPECT_EQ(p->jaula(30, "Bia", "Rosa"), "ERRO nao_montou");
  const json ordens = j.ver()["ordens"];
  const json ultima = ordens.back();
  EXPECT_EQ(ultima["op"], "jaula");
  EXPECT_EQ(ultima["ordem"]["q"], "Bia");
  EXPECT_EQ(ultima["ordem"]["s"], 30);

  // A death the add-on reports, and a reply that comes by the chat.
  j.mudar({{"tags", {"vzo.morte.evento.causa=lava"}}});
  EXPECT_TRUE(tp::avisos().ate([&] { return ouvidos.notas_().size() == 2; }, 60.0));
  EXPECT_EQ(ouvidos.notas_().back(), (json{{"tipo", "morreu"}, {"causa", "lava"}}));
  const std::string id = p->novo_id();
  auto s = p->_esperar(id);
  j.chat("§8VZO " + id + " ok blocos=9");
  EXPECT_TRUE(s->esperar(60.0));
  EXPECT_EQ(p->resposta_guardada(id)->extra, "blocos=9");

  p->desconectar();
  j.esperar("fechado");
  const auto fim = j.linhas();
  EXPECT_NE(std::find(fim.begin(), fim.end(), "closewebsocket"), fim.end());
  EXPECT_FALSE(p->ativo());
}

TEST_F(PonteReal, CelularEsperaOPainel) {
  JogoComMundo j;
  j.conectar(porta, "/zzzz", "127.0.0.2");
  ASSERT_TRUE(linha("Bedrock quer conectar de 127.0.0.2 (esperando você permitir no painel)"));
  EXPECT_EQ(p->estado()["pendentes"], json{"127.0.0.2"});
  EXPECT_TRUE(p->permitir("127.0.0.2"));
  ASSERT_TRUE(linha("Bedrock: pacote Vantiro versão 0.4.0"));
  EXPECT_EQ(p->estado()["origem"], "celular");
  EXPECT_EQ(p->aprovados(), std::vector<std::string>{"127.0.0.2"});
}

TEST_F(PonteReal, JogoQueFechaNoApertoDeMao) {
  JogoComMundo j;
  j.conectar(porta, "/", "127.0.0.1", {{"cifra", "fechar"}});
  ASSERT_TRUE(linha(std::string("Bedrock: ") + pb::FECHOU_NA_CIFRA));
  EXPECT_FALSE(p->ativo());
  EXPECT_TRUE(ouvidos.notas_().empty());
}

}  // namespace teste_ponte_real
