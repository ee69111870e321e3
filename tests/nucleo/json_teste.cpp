// JSON styles against CPython's json module, byte for byte (tests/fixtures/json/gerar.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <iterator>
#include <map>

#include "apoio/json_igual.hpp"
#include "fixtures.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"

using nucleo::EstiloJson;

TEST(Json, EstilosIguaisAoPython) {
    const std::map<std::string, EstiloJson> estilos = {
        {"arquivo", nucleo::ESTILO_ARQUIVO},
        {"mensagem", nucleo::ESTILO_MENSAGEM},
        {"compacto", nucleo::ESTILO_COMPACTO},
        {"mensagem_utf8", {.ascii = false}},
        {"compacto_utf8", {.sep_item = ",", .sep_chave = ":", .ascii = false}},
        {"ordenado", {.ordenar = true}},
        {"ordenado_compacto_utf8", {.sep_item = ",", .sep_chave = ":", .ascii = false, .ordenar = true}},
        {"indentado_ascii", {.indentacao = 2, .sep_item = ","}},
        {"indent4_ordenado", {.indentacao = 4, .sep_item = ",", .ascii = false, .ordenar = true}},
    };
    const auto tabela = fixtures::ler_json("json/estilos.json");
    ASSERT_GE(tabela.size(), 8u);
    for (const auto& caso : tabela) {
        const std::string entrada = caso["entrada"];
        SCOPED_TRACE(entrada);
        const auto v = nucleo::ler_json(entrada);
        for (const auto& [nome, esperado] : caso["saidas"].items()) {
            ASSERT_TRUE(estilos.count(nome)) << nome;
            EXPECT_EQ(nucleo::dumps(v, estilos.at(nome)), esperado.get<std::string>()) << nome;
        }
        EXPECT_EQ(nucleo::str_python(v), caso["str"].get<std::string>());
        EXPECT_EQ(nucleo::repr_python(v), caso["repr"].get<std::string>());
    }
}

TEST(Json, InteirosEReaisFicamSeparados) {
    const auto v = nucleo::ler_json("[8, 8.0, -0.0, 1e16, 10000000000000000, 0.0001, 1e-05]");
    EXPECT_EQ(nucleo::dumps(v), "[8, 8.0, -0.0, 1e+16, 10000000000000000, 0.0001, 1e-05]");
    nucleo::json o;
    o["i"] = 8;
    o["r"] = 8.0;
    EXPECT_EQ(nucleo::dumps(o, nucleo::ESTILO_COMPACTO), "{\"i\":8,\"r\":8.0}");
}

