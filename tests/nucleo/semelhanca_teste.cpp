// Fuzzy matching against CPython's difflib (tests/fixtures/semelhanca/gerar.py).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "apoio/processo.hpp"
#include "fixtures.hpp"
#include "nucleo/json.hpp"
#include "nucleo/semelhanca.hpp"
#include "nucleo/texto.hpp"

TEST(Semelhanca, ParesComoNoDifflib) {
    const auto tabela = fixtures::ler_json("semelhanca/pares.json");
    ASSERT_GE(tabela.size(), 60u);
    for (const auto& c : tabela) {
        const std::string a = c["a"], b = c["b"];
        // The cut counts bytes and serves the failure message only; the whole strings are
        // compared.
        SCOPED_TRACE("a: " + a.substr(0, 60) + " | b: " + b.substr(0, 60));
        // difflib compares characters, so both sides are decoded first; otherwise "ç" would count
        // as two elements and shift the positions and the ratio.
        nucleo::SequenceMatcher sm(nucleo::decodificar(a), nucleo::decodificar(b));
        std::vector<nucleo::SequenceMatcher::Bloco> esperados;
        // The three numbers are the start in a, the start in b and the length, in difflib's order.
        for (const auto& x : c["blocos"]) esperados.push_back({x[0], x[1], x[2]});
        EXPECT_EQ(sm.get_matching_blocks(), esperados);
        // Exact equality: the same arithmetic must give the same double.
        EXPECT_EQ(sm.ratio(), c["ratio"].get<double>());
        // Both are upper bounds of ratio(): the first counts shared letters without their order,
        // the second looks at the lengths only. For "abc" and "cba" ratio is 2*1/6, while both
        // bounds are 1.0.
        EXPECT_EQ(sm.quick_ratio(), c["quick_ratio"].get<double>());
        EXPECT_EQ(sm.real_quick_ratio(), c["real_quick_ratio"].get<double>());
    }
}

TEST(Semelhanca, ConsultasComoNoDifflib) {
    const auto nomes = fixtures::ler_json("semelhanca/nomes1000.json").get<std::vector<std::string>>();
    ASSERT_EQ(nomes.size(), 1000u);
    // One prepared object answers all the queries, so anything a query left behind in it would
    // show in a later answer.
    const nucleo::BuscaAproximada busca(nomes);
    const auto consultas = fixtures::ler_json("semelhanca/consultas.json");
    ASSERT_EQ(consultas.size(), 200u);
    for (const auto& c : consultas) {
        const std::string q = c["q"];
        const int n = c["n"];
        const double cutoff = c["cutoff"];
        SCOPED_TRACE("consulta: '" + q + "' n=" + std::to_string(n) + " cutoff=" + std::to_string(cutoff));
        const auto esperado = c["resultado"].get<std::vector<std::string>>();
        // The free function takes the whole list on each call and the class has it prepared; both
        // must give Python's list, order included.
        EXPECT_EQ(nucleo::get_close_matches(q, nomes, n, cutoff), esperado);
        EXPECT_EQ(busca.proximos(q, n, cutoff), esperado);
    }
}

TEST(Semelhanca, EmpateDecididoPeloNomeMaior) {
    // All three score 2*2/6; the greater name comes first, as in CPython.
    EXPECT_EQ(nucleo::get_close_matches("abx", {"abc", "abe", "abd"}, 3, 0.5),
              (std::vector<std::string>{"abe", "abd", "abc"}));
    // The cut to n comes after the ordering, so of three equal scores the greatest name is the one
    // that stays.
    EXPECT_EQ(nucleo::get_close_matches("abx", {"abc", "abe", "abd"}, 1, 0.5), (std::vector<std::string>{"abe"}));
    // No letter in common gives a ratio of 0, below even this low cutoff. An empty list of names,
    // next, is an empty answer and no error.
    EXPECT_TRUE(nucleo::get_close_matches("xyz", {"abc"}, 3, 0.1).empty());
    EXPECT_TRUE(nucleo::get_close_matches("abc", {}, 3, 0.6).empty());
}

TEST(Semelhanca, ParametrosInvalidos) {
    // n must be at least 1 and the cutoff must lie between 0 and 1; difflib raises ValueError for
    // the same arguments.
    EXPECT_THROW(nucleo::get_close_matches("a", {"a"}, 0, 0.6), std::invalid_argument);
    EXPECT_THROW(nucleo::get_close_matches("a", {"a"}, 3, 1.5), std::invalid_argument);
    EXPECT_THROW(nucleo::get_close_matches("a", {"a"}, 3, -0.1), std::invalid_argument);
}

// The switch matters only from 200 code points: with autojunk on, a letter that fills a long
// request leaves the index, and a name made of it no longer matches (difflib: 0.0 against 0.9479).
TEST(Semelhanca, BuscaSemLixoNaoDescartaLetrasComuns) {
  // This makes 222 code points. The heuristic drops a letter seen more than 222/100 + 1 = 3 times,
  // so "a" goes and "z", seen twice, stays.
  const std::string longa = "zz" + std::string(220, 'a');
  const std::vector<std::string> nomes = {std::string(200, 'a')};
  // The second argument turns the heuristic off; left out, it is on.
  const nucleo::BuscaAproximada com(nomes), sem(nomes, false);
  EXPECT_TRUE(com.proximos(longa, 1, 0.9).empty());
  ASSERT_EQ(sem.proximos(longa, 1, 0.9).size(), 1u);
  // The query goes second, as in get_close_matches, because the index and its heuristic work on
  // the second sequence. The 200 shared letters over 200 + 222 give 0.9479.
  nucleo::SequenceMatcher sm(nucleo::decodificar(nomes[0]), nucleo::decodificar(longa), false);
  EXPECT_NEAR(sm.ratio(), 2.0 * 200 / 422, 1e-12);
}

