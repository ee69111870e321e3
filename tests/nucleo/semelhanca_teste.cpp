// Fuzzy matching against CPython's difflib (tests/fixtures/semelhanca/gerar.py).
#include <gtest/gtest.h>

#include <stdexcept>

#include "fixtures.hpp"
#include "nucleo/semelhanca.hpp"
#include "nucleo/texto.hpp"

TEST(Semelhanca, ParesComoNoDifflib) {
    const auto tabela = fixtures::ler_json("semelhanca/pares.json");
    ASSERT_GE(tabela.size(), 60u);
    for (const auto& c : tabela) {
        const std::string a = c["a"], b = c["b"];
        SCOPED_TRACE("a: " + a.substr(0, 60) + " | b: " + b.substr(0, 60));
        nucleo::SequenceMatcher sm(nucleo::decodificar(a), nucleo::decodificar(b));
        std::vector<nucleo::SequenceMatcher::Bloco> esperados;
        for (const auto& x : c["blocos"]) esperados.push_back({x[0], x[1], x[2]});
        EXPECT_EQ(sm.get_matching_blocks(), esperados);
        // Exact equality: the same arithmetic must give the same double.
        EXPECT_EQ(sm.ratio(), c["ratio"].get<double>());
        EXPECT_EQ(sm.quick_ratio(), c["quick_ratio"].get<double>());
        EXPECT_EQ(sm.real_quick_ratio(), c["real_quick_ratio"].get<double>());
    }
}

TEST(Semelhanca, ConsultasComoNoDifflib) {
    const auto nomes = fixtures::ler_json("semelhanca/nomes1000.json").get<std::vector<std::string>>();
    ASSERT_EQ(nomes.size(), 1000u);
    const nucleo::BuscaAproximada busca(nomes);
    const auto consultas = fixtures::ler_json("semelhanca/consultas.json");
    ASSERT_EQ(consultas.size(), 200u);
    for (const auto& c : consultas) {
        const std::string q = c["q"];
        const int n = c["n"];
        const double cutoff = c["cutoff"];
        SCOPED_TRACE("consulta: '" + q + "' n=" + std::to_string(n) + " cutoff=" + std::to_string(cutoff));
        const auto esperado = c["resultado"].get<std::vector<std::string>>();
        EXPECT_EQ(nucleo::get_close_matches(q, nomes, n, cutoff), esperado);
        EXPECT_EQ(busca.proximos(q, n, cutoff), esperado);
    }
}

TEST(Semelhanca, EmpateDecididoPeloNomeMaior) {
    // All three score 2*2/6; the greater name comes first, as in CPython.
    EXPECT_EQ(nucleo::get_close_matches("abx", {"abc", "abe", "abd"}, 3, 0.5),
              (std::vector<std::string>{"abe", "abd", "abc"}));
    EXPECT_EQ(nucleo::get_close_matches("abx", {"abc", "abe", "abd"}, 1, 0.5), (std::vector<std::string>{"abe"}));
    EXPECT_TRUE(nucleo::get_close_matches("xyz", {"abc"}, 3, 0.1).empty());
    EXPECT_TRUE(nucleo::get_close_matches("abc", {}, 3, 0.6).empty());
}

TEST(Semelhanca, ParametrosInvalidos) {
    EXPECT_THROW(nucleo::get_close_matches("a", {"a"}, 0, 0.6), std::invalid_argument);
    EXPECT_THROW(nucleo::get_close_matches("a", {"a"}, 3, 1.5), std::invalid_argument);
    EXPECT_THROW(nucleo::get_close_matches("a", {"a"}, 3, -0.1), std::invalid_argument);
}

// The switch matters only from 200 code points: with autojunk on, a letter that fills a long
// request leaves the index, and a name made of it no longer matches (difflib: 0.0 against 0.9479).
TEST(Semelhanca, BuscaSemLixoNaoDescartaLetrasComuns) {
  const std::string longa = "zz" + std::string(220, 'a');
  const std::vector<std::string> nomes = {std::string(200, 'a')};
  const nucleo::BuscaAproximada com(nomes), sem(nomes, false);
  EXPECT_TRUE(com.proximos(longa, 1, 0.9).empty());
  ASSERT_EQ(sem.proximos(longa, 1, 0.9).size(), 1u);
  nucleo::SequenceMatcher sm(nucleo::decodificar(nomes[0]), nucleo::decodificar(longa), false);
  EXPECT_NEAR(sm.ratio(), 2.0 * 200 / 422, 1e-12);
}