TEST(Json, LeituraComBomENaoFinitos) {
    EXPECT_EQ(nucleo::ler_json("\xEF\xBB\xBF{\"a\": [1]}"), nucleo::ler_json("{\"a\": [1]}"));
    const auto v = nucleo::ler_json("{\"NaN\": \"Infinity\", \"x\": [NaN, -Infinity], \"s\": \"a\\\"NaN\"}");
    EXPECT_EQ(v["NaN"], "Infinity");
    EXPECT_TRUE(std::isnan(v["x"][0].get<double>()));
    EXPECT_EQ(v["x"][1].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(v["s"], "a\"NaN");
    // Past the double range a real reads as an infinity; an integer past 64 bits as a real.
    EXPECT_EQ(nucleo::dumps(nucleo::ler_json("[1e400, -1E+999, 1e-400, 2.5, -7, 0]")),
              "[Infinity, -Infinity, 0.0, 2.5, -7, 0]");
    EXPECT_EQ(nucleo::dumps(nucleo::ler_json("[18446744073709551616, -9223372036854775809]")),
              "[1.8446744073709552e+19, -9.223372036854776e+18]");
}

TEST(Json, ErrosViramErroJson) {
    for (const char* ruim : {"", "{", "{\"a\": }", "[1,]", "\xEF\xBB\xBF", "{'a': 1}", "nan", "[1] x"})
        EXPECT_THROW(nucleo::ler_json(ruim), nucleo::ErroJson) << ruim;
    // The message goes into Portuguese lines for people: where the text stops being JSON.
    const std::pair<const char*, const char*> mensagens[] = {
        {"{\"a\": }", "JSON inválido na linha 1, coluna 7"},
        {"{\n  \"ação\": 1,\n  x\n}", "JSON inválido na linha 3, coluna 3"},
        {"{\"a\": [1, 2", "o texto acaba antes do fim do JSON (linha 1, coluna 12)"},
        {"", "o texto acaba antes do fim do JSON (linha 1, coluna 1)"},
    };
    for (const auto& [ruim, msg] : mensagens) {
        try {
            nucleo::ler_json(ruim);
            ADD_FAILURE() << ruim;
        } catch (const nucleo::ErroJson& e) {
            EXPECT_EQ(std::string(e.what()), msg) << ruim;
        }
    }
    EstiloJson sem_nan;
    sem_nan.permitir_nan = false;
    EXPECT_THROW(nucleo::dumps(nucleo::json(std::nan("")), sem_nan), nucleo::ErroJson);
}

TEST(Json, TextoInvalidoSaiComoSubstituto) {
    EXPECT_EQ(nucleo::string_json("a\xFF" "b"), "\"a\\ufffdb\"");
    EXPECT_EQ(nucleo::string_json("a\xFF" "b", false), "\"a\xEF\xBF\xBD" "b\"");
    EXPECT_EQ(nucleo::string_json("😀"), "\"\\ud83d\\ude00\"");
}

// Any bytes are written as their decoding is: each code point of decodificar, escaped as JSON asks
// (the writer copies plain runs and valid sequences without decoding them).
TEST(Json, TextoDeBytesQuaisquerComoASuaDecodificacao) {
    auto esperado = [](const std::string& bytes, bool ascii) {
        std::string r = "\"";
        for (char32_t c : nucleo::decodificar(bytes)) {
            const std::map<char32_t, std::string> curtos = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"},
                                                           {'\t', "\\t"}, {'\b', "\\b"}, {'\f', "\\f"}};
            char b[16];
            if (auto it = curtos.find(c); it != curtos.end()) {
                r += it->second;
            } else if (c < 0x20 || (ascii && c >= 0x7F && c < 0x10000)) {
                std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(c));
                r += b;
            } else if (ascii && c >= 0x10000) {
                std::snprintf(b, sizeof b, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 | ((c - 0x10000) >> 10)),
                              static_cast<unsigned>(0xDC00 | ((c - 0x10000) & 0x3FF)));
                r += b;
            } else {
                nucleo::anexar_utf8(r, c);
            }
        }
        return r + "\"";
    };
    const std::string pedacos[] = {"a", "Z ", "\"", "\\", "\n", "\x01", "\x7f", "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                   "\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF", "\x80"};
    unsigned semente = 7;
    for (int caso = 0; caso < 3000; ++caso) {
        std::string bytes;
        const int n = static_cast<int>(semente % 12);
        for (int k = 0; k < n; ++k) {
            semente = semente * 1103515245u + 12345u;
            bytes += pedacos[(semente >> 16) % std::size(pedacos)];
        }
        semente = semente * 1103515245u + 12345u;
        for (bool ascii : {true, false})
            EXPECT_EQ(nucleo::string_json(bytes, ascii), esperado(bytes, ascii)) << caso << " " << ascii;
    }
}