// The prepared dictionary against CPython itself on random data made here: names and queries over
// a small alphabet (so characters repeat and counts matter), accents and an emoji, typos of the
// names, and a few queries long enough for the popular-element heuristic; the cutoffs the program
// uses. The results must be the very same lists.
TEST(Semelhanca, BuscaComoODifflibDoPythonEmDadosAleatorios) {
#ifdef _WIN32
    GTEST_SKIP() << "o oráculo é o python3 do Linux, que um programa do Windows não chama";
#endif
    // The seed is fixed so that a failing case can be produced again.
    std::mt19937 rnd(2024);
    // The double entries put equal letters side by side; a word's length is therefore drawn in
    // pieces, not in characters.
    const std::vector<std::string> letras = {"a", "e", "i", "o", "r", "s", "t", "n", "l", "d", " ", "_",
                                             "ã", "ç", "é", "õ", "🔥", "aa", "ee"};
    auto sorteio = [&](int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(rnd); };
    auto palavra = [&](int de, int ate) {
        std::string p;
        for (int k = sorteio(de, ate); k > 0; --k) p += letras[static_cast<std::size_t>(sorteio(0, static_cast<int>(letras.size()) - 1))];
        return p;
    };
    std::vector<std::string> nomes;
    for (int i = 0; i < 600; ++i) nomes.push_back(palavra(2, 14));
    nucleo::json consultas = nucleo::json::array();
    const double cortes[] = {0.6, 0.75, 0.82, 0.84, 0.88};
    for (int i = 0; i < 240; ++i) {
        // The typos are made on code points, so deleting or inserting cannot cut an accent or the
        // emoji in half.
        std::u32string q = nucleo::decodificar(nomes[static_cast<std::size_t>(sorteio(0, 599))]);
        // The check for empty keeps the range of positions from becoming 0 to -1.
        for (int k = sorteio(0, 2); k > 0 && !q.empty(); --k) {
            const auto pos = static_cast<std::size_t>(sorteio(0, static_cast<int>(q.size()) - 1));
            // The piece drawn may be "aa"; front() takes one code point, so each typo changes the
            // length by exactly one.
            if (sorteio(0, 1)) q.erase(pos, 1);
            else q.insert(pos, 1, nucleo::decodificar(palavra(1, 1)).front());
        }
        std::string texto = nucleo::codificar(q);
        if (i % 40 == 0) texto = palavra(120, 160);  // 200 code points and more
        // Drawn by itself and not from a name, so that queries with poor matches or none are tried
        // too.
        if (i % 40 == 1) texto = palavra(1, 20);
        // n repeats every 3 queries and the cutoff every 5, so 15 queries in a row pair each
        // cutoff with both values of n.
        consultas.push_back({{"q", texto}, {"n", i % 3 == 0 ? 3 : 1}, {"cutoff", cortes[i % 5]}});
    }
    // The process id keeps two runs at the same time out of each other's files.
    const auto pasta = std::filesystem::temp_directory_path() /
                       ("vantiro-semelhanca-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    {
        // The braces close the stream before python3 starts; text still in the buffer would be
        // missing from what it reads.
        std::ofstream f(pasta / "entrada.json", std::ios::binary);
        f << nucleo::json{{"nomes", nomes}, {"consultas", consultas}}.dump();
    }
    // The answers come out in the order of the queries, which is what lets them be compared by
    // index below.
    const std::string script =
        "import difflib, json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "r = [difflib.get_close_matches(c['q'], d['nomes'], c['n'], c['cutoff']) for c in d['consultas']]\n"
        "json.dump(r, open(sys.argv[2], 'w', encoding='utf-8'))\n";
    {
        std::ofstream f(pasta / "oraculo.py", std::ios::binary);
        f << script;
    }
    // Isolated (-I): a PYTHONHOME, PYTHONPATH or user site of whoever runs the tests is not read.
    const std::string cmd = "'" + apoio::python_da_maquina() + "' -I '" + (pasta / "oraculo.py").string() + "' '" + (pasta / "entrada.json").string() +
                            "' '" + (pasta / "saida.json").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "python3 is the oracle of this test";
    std::ifstream f(pasta / "saida.json", std::ios::binary);
    const auto esperados = nucleo::json::parse(f);
    // The answers are in memory by now, so the folder goes before the checks and a failed one
    // leaves no files behind.
    std::filesystem::remove_all(pasta);
    ASSERT_EQ(esperados.size(), consultas.size());
    const nucleo::BuscaAproximada busca(nomes);
    std::size_t com_achados = 0;
    for (std::size_t i = 0; i < consultas.size(); ++i) {
        const auto& c = consultas[i];
        const std::string q = c["q"];
        SCOPED_TRACE("consulta " + std::to_string(i) + ": '" + q + "'");
        const auto esperado = esperados[i].get<std::vector<std::string>>();
        EXPECT_EQ(busca.proximos(q, c["n"].get<int>(), c["cutoff"].get<double>()), esperado);
        // Counts the queries with an answer: if both sides gave empty lists throughout, the
        // comparisons alone would still pass.
        com_achados += !esperado.empty();
    }
    EXPECT_GT(com_achados, consultas.size() / 2) << "the data must exercise matches, not only misses";
}
