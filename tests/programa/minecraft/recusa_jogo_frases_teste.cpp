// The mod's HTTP failure as a card shows it: the status in words, and the body only when it says
// more than the protocol's stock phrase, whatever its case.
#include <gtest/gtest.h>

#include <string>

#include "programa/minecraft/recusa_jogo.hpp"

namespace {

namespace mc = programa::minecraft;

struct CasoFrase {
  std::string resposta;
  std::string texto;
};

TEST(RecusaJogoFrases, FraseDoProtocoloNaoApareceNoCartao) {
  const CasoFrase casos[] = {
      {"HTTP 429 erro: Too Many Requests", "o mod do jogo deu erro (HTTP 429)"},
      {"HTTP 429 erro: too many requests", "o mod do jogo deu erro (HTTP 429)"},
      {"HTTP 409 erro: Conflict", "o mod do jogo deu erro (HTTP 409)"},
      {"HTTP 501 erro: Not Implemented", "o mod do jogo deu erro (HTTP 501)"},
      {"HTTP 422 erro: Unprocessable Entity", "o mod do jogo deu erro (HTTP 422)"},
      {"HTTP 413 erro: Payload Too Large", "o mod do jogo deu erro (HTTP 413)"},
      {"HTTP 503 erro: SERVICE UNAVAILABLE", "o mod do jogo deu erro (HTTP 503)"},
      {"HTTP 404 erro: Not Found",
       "o mod do jogo não tem esse pedido (HTTP 404): confira o endereço do jogo na aba Conexão"},
      // A body that says more than the phrase stays.
      {"HTTP 500 erro: o servidor ainda está abrindo o mundo", "o mod do jogo deu erro (HTTP 500): o servidor ainda está abrindo o mundo"},
  };
  for (const auto& c : casos) {
    const auto r = mc::recusa_do_jogo(c.resposta);
    ASSERT_TRUE(r) << c.resposta;
    EXPECT_EQ(r->de, mc::DeQuem::mod) << c.resposta;
    EXPECT_EQ(r->texto, c.texto) << c.resposta;
    EXPECT_EQ(mc::resposta_em_palavras(c.resposta), c.texto) << c.resposta;
  }
}

}  // namespace

namespace {

// A long refusal in Portuguese or Spanish is cut whole characters at a time: the card and the
// console never show half a "ç".
TEST(RecusaJogoFrases, CorteLongoNaoPartePalavraAcentuada) {
  const std::string cabeca = "Comando desconhecido ou incompleto, veja o erro abaixo\n";
  for (std::size_t extra = 0; extra < 4; ++extra) {
    const std::string resposta = cabeca + std::string(extra, 'x') + [] {
      std::string s;
      for (int i = 0; i < 120; ++i) s += "ç";
      return s;
    }() + "<--[AQUI]";
    const auto r = mc::recusa_do_jogo(resposta);
    ASSERT_TRUE(r) << extra;
    EXPECT_TRUE(nucleo::utf8_valido(r->texto)) << r->texto;
    EXPECT_EQ(resposta.rfind(r->texto, 0), 0u) << r->texto;
    EXPECT_GT(r->texto.size(), cabeca.size()) << r->texto;
  }
}

}  // namespace