TEST(Json, LimitesDeEntradaDeFora) {
    const nucleo::LimitesJson lim{.bytes = 1000, .profundidade = 4, .chaves_objeto = 3, .valores = 16};
    struct Caso {
        std::string texto;
        bool aceito;
    };
    const Caso casos[] = {
        {R"({"a": [1, {"b": [2]}]})", true},            // four levels: the limit itself
        {R"({"a": [1, {"b": [[2]]}]})", false},         // five
        {R"(["[[[[[[", "{{{{{"])", true},                // brackets inside texts do not count
        {R"(["\"[[[[[[[", 1])", true},                   // nor after an escaped quote
        {R"({"a": 1, "b": 2, "c": 3})", true},
        {R"({"a": 1, "b": 2, "c": 3, "d": 4})", false},
        {R"([{"a": 1, "b": 2, "c": 3}, {"a": 1, "b": 2, "c": 3}])", true},  // per object
        {R"({"a:b:c:d": "x:y:z"})", true},              // colons inside texts do not count
        {std::string(1001, ' '), false},
        // The whole document's values, each key counted too: sixteen at most.
        {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]", true},    // the array and its fifteen
        {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]", false},
        {"[{},{},{},{},{},{},{}]", true},                    // empty containers count
        {"[{},{},{},{},{},{},{},{}]", false},
        {R"([{"a": 1}, {"a": 1}, {"a": 1}, {"a": 1}, {"a": 1}])", true},
        {R"([{"a": 1}, {"a": 1}, {"a": 1}, {"a": 1}, {"a": 1}, {"a": 1}])", false},  // keys count too
        {R"(["1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"])", true},      // commas inside texts do not count
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.substr(0, 60));
        EXPECT_EQ(nucleo::conferir_limites_json(c.texto, lim).empty(), c.aceito);
        if (c.aceito)
            EXPECT_NO_THROW(nucleo::ler_json_limitado(c.texto, lim));
        else
            EXPECT_THROW(nucleo::ler_json_limitado(c.texto, lim), nucleo::ErroJsonLimite);
    }
    // The frame that overflowed the stack: 30,000 nested arrays refused before any value exists.
    const std::string fundo = std::string(30000, '[') + std::string(30000, ']');
    EXPECT_THROW(nucleo::ler_json_limitado(fundo), nucleo::ErroJsonLimite);
    // Bad JSON within the limits is the parser's ordinary error.
    EXPECT_THROW(nucleo::ler_json_limitado("{\"a\": }"), nucleo::ErroJson);
}

// A long token the parser would fail on is refused before it: the reason names the byte and never
// copies the token. Long texts the parser takes are taken here too, whatever they hold.
TEST(Json, TokensLongosQueNaoSaoJson) {
    const std::string longo(100'000, 'A');
    struct Caso {
        std::string nome, texto, motivo;  // motivo: empty when accepted
    };
    const Caso casos[] = {
        {"número longo", "{\"a\": " + std::string(100'000, '7') + "}", "JSON inválido: número longo demais (byte 7;"},
        {"palavra longa", "[" + std::string(5000, 't') + "]", "JSON inválido: número longo demais (byte 2;"},
        {"número de 300", "[" + std::string(300, '7') + "]", ""},
        {"texto sem fim", "{\"dados\": \"" + longo, "JSON inválido: texto sem fim (começa no byte 11)"},
        {"texto curto sem fim", "[\"ab", "JSON inválido: texto sem fim (começa no byte 2)"},
        {"escape ruim no fim", "[\"" + longo + "\\x\"]", "JSON inválido: escape inválido num texto (byte 100003)"},
        {"barra no fim", "[\"" + longo + "\\\"", "JSON inválido: texto sem fim (começa no byte 2)"},
        {"\\u curto", "[\"" + longo + "\\u12\"]", "JSON inválido: escape inválido num texto"},
        {"metade de um par", "[\"" + longo + "\\ud800x\"]", "JSON inválido: escape inválido num texto"},
        {"segunda metade sozinha", "[\"" + longo + "\\udc00\"]", "JSON inválido: escape inválido num texto"},
        {"controle", "[\"" + longo + std::string(1, '\0') + "\"]", "JSON inválido: caractere de controle num texto (byte 100003)"},
        {"UTF-8 cortado", "[\"" + longo + "\xC3\"]", "JSON inválido: UTF-8 inválido num texto"},
        {"surrogado em UTF-8", "[\"" + longo + "\xED\xA0\x80\"]", "JSON inválido: UTF-8 inválido num texto"},
        {"longo e válido", "[\"" + longo + "\\ud83d\\ude00\\n\\/ç\xF0\x9F\x98\x80\"]", ""},
    };
    nucleo::LimitesJson lim;
    lim.bytes = 1u << 20;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string motivo = nucleo::conferir_limites_json(c.texto, lim);
        if (c.motivo.empty()) {
            EXPECT_EQ(motivo, "");
            EXPECT_EQ(nucleo::ler_json_limitado(c.texto, lim), nucleo::json::parse(c.texto));
        } else {
            EXPECT_EQ(motivo.rfind(c.motivo, 0), 0u) << motivo;
            EXPECT_LT(motivo.size(), 120u) << "o motivo copiou o texto";
            EXPECT_THROW(nucleo::ler_json_limitado(c.texto, lim), nucleo::ErroJsonLimite);
            EXPECT_ANY_THROW(const nucleo::json j = nucleo::json::parse(c.texto));  // the library agrees
        }
    }
}

// The reader builds objects in linear time; what it builds is what the library's own parser
// builds, repeated keys included (first place, last value), in small objects and in large ones.
// Texts that hold nothing to swap are read without the swapping pass: every form that holds
// something must still reach it, wherever it stands, and the rest read as the library reads them.
TEST(Json, NaoFinitosEmQualquerLugarDoTexto) {
    const struct {
        std::string texto, esperado;
    } casos[] = {
        {R"(["a\\", NaN])", R"(["a\\", NaN])"},                // an escaped backslash closes the string
        {R"(["a\"NaN", 1])", R"(["a\"NaN", 1])"},              // an escaped quote does not
        {"[true, false, 2e999]", "[true, false, Infinity]"},  // the e of true/false is no exponent
        {R"({"e": 1.5E+400, "E": "1e999"})", R"({"e": Infinity, "E": "1e999"})"},
        {R"({"x":[[-Infinity]]})", R"({"x": [[-Infinity]]})"},
        {"[" + std::string(320, '9') + ".5]", "[Infinity]"},  // too long for a double, no exponent
        {R"({"a": [1, 2.5, -3e2, "NaN"]})", R"({"a": [1, 2.5, -300.0, "NaN"]})"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto.substr(0, 60));
        EXPECT_EQ(nucleo::dumps(nucleo::ler_json(c.texto)), c.esperado);
    }
    // Nothing to swap: as the library reads them.
    for (const std::string& t : {"[" + std::string(300, '9') + ".5]", std::string(R"({"c": "Ele disse \"e\"", "n": 12.75})")}) {
        SCOPED_TRACE(t.substr(0, 60));
        EXPECT_EQ(nucleo::ler_json(t), nucleo::json::parse(t));
    }
}

TEST(Json, LeituraIgualAoParserDaBiblioteca) {
    std::string grande = "{";
    for (int i = 0; i < 40; ++i) grande += "\"k" + std::to_string(i % 30) + "\": [" + std::to_string(i) + "],";
    grande += "\"fim\": {\"a\": 1, \"a\": 2}}";
    const std::string textos[] = {
        R"({"b": 1, "a": 2, "b": 3})",
        R"([{"x": [1, {"y": null}]}, true, 2.5, -3, "ç"])",
        R"({"a": {"a": {"a": []}}, "z": {}})",
        grande,
    };
    for (const auto& t : textos) {
        SCOPED_TRACE(t.substr(0, 60));
        EXPECT_EQ(nucleo::ler_json(t), nucleo::json::parse(t));
        EXPECT_EQ(nucleo::dumps(nucleo::ler_json(t)), nucleo::dumps(nucleo::json::parse(t)));
    }
    // 120,000 keys (a large credits file): read whole, in the file's order; the per-key search of the
    // library's own builder would take minutes here.
    std::string muitas = "{";
    for (int i = 0; i < 120000; ++i) muitas += (i ? ",\"u" : "\"u") + std::to_string(i) + "\":" + std::to_string(i);
    muitas += "}";
    const auto v = nucleo::ler_json_limitado(muitas, {.bytes = 16u << 20, .profundidade = 64, .chaves_objeto = 200000});
    ASSERT_EQ(v.size(), 120000u);
    EXPECT_EQ(v.begin().key(), "u0");
    EXPECT_EQ(v.back(), 119999);
}

namespace {

// What ler_json gives: the value, or the message.
std::pair<std::optional<nucleo::json>, std::string> resultado(const std::function<nucleo::json()>& ler) {
    try {
        return {ler(), ""};
    } catch (const nucleo::ErroJson& e) {
        return {std::nullopt, e.what()};
    }
}

}  // namespace

// Peers' frames and panel bodies go through the direct reader; it must build what the library's
// reader builds, number kinds and the place of a repeated key included.
TEST(Json, LeitorDiretoDaOMesmoValorQueABiblioteca) {
    std::string muitas = "{";
    for (int i = 0; i < 40; ++i) muitas += "\"k" + std::to_string(i % 25) + "\": " + std::to_string(i) + ",";
    muitas += "\"k3\": \"ultimo\"}";
    const std::string textos[] = {
        R"({"event": "chat", "data": {"userId": "6812", "uniqueId": "ana_01", "nickname": "Ana 🌸 Çé",
            "comment": "diamante", "followRole": 1, "isModerator": false, "topGifterRank": null,
            "userBadges": [{"type": "pm_mt_moderator_im", "name": "Moderador"}], "createTime": "1735689600123"}})",
        "  \t\r\n[ 1 , -1 , 0 , -0 , 0.5 , -2.5e-3 , 1E+2 , 3e0 , 1.0 , 18446744073709551615 , -9223372036854775808 ]\n ",
        R"(["\"\\\/\b\f\n\r\t", "\u00e7\u00C7", "\ud83d\ude00", "\u0000x", "a\u2028b", "", "\u007f"])",
        "[\"\x7F\", \"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"]",
        R"({"b": 1, "a": 2, "b": {"c": [true, false, null]}, "a": []})",
        muitas,
        R"({"a": {"a": {"a": [[], {}, [[[]]]]}}, "z": {}})",
        "true", "null", "-7", "\"só\"", "{}", "[]",
    };
    for (const auto& t : textos) {
        SCOPED_TRACE(t.substr(0, 70));
        const auto direto = nucleo::detalhe::ler_json_direto(t);
        ASSERT_TRUE(direto.has_value());
        EXPECT_EQ("", apoio::diferenca_json(*direto, nucleo::detalhe::ler_json_biblioteca(t)));
        EXPECT_EQ("", apoio::diferenca_json(nucleo::ler_json(t), nucleo::json::parse(t)));
    }
    const auto v = *nucleo::detalhe::ler_json_direto(textos[1]);
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_integer() && !v[1].is_number_unsigned());
    EXPECT_TRUE(v[3].is_number_integer() && !v[3].is_number_unsigned());
    EXPECT_TRUE(v[8].is_number_float());
    const auto d = *nucleo::detalhe::ler_json_direto(textos[5]);
    EXPECT_EQ(d.size(), 25u);
    EXPECT_EQ(d["k3"], "ultimo");
    EXPECT_EQ(d.begin().key(), "k0");
}

// What the direct reader does not take, the library's reader decides: its value or its message.
TEST(Json, LeitorDiretoDeixaOResto) {
    const std::string fundo(200, '[');
    const std::string textos[] = {
        "\xEF\xBB\xBF{}", "\xEF\xBB\xBF\xEF\xBB\xBF[1]", fundo + std::string(200, ']'),
        "[18446744073709551616]", "[-9223372036854775809]", "[1e-400]",
        "[\"\\ud800\"]", "[\"\\udc00\"]", "[\"\\ud800\\u0041\"]", "[\"\\ud800x\"]", "[\"\\u12\"]", "[\"\\x\"]",
        "[\"\xC0\x80\"]", "[\"\xED\xA0\x80\"]", "[\"\xF5\x80\x80\x80\"]", "[\"\xE0\x9F\xBF\"]", "[\"\xC3\"]",
        "[\"\xF4\x90\x80\x80\"]", "[\"a\x01\"]", "[\"a\nb\"]", "[\"sem fim",
        "[1,]", "{\"a\": 1,}", "01", "1.", ".5", "+1", "-", "1e", "1e+", "tru", "nul", "[1 2]", "{\"a\" 1}",
        "{1: 2}", "{\"a\": 1}x", "[1] [2]", "", "   ", "[", "{\"a\":", "\"\\", std::string("[1]\0", 4),
        // Past 100 characters a number is the library's.
        "[" + std::string(101, '7') + "]", "[0." + std::string(99, '0') + "1]", "[-1" + std::string(100, '0') + "]",
    };
    for (const auto& t : textos) {
        SCOPED_TRACE(nucleo::repr_texto(t.substr(0, 40)));
        EXPECT_FALSE(nucleo::detalhe::ler_json_direto(t).has_value());
        const auto [valor, erro] = resultado([&] { return nucleo::ler_json(t); });
        std::string sem_bom = t;
        if (sem_bom.rfind("\xEF\xBB\xBF", 0) == 0) sem_bom.erase(0, 3);
        const auto [v_bib, e_bib] = resultado([&] { return nucleo::detalhe::ler_json_biblioteca(sem_bom); });
        EXPECT_EQ(erro, e_bib);
        ASSERT_EQ(valor.has_value(), v_bib.has_value());
        if (valor) { EXPECT_EQ("", apoio::diferenca_json(*valor, *v_bib)); }
    }
    // Reals past the double range are the reader's own infinities, read in both readers' turn.
    EXPECT_FALSE(nucleo::detalhe::ler_json_direto("[1e400]").has_value());
    EXPECT_EQ(nucleo::dumps(nucleo::ler_json("[1e400, -1e999]")), "[Infinity, -Infinity]");
    EXPECT_EQ(nucleo::ler_json("[18446744073709551616]")[0].get<double>(), 18446744073709551616.0);
}

// The bare words and the reals past the double range go through markers only a read knows: a text
// that spells a marker with escapes keeps its text, and a document of any depth is restored.
TEST(Json, NaoFinitosSemMarcaForjadaEEmQualquerFundo) {
    for (const std::string marca : {"nucleo-nao-finito-7f3a-inf", "nucleo-nao-finito-0000000000000000-inf"}) {
        std::string escapada = marca;
        escapada.replace(escapada.find('-'), 1, "\\u002d");
        const auto v = nucleo::ler_json("{\"nome\": \"" + escapada + "\", \"x\": 1e999, \"y\": NaN}");
        ASSERT_TRUE(v["nome"].is_string()) << v.dump();
        EXPECT_EQ(v["nome"], marca);
        EXPECT_TRUE(std::isinf(v["x"].get<double>()));
        EXPECT_TRUE(std::isnan(v["y"].get<double>()));
    }
    const std::size_t fundo = 100000;
    for (const char* dentro : {"NaN", "-Infinity", "1e999"}) {
        SCOPED_TRACE(dentro);
        const auto v = nucleo::ler_json(std::string(fundo, '[') + dentro + std::string(fundo, ']'));
        const nucleo::json* p = &v;
        std::size_t n = 0;
        while (p->is_array() && p->size() == 1) {
            p = &(*p)[0];
            ++n;
        }
        EXPECT_EQ(n, fundo);
        ASSERT_TRUE(p->is_number_float());
        EXPECT_FALSE(std::isfinite(p->get<double>()));
    }
}
