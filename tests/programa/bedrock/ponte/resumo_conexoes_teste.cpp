// The summary of connection lines, one address and one minute at a time, on a clock the test moves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nucleo/relogio.hpp"
#include "programa/bedrock/ponte/resumo_conexoes.hpp"

namespace {

using programa::bedrock::ResumoDeConexoes;

struct Resumo : ::testing::Test {
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  std::vector<std::string> linhas;
  std::unique_ptr<ResumoDeConexoes> r = std::make_unique<ResumoDeConexoes>([this](const std::string& l) { linhas.push_back(l); });
};

TEST_F(Resumo, UmaLinhaPorEnderecoEMinuto) {
  struct Caso {
    std::string nome;
    int conexoes;        // from 192.168.0.5 within the minute
    int viraram_o_jogo;  // of the held ones
    std::vector<std::string> esperado;
  };
  const Caso casos[] = {
      {"uma só", 1, 0, {}},
      {"as que falam", 3, 0, {}},
      {"muitas", 40, 0,
       {"Bedrock: mais 37 conexões de 192.168.0.5 no mesmo minuto, sem linhas próprias no registro (a última: "
        "conexão fechada antes da cifra)"}},
      {"uma virou o jogo", 5, 1,
       {"Bedrock: mais 1 conexão de 192.168.0.5 no mesmo minuto, sem linhas próprias no registro (a última: "
        "conexão fechada antes da cifra)"}},
      {"todas viraram o jogo", 5, 2, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    linhas.clear();
    for (int i = 0; i < c.conexoes; ++i) {
      const bool fala = i < static_cast<int>(ResumoDeConexoes::LIVRES_POR_MINUTO);
      EXPECT_EQ(r->chegou("192.168.0.5"), fala) << i;  // the first few of the minute write their own lines
      if (!fala) r->guardada("192.168.0.5", "Bedrock: conexão fechada antes da cifra");
    }
    for (int i = 0; i < c.viraram_o_jogo; ++i) r->virou_o_jogo("192.168.0.5");
    relogio->avancar(59.0);
    EXPECT_TRUE(linhas.empty());
    relogio->avancar(1.0);
    EXPECT_EQ(linhas, c.esperado);
  }
}

TEST_F(Resumo, EnderecosSeparadosEONovoMinutoFalaDeNovo) {
  const auto chegam = [&](const std::string& ip, int n) {
    int falam = 0;
    for (int i = 0; i < n; ++i) falam += r->chegou(ip);
    return falam;
  };
  EXPECT_EQ(chegam("127.0.0.1", 4), 3);
  relogio->avancar(30.0);
  EXPECT_EQ(chegam("192.168.0.7", 4), 3);  // another address has a minute of its own
  relogio->avancar(30.0);
  EXPECT_EQ(linhas, std::vector<std::string>{"Bedrock: mais 1 conexão de 127.0.0.1 no mesmo minuto, sem linhas próprias no registro"});
  EXPECT_EQ(chegam("127.0.0.1", 1), 1);  // its minute is over: a new one
  relogio->avancar(30.0);
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[1], "Bedrock: mais 1 conexão de 192.168.0.7 no mesmo minuto, sem linhas próprias no registro");
  // What is held when the bridge stops is told then, and nothing after.
  EXPECT_EQ(chegam("127.0.0.1", 4), 2);
  r.reset();
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[2], "Bedrock: mais 2 conexões de 127.0.0.1 no mesmo minuto, sem linhas próprias no registro");
  relogio->avancar(120.0);
  EXPECT_EQ(linhas.size(), 3u);
}

// Upgrades from a thousand addresses in a minute: the first few write their lines, the rest are
// told in one shared line, and a new minute lets addresses speak again.
TEST_F(Resumo, MilEnderecosDividemUmaLinha) {
  std::size_t falam = 0;
  for (int i = 0; i < 1000; ++i) falam += r->chegou("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
  EXPECT_EQ(falam, ResumoDeConexoes::LIVRES_NO_TOTAL);
  relogio->avancar(60.0);
  EXPECT_EQ(linhas, std::vector<std::string>{"Bedrock: mais " + std::to_string(1000 - ResumoDeConexoes::LIVRES_NO_TOTAL) +
                                             " conexões de outros endereços no mesmo minuto, sem linhas próprias no registro"});
  EXPECT_TRUE(r->chegou("10.9.9.1"));
  // An address that already spoke this minute is held too once the total is reached: its own
  // minute tells it.
  linhas.clear();
  relogio->avancar(60.0);
  for (std::size_t i = 1; i <= ResumoDeConexoes::LIVRES_NO_TOTAL; ++i) EXPECT_TRUE(r->chegou("10.8.0." + std::to_string(i)));
  EXPECT_FALSE(r->chegou("10.8.0.1"));
  relogio->avancar(60.0);
  EXPECT_EQ(linhas, std::vector<std::string>{"Bedrock: mais 1 conexão de 10.8.0.1 no mesmo minuto, sem linhas próprias no registro"});
}

}  // namespace
