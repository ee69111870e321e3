// The console reader: what it posts and what it writes to the diary, line by line.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "principal/console/console.hpp"

namespace {

TEST(Console, PostaCadaLinhaEAnotaAsNaoVazias) {
  std::string longa(250, 'x');
  std::istringstream entrada("status\n   \n  Ajuda  \r\n\n" + longa + "\nsem fim");
  std::vector<std::string> postadas, diario;
  principal::SaidasConsole s;
  s.postar = [&](std::string l) { postadas.push_back(l); };
  s.diario = [&](std::string_view tag, std::string_view t) {
    diario.push_back(std::string(tag) + "|" + std::string(t));
  };
  principal::console_thread(entrada, s);
  // Lines go as read (blank ones too); the diary gets the trimmed text, cut to 200 characters.
  EXPECT_EQ(postadas, (std::vector<std::string>{"status", "   ", "  Ajuda  ", "", longa, "sem fim"}));
  EXPECT_EQ(diario, (std::vector<std::string>{"COMANDO|digitado no console: status",
                                              "COMANDO|digitado no console: Ajuda",
                                              "COMANDO|digitado no console: " + std::string(200, 'x'),
                                              "COMANDO|digitado no console: sem fim"}));
}

TEST(Console, LacoFechadoEncerraEmSilencio) {
  std::istringstream entrada("um\ndois\ntres\n");
  int tentativas = 0;
  principal::SaidasConsole s;
  s.postar = [&](std::string) {
    ++tentativas;
    if (tentativas == 2) throw std::runtime_error("programa ainda iniciando");
  };
  EXPECT_NO_THROW(principal::console_thread(entrada, s));
  EXPECT_EQ(tentativas, 2);
}

}  // namespace
