// The regex wrapper against CPython's re module (tests/fixtures/regex/gerar.py).
#include <gtest/gtest.h>

#include <thread>

#include "fixtures.hpp"
#include "nucleo/regex.hpp"

using J = nlohmann::ordered_json;

namespace {

// Builds the same shape as the fixture: null for no match, otherwise an array with the whole match
// first and then one entry per group. A group that took no part becomes null rather than "", so
// "(a)|b" on "b" gives ["b", null].
J descrever(const std::optional<nucleo::Casamento>& m) {
    if (!m) return J(nullptr);
    J r = J::array({m->grupo(0)});
    // Groups count from 1 and grupos() is itself a valid index, hence <=.
    for (std::size_t i = 1; i <= m->grupos(); ++i) {
        const auto g = m->grupo_opcional(i);
        r.push_back(g ? J(*g) : J(nullptr));
    }
    return r;
}

// Python's split puts None where a group in the separator took no part; null keeps that apart from
// an empty piece.
J lista_json(const std::vector<std::optional<std::string>>& v) {
    J r = J::array();
    for (const auto& x : v) r.push_back(x ? J(*x) : J(nullptr));
    return r;
}

}  // namespace

TEST(Regex, CasosComoNoPython) {
    const auto tabela = fixtures::ler_json("regex/casos.json");
    // A table that loads but holds few cases would let the loop pass with little checked.
    ASSERT_GT(tabela["casos"].size(), 500u);
    for (const auto& c : tabela["casos"]) {
        const std::string padrao = c["padrao"], texto = c["texto"];
        SCOPED_TRACE("padrão " + padrao + " texto '" + texto + "'");
        unsigned op = 0;
        if (c["ignorar_caixa"].get<bool>()) op |= nucleo::Regex::IGNORAR_CAIXA;
        if (c["multilinha"].get<bool>()) op |= nucleo::Regex::MULTILINHA;
        const nucleo::Regex re(padrao, op);
        // Stops here on a pattern that does not compile, since searching with it would throw
        // ErroRegex.
        ASSERT_TRUE(re.valido()) << re.erro();
        EXPECT_EQ(descrever(re.search(texto)), c["search"]);
        EXPECT_EQ(re.encontra(texto), !c["search"].is_null());
        EXPECT_EQ(descrever(re.match(texto)), c["match"]);
        EXPECT_EQ(descrever(re.fullmatch(texto)), c["fullmatch"]);
        // Python's findall gives plain strings for zero or one group and tuples from two groups
        // on; the wrapper has one method for each shape.
        if (re.grupos() <= 1) {
            EXPECT_EQ(J(re.findall(texto)), c["findall"]);
        } else {
            EXPECT_EQ(J(re.findall_grupos(texto)), c["findall"]);
        }
        EXPECT_EQ(lista_json(re.split(texto)), c["split"]);
        // At most one cut, with the rest left whole: "a,b,c" cut at "," gives "a" and "b,c".
        EXPECT_EQ(lista_json(re.split(texto, 1)), c["split1"]);
    }
}

TEST(Regex, TrocasComoNoPython) {
    const auto tabela = fixtures::ler_json("regex/casos.json");
    for (const auto& c : tabela["trocas"]) {
        const std::string padrao = c["padrao"], modelo = c["modelo"], texto = c["texto"];
        SCOPED_TRACE("padrão " + padrao + " modelo " + modelo + " texto '" + texto + "'");
        const nucleo::Regex re(padrao);
        EXPECT_EQ(re.sub(texto, modelo), c["tudo"].get<std::string>());
        // The third argument caps the replacements, so matches after the first stay as they were.
        EXPECT_EQ(re.sub(texto, modelo, 1), c["um"].get<std::string>());
    }
}

TEST(Regex, PadraoInvalidoEhUmValorQueSeRelata) {
    const auto tabela = fixtures::ler_json("regex/casos.json");
    for (const auto& p : tabela["invalidos"]) {
        // A bad pattern must not throw here; the object keeps the reason for erro().
        const nucleo::Regex re(p.get<std::string>());
        EXPECT_FALSE(re.valido()) << p;
        EXPECT_FALSE(re.erro().empty()) << p;
        // Using it reports the same reason instead of crashing.
        try {
            re.search("abc");
            ADD_FAILURE() << "usou padrão inválido " << p;
        } catch (const nucleo::ErroRegex& e) {
            EXPECT_NE(std::string(e.what()).find(re.erro()), std::string::npos);
        }
    }
    EXPECT_TRUE(nucleo::Regex("ok").erro().empty());
}

TEST(Regex, ModelosDeTrocaInvalidos) {
    const nucleo::Regex re("(a)");
    // The pattern has group 1 only, so \2 and the name have nothing to refer to; \q is no known
    // escape and the last template lacks its closing ">".
    EXPECT_THROW(re.sub("a", "\\2"), nucleo::ErroRegex);
    EXPECT_THROW(re.sub("a", "\\g<nome>"), nucleo::ErroRegex);
    EXPECT_THROW(re.sub("a", "\\q"), nucleo::ErroRegex);
    EXPECT_THROW(re.sub("a", "\\g<1"), nucleo::ErroRegex);
    EXPECT_EQ(re.sub("a", [](const nucleo::Casamento& m) { return "<" + m.grupo(1) + ">"; }), "<a>");
}

TEST(Regex, TextoComUtf8InvalidoNaoQuebra) {
    const nucleo::Regex re("\\w+");
    // The literal is split because a hex escape swallows all hex digits after it, and "c" and "d"
    // are hex digits. The final \xC3 is a lead byte with nothing after it.
    const std::string ruim = "ab\xFF" "cd\xC3";
    EXPECT_EQ(re.findall(ruim), (std::vector<std::string>{"ab", "cd"}));
    // The broken byte still takes up one position: x is 0, \xFF is 1, so the match starts at 2.
    EXPECT_EQ(nucleo::Regex("(?i)çã").search("x\xFF" "ÇÃ")->inicio(), 2u);
}

TEST(Regex, CompiladoUmaVezUsadoPorVariasThreads) {
    const nucleo::Regex re("(?i)(\\d+)x(\\d+)");
    std::vector<std::thread> ts;
    std::atomic<int> certos{0};
    // t is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const std::string s = "tam " + std::to_string(t) + "X" + std::to_string(i);
                const auto m = re.search(s);
                // Each text has its own numbers, such as "tam 3X17" giving "3" and "17", so match
                // state shared between threads would show as a wrong group.
                if (m && m->grupo(1) == std::to_string(t) && m->grupo(2) == std::to_string(i)) ++certos;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(certos.load(), 2000);
}
