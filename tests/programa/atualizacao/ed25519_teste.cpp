#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "nucleo/cripto.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/auxiliar.hpp"

namespace {

namespace ed = programa::ed25519;
using json = nlohmann::ordered_json;

json casos_ed25519() { return json::parse(teste::ler(teste::fixture("ed25519/casos.json"))); }

std::string bytes_de(const json& v) { return nucleo::de_hex(v.get<std::string>()); }

TEST(Ed25519, VetoresDaRfc8032) {
  const json c = casos_ed25519();
  ASSERT_EQ(c["rfc"].size(), 5u);
  for (const auto& v : c["rfc"]) {
    SCOPED_TRACE(v["nome"].get<std::string>());
    const std::string seg = bytes_de(v["segredo"]), pub = bytes_de(v["publica"]), msg = bytes_de(v["mensagem"]),
                      sig = bytes_de(v["assinatura"]);
    EXPECT_EQ(nucleo::hex(ed::chave_publica(seg)), v["publica"].get<std::string>());
    EXPECT_EQ(nucleo::hex(ed::assinar(seg, msg)), v["assinatura"].get<std::string>());
    EXPECT_TRUE(ed::conferir(pub, msg, sig));
  }
}

// Bit flips, S + L, y >= p, x = 0 with the sign bit, small-order keys and R, wrong lengths: the
// answers of a plain transcription of the rules (the fixture's generator).
TEST(Ed25519, CasosDeBordaComoATranscricao) {
  const json c = casos_ed25519();
  ASSERT_GT(c["conferir"].size(), 30u);
  for (const auto& v : c["conferir"]) {
    SCOPED_TRACE(v["nome"].get<std::string>());
    EXPECT_EQ(ed::conferir(bytes_de(v["publica"]), bytes_de(v["mensagem"]), bytes_de(v["assinatura"])),
              v["esperado"].get<bool>());
  }
}

TEST(Ed25519, SegredoDeTamanhoErradoERecusadoComOTextoDaRegra) {
  for (std::size_t n : {0u, 31u, 33u, 64u}) {
    const std::string seg(n, '\x07');
    for (int op = 0; op < 2; ++op) {
      try {
        op == 0 ? (void)ed::chave_publica(seg) : (void)ed::assinar(seg, "m");
        ADD_FAILURE() << "aceitou " << n << " bytes";
      } catch (const ed::SegredoInvalido& e) {
        EXPECT_STREQ(e.what(), "o segredo precisa ter 32 bytes");
      }
    }
  }
}

TEST(Ed25519, AssinaturaDeterministicaEMensagemVazia) {
  const std::string seg(32, '\x2a');
  const std::string pub = ed::chave_publica(seg);
  const std::string a = ed::assinar(seg, ""), b = ed::assinar(seg, "");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_TRUE(ed::conferir(pub, "", a));
  EXPECT_FALSE(ed::conferir(pub, std::string(1, '\0'), a));
  // A key given as its hex text is another length: refused, not an error.
  EXPECT_FALSE(ed::conferir(nucleo::hex(pub), "", a));
  EXPECT_FALSE(ed::conferir(pub, "", nucleo::hex(a)));
}

}  // namespace
