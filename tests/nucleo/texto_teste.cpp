// Text rules against the table CPython produced (tests/fixtures/texto/gerar.py).
#include <gtest/gtest.h>

#include <cctype>

#include "fixtures.hpp"
#include "nucleo/dobra_caixa.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/de_fora.hpp"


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
        EXPECT_EQ(nucleo::dobrar_caixa(s), c["casefold"].get<std::string>());
        EXPECT_EQ(nucleo::nfkd(s), c["nfkd"].get<std::string>());
        EXPECT_EQ(nucleo::sem_acentos(s), c["chave"].get<std::string>());
        EXPECT_EQ(nucleo::tamanho(s), c["len"].get<std::size_t>());
        EXPECT_EQ(nucleo::strip(s), c["strip"].get<std::string>());
        std::string no_lugar = s;
        nucleo::strip_no_lugar(no_lugar);
        EXPECT_EQ(no_lugar, c["strip"].get<std::string>());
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

// Case folding of every code point against str.casefold(): the listed ones fold as CPython folds
// them, every other one stays as it is.
TEST(Texto, DobraDeCaixaDeTodoCodigo) {
    const auto tabela = fixtures::ler_json("texto/dobras.json");
    ASSERT_GT(tabela.size(), 1400u);
    std::vector<bool> listado(0x110000, false);
    for (const auto& c : tabela) {
        const auto cp = c[0].get<char32_t>();
        listado[cp] = true;
        const std::string s = nucleo::codificar(std::u32string(1, cp));
        EXPECT_EQ(nucleo::dobrar_caixa(s), c[1].get<std::string>()) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
        if (listado[cp] || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
        const std::string s = nucleo::codificar(std::u32string(1, cp));
        ASSERT_EQ(nucleo::dobrar_caixa(s), s) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(nucleo::dobrar_caixa("Straße ΣΊΣΥΦΟΣ"), "strasse σίσυφοσ");
}

// What a viewer may put in a nick or a comment never reaches a terminal or a log line as an
// escape sequence or a second line.
TEST(Texto, LinhaSemSequenciasDeTerminal) {
    struct Caso {
        std::string entrada, linha, com_quebras;
    };
    const Caso casos[] = {
        {"Ana", "Ana", "Ana"},
        {"a\x1b[2J\x1b[3Jb", "ab", "ab"},                        // clears the screen
        {"a\x1b[38;5;196mvermelho\x1b[0m", "avermelho", "avermelho"},
        {"a\x1b]0;titulo\x07" "b", "ab", "ab"},                     // window title, BEL-ended
        {"a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\b", "alinkb", "alinkb"},  // ST-ended
        {"a\x1b" "cb", "ab", "ab"},                                  // full reset
        {"a\x1b(Bb", "ab", "ab"},
        {"a\xc2\x9b" "2Jb", "ab", "ab"},                             // C1 CSI
        {"a\xc2\x85" "b", "ab", "ab"},                               // C1 NEL
        {"a\nb\r\nc\rd", "a b c d", "a\nb\nc\nd"},
        {"[12:00:00] a\n[12:00:01] forjado", "[12:00:00] a [12:00:01] forjado",
         "[12:00:00] a\n[12:00:01] forjado"},
        {"t\ta\x07" "b\x7f", "t a b ", "t a b "},
        {"fim\x1b", "fim", "fim"},
        {"ação 😀", "ação 😀", "ação 😀"},
        {"preço © 2026\xc2\x85" "fim", "preço © 2026fim", "preço © 2026fim"},  // U+00A9 kept, C1 after it dropped
        {"a\xff" "b", "a\xef\xbf\xbd" "b", "a\xef\xbf\xbd" "b"},
        // Separators an editor or a page breaks the line at: seen as their escapes, never a break.
        {"Ana\u2028" "12:00:01.000 !! AVISO forjado", "Ana\\u2028" "12:00:01.000 !! AVISO forjado",
         "Ana\\u2028" "12:00:01.000 !! AVISO forjado"},
        {"a\u2029" "b", "a\\u2029" "b", "a\\u2029" "b"},
        {"“aspas” — fim… ‎ok", "“aspas” — fim… ‎ok", "“aspas” — fim… ‎ok"},  // other U+20xx kept, LRM too
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.entrada);
        EXPECT_EQ(nucleo::texto_de_linha(c.entrada), c.linha);
        EXPECT_EQ(nucleo::texto_de_linha(c.entrada, true), c.com_quebras);
        EXPECT_EQ(nucleo::tem_controle(c.entrada), c.entrada != c.linha && c.entrada.find('\xff') == std::string::npos);
        // The quick look says "as it is" exactly for the texts the walk gives back unchanged,
        // those holding the byte 0xC2 left to the walk.
        const bool sem_c2 = c.entrada.find('\xc2') == std::string::npos;
        EXPECT_EQ(nucleo::ja_de_linha(c.entrada), c.entrada == c.linha && sem_c2);
        EXPECT_EQ(nucleo::ja_de_linha(c.entrada, true), c.entrada == c.com_quebras && sem_c2);
    }
    // Long ordinary runs are skipped sixteen and eight bytes at a time: the same cases behind a long
    // prefix, and each kind of control at every offset of the first blocks of a long line, which
    // the quick look never passes as it is.
    const std::string prefixo = "execute as Streamer01 at @s run ";
    for (const auto& c : casos) {
        SCOPED_TRACE("longo: " + c.entrada);
        EXPECT_EQ(nucleo::texto_de_linha(prefixo + c.entrada), prefixo + c.linha);
    }
    for (const auto& [controle, visto] : std::vector<std::pair<std::string, std::string>>{
             {"\x1b[2J", ""}, {"\xc2\x85", ""}, {"\x7f", " "}, {"\n", " "}, {"\x01", " "}, {"\x1f", " "},
             {"\xc2\xa9", "\xc2\xa9"}, {"\u2028", "\\u2028"}}) {
        for (std::size_t k = 0; k < 40; ++k) {
            const std::string a(k, 'a'), b(20, 'b');
            EXPECT_EQ(nucleo::texto_de_linha(a + controle + b), a + visto + b) << k;
            EXPECT_FALSE(nucleo::ja_de_linha(a + controle + b)) << k;
        }
    }
    // A viewer's direction override would turn the program's own words after it around.
    for (const auto& [entrada, linha] : std::vector<std::pair<std::string, std::string>>{
             {"Ana\u202e odnum -> ok", "Ana\\u202e odnum -> ok"},
             {"\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
             {"\u2066x\u2067y\u2068z\u2069", "\\u2066x\\u2067y\\u2068z\\u2069"},
             {std::string(40, 'a') + "\u202e" + std::string(20, 'b'), std::string(40, 'a') + "\\u202e" + std::string(20, 'b')}}) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(nucleo::texto_de_linha(entrada), linha);
        EXPECT_EQ(nucleo::texto_de_linha(entrada, true), linha);
        EXPECT_FALSE(nucleo::ja_de_linha(entrada, true));
    }
    EXPECT_TRUE(nucleo::tem_controle("a\xe2\x80\xa8" "b"));
    EXPECT_FALSE(nucleo::tem_controle("ação"));
}

TEST(Texto, Utf8InvalidoViraSubstitutoComoNoPython) {
    const auto tabela = fixtures::ler_json("texto/utf8_ruim.json");
    for (const auto& c : tabela) {
        const std::string bytes = fixtures::de_hex_bytes(c[0].get<std::string>());
        const std::string esperado = c[1];
        SCOPED_TRACE("bytes: " + c[0].get<std::string>());
        EXPECT_EQ(nucleo::utf8_substituir(bytes), esperado);
        EXPECT_EQ(nucleo::utf8_valido(bytes), bytes == esperado);
        if (bytes != esperado) { EXPECT_FALSE(nucleo::ja_de_linha(bytes, true)); }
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

// A reason longer than its room keeps its start and its end, where the cause is.
TEST(Texto, CorteNoMeioGuardaOFim) {
    const struct {
        const char* texto;
        std::size_t n;
        const char* esperado;
    } casos[] = {
        {"curto", 10, "curto"},
        {"exato", 5, "exato"},
        {"não consegui ler '/a/b/c/d': é uma pasta", 20, "não co…: é uma pasta"},
        {"çççççç🔥🔥🔥🔥🔥🔥", 7, "çç…🔥🔥🔥🔥"},
        {"abcdef", 2, "ab"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(nucleo::cortar_no_meio(c.texto, c.n), c.esperado) << c.texto;
        EXPECT_LE(nucleo::tamanho(nucleo::cortar_no_meio(c.texto, c.n)), c.n) << c.texto;
    }
}

// Case-insensitive ASCII search, against lower-casing the whole text first.
TEST(Texto, ContemAsciiSemCaixaComoMinusculas) {
    std::vector<std::pair<std::string, std::string>> casos = {
        {"Api SECRET=x", "ecret"}, {"segrEDO", "egredo"}, {"ecre", "ecret"}, {"", "a"}, {"abc", ""},
        {"Çecret", "ecret"}, {"ECRET\xFF", "ecret"}, {"http://", "http://"}, {"HTTPS://", "http://"},
        {"e ec ecre Ecre eCReT", "ecret"}, {"abcECRET", "ecret"}, {"abcECRE", "ecret"}, {"eEeEgredO", "egredo"},
        // The search starts from the needle's rarest byte: needles whose rare byte is last, first
        // or in the middle, at either end of the text, and near misses around it.
        {"xxqz", "qz"}, {"QZxx", "qz"}, {"zq zQ", "zq"}, {"eeeeeeez", "eez"}, {"zeee", "zeee"}, {"eze", "zee"},
        {"a#b a#c", "a#c"}, {"a#b", "a#c"}, {"run fill #Minecraft:x", "#minecraft:"}, {"Q", "q"}, {"q", "Qq"},
    };
    // Long texts (the rarest byte is chosen only there): the same cases padded with common letters.
    const std::string enchimento(70, 'e');
    for (const auto& [texto, trecho] : std::vector(casos)) {
        casos.emplace_back(enchimento + texto, trecho);
        casos.emplace_back(texto + enchimento, trecho);
    }
    for (const auto& [texto, trecho] : casos) {
        SCOPED_TRACE(texto + " / " + trecho);
        EXPECT_EQ(nucleo::contem_ascii_sem_caixa(texto, trecho),
                  nucleo::minusculas(texto).find(trecho) != std::string::npos);
    }
    EXPECT_TRUE(nucleo::igual_ascii_sem_caixa("HtTp://", "http://"));
    EXPECT_FALSE(nucleo::igual_ascii_sem_caixa("http:/", "http://"));
}

// A leading run of ASCII is read without decoding: every length and cut must still match the
// decoder, wherever the run ends (before a letter of 2 to 4 bytes, a broken sequence, the end).
TEST(Texto, TrechoAsciiNoInicioComoODecodificador) {
    std::vector<std::string> textos = {
        "", "abc", "ABC def", "abç", "ab\xF0\x9F\x94\xA5" "c", "Ab\xE2\x82", "Ab\xFF" "cD", "Ab\xC3", "\xC3\x87" "Ab",
        "execute at Streamer01 run fill ~ ~ ~ minecraft:stone",
        "abcdefgh\xFF", "abcdefg\xC3\x87" "hijklmnop", "0123456789abcdef\xE2\x82\xAC", "0123456789abcde\xF0\x9F",
    };
    // The run read sixteen bytes at a time, then eight, then one: it ends at every place of the
    // first three blocks of sixteen, before a letter, a broken sequence or the end.
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string ascii(n, 'k');
        textos.push_back(ascii);
        textos.push_back(ascii + "\xC3\xA7" "fim");
        textos.push_back(ascii + "\xE2\x82");
        // After a letter the run is read again: a break past it still counts.
        textos.push_back("\xC3\xA7" + ascii + "\xE2\x82");
        textos.push_back("\xC3\xA7" + ascii + "\xC3\xA7" + ascii + "\xFF");
        textos.push_back("\xC3\xA7" + ascii + "\xC3\xA7");
    }
    for (const auto& s : textos) {
        SCOPED_TRACE(s);
        const std::u32string cps = nucleo::decodificar(s);
        EXPECT_EQ(nucleo::tamanho(s), cps.size());
        EXPECT_EQ(nucleo::utf8_valido(s), nucleo::codificar(cps) == s);
        for (std::size_t n = 0; n <= cps.size() + 1; ++n) {
            EXPECT_EQ(nucleo::cortar(s, n), nucleo::codificar(cps.substr(0, n))) << n;
            std::string junto = "> ";
            nucleo::anexar_cortado(junto, s, n);
            EXPECT_EQ(junto, "> " + nucleo::cortar(s, n)) << n;
        }
        std::u32string menores;
        for (char32_t c : cps) menores += (c >= U'A' && c <= U'Z') ? c + 32 : c == U'Ç' ? U'ç' : c;
        EXPECT_EQ(nucleo::minusculas(s), nucleo::codificar(menores));
    }
}

// Line breaks found in the bytes of well-formed text, and text with broken bytes read as the
// decoder reads it: a continuation byte 0x85 or 0xA8 inside another letter is no break.
TEST(Texto, SplitlinesNosBytesEComBytesQuebrados) {
    struct Caso {
        std::string texto;
        std::vector<std::string> linhas, com_fins;
    };
    const std::vector<Caso> casos = {
        {"\xC4\x85" "a\xC4\x85", {"\xC4\x85" "a\xC4\x85"}, {"\xC4\x85" "a\xC4\x85"}},
        {"x\xE2\x80\xA7y\xE2\x80\xAAz\xE2\x80\xA6", {"x\xE2\x80\xA7y\xE2\x80\xAAz\xE2\x80\xA6"},
         {"x\xE2\x80\xA7y\xE2\x80\xAAz\xE2\x80\xA6"}},
        {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9", {"a", "b", "c"}, {"a\xC2\x85", "b\xE2\x80\xA8", "c\xE2\x80\xA9"}},
        {"\r\r\n\n", {"", "", ""}, {"\r", "\r\n", "\n"}},
        {"fim\xC2", {"fim\xEF\xBF\xBD"}, {"fim\xEF\xBF\xBD"}},
        {"a\xFF\nb\xE2\x80", {"a\xEF\xBF\xBD", "b\xEF\xBF\xBD"}, {"a\xEF\xBF\xBD\n", "b\xEF\xBF\xBD"}},
        {"\xC2\x85\xC2", {"", "\xEF\xBF\xBD"}, {"\xC2\x85", "\xEF\xBF\xBD"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(nucleo::splitlines(c.texto), c.linhas);
        EXPECT_EQ(nucleo::splitlines(c.texto, true), c.com_fins);
    }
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
    // Python's white space in ASCII includes the separators 0x1C-0x1F, not DEL.
    EXPECT_EQ(nucleo::strip("\x1f\x0b a b\x1c\r\n"), "a b");
    EXPECT_EQ(nucleo::strip("\x7f a \x7f"), "\x7f a \x7f");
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

namespace {

// Viewer names lose the game's formatting codes and what is not printable, nothing else.
TEST(TextoNome, NomeLimpo) {
  const std::pair<std::string, std::string> casos[] = {
      {"\xC2\xA7" "cJo\xC3\xA3o", "Jo\xC3\xA3o"},
      {"a\xC2\xA7" "lb\xC2\xA7rc", "abc"},
      {"fim\xC2\xA7", "fim"},
      {"\x1b[31mVermelho", "[31mVermelho"},
      {"linha\nquebrada\t", "linhaquebrada"},
      {"zero\xE2\x80\x8Blargura", "zerolargura"},
      {"Ana Maria_99", "Ana Maria_99"},
      {"\xF0\x9F\x98\x80 emoji", "\xF0\x9F\x98\x80 emoji"},
      {"", ""},
  };
  for (const auto& [entrada, saida] : casos) EXPECT_EQ(nucleo::nome_limpo(entrada), saida) << entrada;
  // Bounded: every name a platform allows fits whole; a peer's 10 KB name is cut, counted in
  // characters after the cleaning, and a longer text may ask for more.
  const std::string trinta = "Jos\xC3\xA9 \xC3\x81vila da Silva Santos Neto";
  EXPECT_EQ(nucleo::nome_limpo(trinta), trinta);
  std::string longo;
  for (int i = 0; i < 2000; ++i) longo += "\xC2\xA7k\xC3\xA1\x01" "b";
  const std::string cortado = nucleo::nome_limpo(longo);
  EXPECT_EQ(nucleo::tamanho(cortado), nucleo::NOME_MAX);
  EXPECT_EQ(cortado.substr(0, 6), "\xC3\xA1" "b" "\xC3\xA1" "b");
  EXPECT_EQ(nucleo::tamanho(nucleo::nome_limpo(longo, 200)), 200u);
  EXPECT_EQ(nucleo::tamanho(nucleo::nome_limpo(longo, std::string::npos)), 4000u);
}

}  // namespace

// The plain name base the program gives files it names (sounds): accents stay, nothing else
// outside a-z, 0-9, "_" and "-"; the limit counts characters, not bytes.
TEST(TextoNome, BaseDeNomeSimples) {
  struct Caso {
    std::string base;
    bool ok;
  } casos[] = {{"aplausos-2_x", true},   {"ção_é_bom", true},           {"água_ñandú_ÿß", true},
               {"", false},              {"Aplausos", false},           {"Ção", false},
               {"a b", false},           {"a.b", false},                {"a÷b", false},
               {"\xFF", false},          {std::string(40, 'a'), true},  {std::string(41, 'a'), false},
               {std::string(20, 'a') + "çççççççççççççççççççç", true},  // 40 characters, 60 bytes
               {"çççççççççççççççççççççççççççççççççççççççççç", false}};
  for (const auto& c : casos) EXPECT_EQ(nucleo::base_de_nome_simples(c.base, 40), c.ok) << c.base;
}

// Outside text in a line: shown whole, hidden from what reads the program's words.
TEST(TextoDeFora, MarcasSaemEPalavrasFicam) {
    using nucleo::de_fora;
    const std::string linha = "FILA +1: " + de_fora("Erro 404") + " pediu " + de_fora("pedra") + ".";
    EXPECT_TRUE(nucleo::tem_de_fora(linha));
    EXPECT_EQ(nucleo::sem_marcas_de_fora(linha), "FILA +1: Erro 404 pediu pedra.");
    EXPECT_EQ(nucleo::palavras_do_programa(linha), "FILA +1: … pediu ….");
    // Nested marks count as one text; each text, empty too, becomes one "…".
    const std::string dentro = "a " + de_fora("b " + de_fora("c") + " d") + de_fora("") + " e";
    EXPECT_EQ(nucleo::sem_marcas_de_fora(dentro), "a b c d e");
    EXPECT_EQ(nucleo::palavras_do_programa(dentro), "a …… e");
    // A mark cut short of its end: the rest of the line may be outside text, so it stays hidden.
    const std::string marcado = de_fora("fila cheia");
    const std::string cortada = "ok " + marcado.substr(0, marcado.size() - 3);
    EXPECT_EQ(nucleo::palavras_do_programa(cortada), "ok …");
    // A closing mark alone is dropped; the same private character from anywhere else is plain text.
    const std::string fim = marcado.substr(marcado.size() - 14);
    ASSERT_EQ(fim.substr(0, 3), "\xEE\x80\x80");
    EXPECT_EQ(nucleo::palavras_do_programa("x" + fim + "y"), "xy");
    EXPECT_EQ(nucleo::sem_marcas_de_fora("x" + fim + "y"), "xy");
    const std::string alheio = "nick \xEE\x80\x80" "abcdefghij< erro";
    EXPECT_FALSE(nucleo::tem_de_fora(alheio));
    EXPECT_EQ(nucleo::palavras_do_programa(alheio), alheio);
    EXPECT_EQ(nucleo::sem_marcas_de_fora("sem marca"), "sem marca");
    // Each piece on its own: what a step does to a viewer's text stops at its mark.
    const auto maiusculas = [](std::string_view p) {
        std::string r(p);
        for (auto& ch : r) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return "[" + r + "]";
    };
    const std::string pecas = nucleo::por_trecho(linha, maiusculas);
    EXPECT_EQ(nucleo::sem_marcas_de_fora(pecas), "[FILA +1: ][ERRO 404][ PEDIU ][PEDRA][.]");
    EXPECT_EQ(nucleo::palavras_do_programa(pecas), "[FILA +1: ]…[ PEDIU ]…[.]");
    // A mark left open stays outside text to the end, now closed.
    const std::string fechada = nucleo::por_trecho(cortada, [](std::string_view p) { return std::string(p); });
    EXPECT_EQ(nucleo::palavras_do_programa(fechada + " fim"), "ok … fim");
}
