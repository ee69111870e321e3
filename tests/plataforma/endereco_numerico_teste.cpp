// The hosts dialled without a name lookup: addresses as such, and "localhost" as 127.0.0.1 in any
// case, whatever the machine's hosts file says (one that names ::1 alone, or another machine,
// would send a local peer's connection where that peer does not listen).
#include "plataforma/endereco_numerico.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EnderecoNumerico, EnderecosELocalhostSemBusca) {
  struct Caso {
    const char* host;
    const char* porta;
    const char* esperado;  // the endpoint's address, or "" for none (the name is looked up)
  };
  const Caso casos[] = {
      {"127.0.0.1", "8080", "127.0.0.1"}, {"::1", "8080", "::1"},          {"192.168.0.10", "1", "192.168.0.10"},
      {"localhost", "8080", "127.0.0.1"}, {"LOCALHOST", "21213", "127.0.0.1"}, {"LocalHost", "65535", "127.0.0.1"},
      {" localhost", "8080", ""},         {"localhost.", "8080", ""},        {"localhostx", "8080", ""},
      {"localhos", "8080", ""},           {"evil", "8080", ""},              {"", "8080", ""},
      {"localhost", "0", ""},             {"localhost", "65536", ""},        {"127.0.0.1", "80a", ""},
  };
  for (const auto& c : casos) {
    const auto ep = plataforma::endereco_numerico(c.host, c.porta);
    if (*c.esperado == '\0') {
      EXPECT_FALSE(ep.has_value()) << "'" << c.host << "' " << c.porta;
      continue;
    }
    ASSERT_TRUE(ep.has_value()) << "'" << c.host << "' " << c.porta;
    EXPECT_EQ(ep->address().to_string(), c.esperado) << c.host;
    EXPECT_EQ(std::to_string(ep->port()), c.porta) << c.host;
  }
}

}  // namespace
