// The line that tells a refusal streak ended because the game's answer changed: the game's own
// words quoted as it wrote them; the mod's codes for the game's state and its HTTP failures in
// the program's words, never the code or the protocol's English.
#include <gtest/gtest.h>

#include <string>

#include "modulos/serie_recusas.hpp"
#include "nucleo/de_fora.hpp"

namespace {

struct CasoMudou {
  std::string agora;    // the quiet look's answer, trimmed
  std::string esperado;  // what follows "agora: " up to ")"
};

TEST(SerieRecusasMudou, RespostaNovaEmPalavras) {
  const CasoMudou casos[] = {
      {"", "“OK”"},
      {"Applied effect Night Vision to Streamer01", "“Applied effect Night Vision to Streamer01”"},
      {"You do not have permission to use this command", "“You do not have permission to use this command”"},
      {"SEM_JOGADOR", "o jogador não está no mundo"},
      {"SEM_MUNDO", "não há mundo aberto no jogo"},
      {"TEMPO", "o jogo demorou demais para responder"},
      {"HTTP 503 erro: Service Unavailable", "o mod do jogo deu erro (HTTP 503)"},
      {"HTTP 401 erro: unauthorized", "o mod do jogo não aceitou a chave da API (HTTP 401): confira a chave na aba Conexão"},
  };
  for (const auto& c : casos) {
    const std::string marcada = modulos::linha_mudou("AMBIENTE", c.agora, "manter o ambiente");
    const std::string l = nucleo::sem_marcas_de_fora(marcada);
    // The game's words are outside text; the program's words and codes in words are its own.
    const std::string proprias = nucleo::palavras_do_programa(marcada);
    EXPECT_EQ(proprias.find("Streamer01"), std::string::npos) << proprias;
    EXPECT_EQ(proprias.find("permission"), std::string::npos) << proprias;
    EXPECT_NE(proprias.find("mudou"), std::string::npos) << proprias;
    if (!c.esperado.starts_with("“")) { EXPECT_NE(proprias.find(c.esperado), std::string::npos) << proprias; }
    EXPECT_EQ(l, "AMBIENTE: a resposta do jogo mudou (agora: " + c.esperado + "); tento manter o ambiente de novo")
        << c.agora;
    for (const char* cru : {"SEM_", "TEMPO", "Service Unavailable", "unauthorized"})
      EXPECT_EQ(l.find(cru), std::string::npos) << l;
  }
}

}  // namespace
