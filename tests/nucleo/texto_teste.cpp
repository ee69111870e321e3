// Text rules against the table CPython produced (tests/fixtures/texto/gerar.py).
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "nucleo/texto.hpp"


namespace {

std::vector<std::string> lista(const nlohmann::ordered_json& v) { return v.get<std::vector<std::string>>(); }

}  // namespace

TEST(Texto, TabelaDoPython) {
    const auto tabela = fixtures::ler_json("texto/texto.json");
    ASSERT_GE(tabela.size(), 90u);
    for (const auto& c : tabela) {
        const std::string s = c["s"];
        SCOPED_TRACE("texto: " + s);
        EXPECT_EQ(nucleo::minusculas(s), c["lower"].get<std::string>());
        EXPECT_EQ(nucleo::maiusculas(s), c["upper"].get<std::string>());
        EXPECT_EQ(nucleo::nfkd(s), c["nfkd"].get<std::string>());
        EXPECT_EQ(nucleo::sem_acentos(s), c["chave"].get<std::string>());
        EXPECT_EQ(nucleo::tamanho(s), c["len"].get<std::size_t>());
        EXPECT_EQ(nucleo::strip(s), c["strip"].get<std::string>());
        EXPECT_EQ(nucleo::lstrip(s), c["lstrip"].get<std::string>());
        EXPECT_EQ(nucleo::rstrip(s), c["rstrip"].get<std::string>());
        EXPECT_EQ(nucleo::split(s), lista(c["split"]));
        EXPECT_EQ(nucleo::split(s, 1), lista(c["split1"]));
        EXPECT_EQ(nucleo::splitlines(s), lista(c["splitlines"]));
        EXPECT_EQ(nucleo::splitlines(s, true), lista(c["splitlines_fins"]));
        EXPECT_EQ(nucleo::imprimivel(s), c["printable"].get<bool>());
        EXPECT_EQ(nucleo::espacos_simples(s), c["espacos_simples"].get<std::string>());
        EXPECT_EQ(nucleo::controles_em_espaco(s), c["sem_controles"].get<std::string>());
        EXPECT_EQ(nucleo::cortar(s, 3), c["corte3"].get<std::string>());
        EXPECT_EQ(nucleo::fatia(s, -4, -1), c["fatia"].get<std::string>());
    }
}

TEST(Texto, Utf8InvalidoViraSubstitutoComoNoPython) {
    const auto tabela = fixtures::ler_json("texto/utf8_ruim.json");
    for (const auto& c : tabela) {
        const std::string bytes = fixtures::de_hex_bytes(c[0].get<std::string>());
        const std::string esperado = c[1];
        SCOPED_TRACE("bytes: " + c[0].get<std::string>());
        EXPECT_EQ(nucleo::utf8_substituir(bytes), esperado);
        EXPECT_EQ(nucleo::utf8_valido(bytes), bytes == esperado);
        // Every other function reads bad bytes the same way.
        EXPECT_EQ(nucleo::tamanho(bytes), nucleo::decodificar(esperado).size());
        EXPECT_EQ(nucleo::cortar(bytes, 100), esperado);
    }
}

TEST(Texto, CorteNuncaParteUmCaractere) {
    // 4000 code points of a 2-byte letter are 8000 bytes; a byte cut would split one.
    std::string longo;
    for (int i = 0; i < 4001; ++i) longo += "ç";
    const auto c = nucleo::cortar(longo, 4000);
    EXPECT_EQ(c.size(), 8000u);
    EXPECT_TRUE(nucleo::utf8_valido(c));
    EXPECT_EQ(nucleo::cortar("🔥ab", 1), "🔥");
    EXPECT_EQ(nucleo::cortar("ab", 10), "ab");
    EXPECT_EQ(nucleo::cortar("ab", 0), "");
}

TEST(Texto, SplitComSeparadorEStripComCaracteres) {
    struct Caso {
        std::string s, sep;
        int max;
        std::vector<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"a,b,,c", ",", -1, {"a", "b", "", "c"}},
        {"a,b,c", ",", 1, {"a", "b,c"}},
        {"", ",", -1, {""}},
        {",", ",", -1, {"", ""}},
        {"ação::é::", "::", -1, {"ação", "é", ""}},
    };
    for (const auto& c : casos) EXPECT_EQ(nucleo::split(c.s, c.sep, c.max), c.esperado) << c.s;
    EXPECT_EQ(nucleo::strip("\"\"Zé\"\"", "\""), "Zé");
    EXPECT_EQ(nucleo::strip("\" \"", "\""), " ");
    EXPECT_EQ(nucleo::strip("çaç", "ç"), "a");
    EXPECT_EQ(nucleo::strip("xyz", ""), "xyz");
}

TEST(Texto, NfdSemMnEValorDecimal) {
  EXPECT_EQ(nucleo::sem_mn(nucleo::nfd("Ação x² ﬁ Ǆ")), "Acao x² ﬁ Ǆ");  // canonical only
  EXPECT_EQ(nucleo::nfd("ç"), "c\xCC\xA7");
  // U+0903 is a spacing mark with no combining class; U+0345 is Mn with class 240.
  EXPECT_EQ(nucleo::sem_mn("\xE0\xA4\x83\xCD\x85"), "\xE0\xA4\x83");
  const std::pair<char32_t, int> digitos[] = {{U'0', 0}, {U'9', 9},   {U'\u0663', 3},  {U'\uFF17', 7},
                                              {U'\U0001D7CE', 0}, {U'\U0001D7D9', 1}, {U'\U0001D7FF', 9},
                                              {U'a', -1}, {U'\u00B2', -1}, {U'\u2166', -1}};
  for (const auto& [c, v] : digitos) EXPECT_EQ(nucleo::valor_decimal(c), v) << static_cast<unsigned>(c);
}
