#include "plataforma/autoridade.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plataforma/http_laco.hpp"

namespace {

// The panel's address check, the game's HTTP loop and the live road's TikFinity link read a host
// and port the same way: what the panel accepts, the loop dials, and where it refuses, both do.
TEST(Autoridade, UmaLeituraParaOPainelEOsClientes) {
  struct Caso {
    std::string resto;
    std::optional<std::string> host, porta;  // host none: refused
  } casos[] = {
      {"127.0.0.1:4567/v1", "127.0.0.1", "4567"},
      {"localhost", "localhost", std::nullopt},
      {"[::1]:21213/x", "::1", "21213"},
      {"[::1]", "::1", std::nullopt},
      {"127.0.0.1:4567?a=1", "127.0.0.1", "4567"},
      {"127.0.0.1:4567#f", "127.0.0.1", "4567"},
      {"h:65535", "h", "65535"},
      {"h:1", "h", "1"},
      {"h:", std::nullopt, std::nullopt},
      {"h:0", std::nullopt, std::nullopt},
      {"h:65536", std::nullopt, std::nullopt},
      {"h:999999", std::nullopt, std::nullopt},
      {"h:8o80", std::nullopt, std::nullopt},
      {"h:-1", std::nullopt, std::nullopt},
      {":4567", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"/x", std::nullopt, std::nullopt},
      {"eu:senha@127.0.0.1:4567", std::nullopt, std::nullopt},
      {"127.0.0.1@evil.com", std::nullopt, std::nullopt},
      {"[::1", std::nullopt, std::nullopt},
      {"[::1]4567", std::nullopt, std::nullopt},
      {"[::1]:", std::nullopt, std::nullopt},
      {"[]:4567", std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    const auto a = plataforma::ler_autoridade(c.resto);
    ASSERT_EQ(a.has_value(), c.host.has_value()) << c.resto;
    if (!a) {
      plataforma::PedidoHttp pedido;
      pedido.url = "http://" + c.resto;
      EXPECT_FALSE(plataforma::http_no_laco_atende(pedido)) << c.resto;
      continue;
    }
    EXPECT_EQ(std::string(a->host), *c.host) << c.resto;
    EXPECT_EQ(a->porta ? std::optional<std::string>(*a->porta) : std::nullopt, c.porta) << c.resto;
  }
}

}  // namespace
