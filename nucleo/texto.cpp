#include "nucleo/texto.hpp"
#include "nucleo/dobra_caixa.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <utf8proc.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VANTIRO_TEXTO_SSE2 1
#endif

namespace nucleo {

std::string juntar(std::initializer_list<std::string_view> partes) {
  std::size_t n = 0;
  for (std::string_view p : partes) n += p.size();
  std::string s;
  s.reserve(n);
  for (std::string_view p : partes) s.append(p);
  return s;
}

namespace {

constexpr char32_t SUBSTITUTO = 0xFFFD;

// Upper-case mappings that expand to more than one code point (Unicode's casing data,
// the unconditional ones); every other code point maps one to one.
struct Expansao {
    char32_t cp;
    const char32_t* maiusculas;
};
constexpr Expansao MAIUSCULAS_LONGAS[] = {
    {0x00DF, U"\U00000053\U00000053"},
    {0x0149, U"\U000002BC\U0000004E"},
    {0x01F0, U"\U0000004A\U0000030C"},
    {0x0390, U"\U00000399\U00000308\U00000301"},
    {0x03B0, U"\U000003A5\U00000308\U00000301"},
    {0x0587, U"\U00000535\U00000552"},
    {0x1E96, U"\U00000048\U00000331"},
    {0x1E97, U"\U00000054\U00000308"},
    {0x1E98, U"\U00000057\U0000030A"},
    {0x1E99, U"\U00000059\U0000030A"},
    {0x1E9A, U"\U00000041\U000002BE"},
    {0x1F50, U"\U000003A5\U00000313"},
    {0x1F52, U"\U000003A5\U00000313\U00000300"},
    {0x1F54, U"\U000003A5\U00000313\U00000301"},
    {0x1F56, U"\U000003A5\U00000313\U00000342"},
    {0x1F80, U"\U00001F08\U00000399"},
    {0x1F81, U"\U00001F09\U00000399"},
    {0x1F82, U"\U00001F0A\U00000399"},
    {0x1F83, U"\U00001F0B\U00000399"},
    {0x1F84, U"\U00001F0C\U00000399"},
    {0x1F85, U"\U00001F0D\U00000399"},
    {0x1F86, U"\U00001F0E\U00000399"},
    {0x1F87, U"\U00001F0F\U00000399"},
    {0x1F88, U"\U00001F08\U00000399"},
    {0x1F89, U"\U00001F09\U00000399"},
    {0x1F8A, U"\U00001F0A\U00000399"},
    {0x1F8B, U"\U00001F0B\U00000399"},
    {0x1F8C, U"\U00001F0C\U00000399"},
    {0x1F8D, U"\U00001F0D\U00000399"},
    {0x1F8E, U"\U00001F0E\U00000399"},
    {0x1F8F, U"\U00001F0F\U00000399"},
    {0x1F90, U"\U00001F28\U00000399"},
    {0x1F91, U"\U00001F29\U00000399"},
    {0x1F92, U"\U00001F2A\U00000399"},
    {0x1F93, U"\U00001F2B\U00000399"},
    {0x1F94, U"\U00001F2C\U00000399"},
    {0x1F95, U"\U00001F2D\U00000399"},
    {0x1F96, U"\U00001F2E\U00000399"},
    {0x1F97, U"\U00001F2F\U00000399"},
    {0x1F98, U"\U00001F28\U00000399"},
    {0x1F99, U"\U00001F29\U00000399"},
    {0x1F9A, U"\U00001F2A\U00000399"},
    {0x1F9B, U"\U00001F2B\U00000399"},
    {0x1F9C, U"\U00001F2C\U00000399"},
    {0x1F9D, U"\U00001F2D\U00000399"},
    {0x1F9E, U"\U00001F2E\U00000399"},
    {0x1F9F, U"\U00001F2F\U00000399"},
    {0x1FA0, U"\U00001F68\U00000399"},
    {0x1FA1, U"\U00001F69\U00000399"},
    {0x1FA2, U"\U00001F6A\U00000399"},
    {0x1FA3, U"\U00001F6B\U00000399"},
    {0x1FA4, U"\U00001F6C\U00000399"},
    {0x1FA5, U"\U00001F6D\U00000399"},
    {0x1FA6, U"\U00001F6E\U00000399"},
    {0x1FA7, U"\U00001F6F\U00000399"},
    {0x1FA8, U"\U00001F68\U00000399"},
    {0x1FA9, U"\U00001F69\U00000399"},
    {0x1FAA, U"\U00001F6A\U00000399"},
    {0x1FAB, U"\U00001F6B\U00000399"},
    {0x1FAC, U"\U00001F6C\U00000399"},
    {0x1FAD, U"\U00001F6D\U00000399"},
    {0x1FAE, U"\U00001F6E\U00000399"},
    {0x1FAF, U"\U00001F6F\U00000399"},
    {0x1FB2, U"\U00001FBA\U00000399"},
    {0x1FB3, U"\U00000391\U00000399"},
    {0x1FB4, U"\U00000386\U00000399"},
    {0x1FB6, U"\U00000391\U00000342"},
    {0x1FB7, U"\U00000391\U00000342\U00000399"},
    {0x1FBC, U"\U00000391\U00000399"},
    {0x1FC2, U"\U00001FCA\U00000399"},
    {0x1FC3, U"\U00000397\U00000399"},
    {0x1FC4, U"\U00000389\U00000399"},
    {0x1FC6, U"\U00000397\U00000342"},
    {0x1FC7, U"\U00000397\U00000342\U00000399"},
    {0x1FCC, U"\U00000397\U00000399"},
    {0x1FD2, U"\U00000399\U00000308\U00000300"},
    {0x1FD3, U"\U00000399\U00000308\U00000301"},
    {0x1FD6, U"\U00000399\U00000342"},
    {0x1FD7, U"\U00000399\U00000308\U00000342"},
    {0x1FE2, U"\U000003A5\U00000308\U00000300"},
    {0x1FE3, U"\U000003A5\U00000308\U00000301"},
    {0x1FE4, U"\U000003A1\U00000313"},
    {0x1FE6, U"\U000003A5\U00000342"},
    {0x1FE7, U"\U000003A5\U00000308\U00000342"},
    {0x1FF2, U"\U00001FFA\U00000399"},
    {0x1FF3, U"\U000003A9\U00000399"},
    {0x1FF4, U"\U0000038F\U00000399"},
    {0x1FF6, U"\U000003A9\U00000342"},
    {0x1FF7, U"\U000003A9\U00000342\U00000399"},
    {0x1FFC, U"\U000003A9\U00000399"},
    {0xFB00, U"\U00000046\U00000046"},
    {0xFB01, U"\U00000046\U00000049"},
    {0xFB02, U"\U00000046\U0000004C"},
    {0xFB03, U"\U00000046\U00000046\U00000049"},
    {0xFB04, U"\U00000046\U00000046\U0000004C"},
    {0xFB05, U"\U00000053\U00000054"},
    {0xFB06, U"\U00000053\U00000054"},
    {0xFB13, U"\U00000544\U00000546"},
    {0xFB14, U"\U00000544\U00000535"},
    {0xFB15, U"\U00000544\U0000053B"},
    {0xFB16, U"\U0000054E\U00000546"},
    {0xFB17, U"\U00000544\U0000053D"},
};

// Reads one code point at `i` with the maximal-subpart rule: a sequence that breaks off counts as
// one U+FFFD for the bytes accepted so far, and reading resumes at the byte that broke it.
// Returns the code point and advances `i`; `valido` tells whether the bytes were well formed.
char32_t ler_um(std::string_view s, std::size_t& i, bool& valido) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    valido = true;
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int faltam;
    unsigned char min2 = 0x80, max2 = 0xBF;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        faltam = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        faltam = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) min2 = 0xA0;
        if (b0 == 0xED) max2 = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        faltam = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) min2 = 0x90;
        if (b0 == 0xF4) max2 = 0x8F;
    } else {
        ++i;
        valido = false;
        return SUBSTITUTO;
    }
    ++i;
    for (int k = 0; k < faltam; ++k) {
        if (i >= s.size()) {
            valido = false;
            return SUBSTITUTO;
        }
        const auto b = static_cast<unsigned char>(s[i]);
        const unsigned char lo = k == 0 ? min2 : 0x80, hi = k == 0 ? max2 : 0xBF;
        if (b < lo || b > hi) {
            valido = false;
            return SUBSTITUTO;
        }
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

template <typename F>
void cada_cp(std::string_view s, F&& f) {
    std::size_t i = 0;
    bool valido;
    while (i < s.size()) f(ler_um(s, i, valido));
}

utf8proc_category_t categoria(char32_t cp) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(cp));
}

bool eh_cased(char32_t cp) {
    const auto c = categoria(cp);
    if (c == UTF8PROC_CATEGORY_LU || c == UTF8PROC_CATEGORY_LL || c == UTF8PROC_CATEGORY_LT) return true;
    // Other_Lowercase / Other_Uppercase letters and marks (ª, º, ʰ, Ⓐ...) have a case mapping
    // or are modifier letters that count as lower case.
    const auto v = static_cast<utf8proc_int32_t>(cp);
    return utf8proc_tolower(v) != v || utf8proc_toupper(v) != v;
}

bool eh_ignoravel_no_caso(char32_t cp) {
    switch (categoria(cp)) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_SK:
            return true;
        default:
            break;
    }
    // Word_Break MidLetter, MidNumLet and Single_Quote.
    switch (cp) {
        case U'\'': case U'.': case U':': case 0x00B7: case 0x0387: case 0x055F: case 0x05F4:
        case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52:
        case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
            return true;
        default:
            return false;
    }
}

// Σ at the end of a word: a cased letter before it (skipping case-ignorable characters) and
// none after it.
bool sigma_final(const std::u32string& t, std::size_t i) {
    std::size_t j = i;
    bool antes = false;
    while (j > 0) {
        --j;
        if (!eh_ignoravel_no_caso(t[j])) {
            antes = eh_cased(t[j]);
            break;
        }
    }
    if (!antes) return false;
    for (std::size_t k = i + 1; k < t.size(); ++k)
        if (!eh_ignoravel_no_caso(t[k])) return !eh_cased(t[k]);
    return true;
}

std::size_t inicio_sem_espaco(const std::u32string& t) {
    std::size_t i = 0;
    while (i < t.size() && eh_espaco(t[i])) ++i;
    return i;
}

std::size_t fim_sem_espaco(const std::u32string& t, std::size_t inicio) {
    std::size_t f = t.size();
    while (f > inicio && eh_espaco(t[f - 1])) --f;
    return f;
}

std::string cps_para_utf8(const std::u32string& t, std::size_t a, std::size_t b) {
    return codificar(std::u32string_view(t).substr(a, b - a));
}

}  // namespace

// --- code points ---------------------------------------------------------------------------

void anexar_utf8(std::string& d, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = SUBSTITUTO;
    if (cp < 0x80) {
        d.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        d.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        d.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        d.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        d.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        d.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        d.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        d.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        d.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        d.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t ler_cp(std::string_view s, std::size_t& i, bool& valido) { return ler_um(s, i, valido); }

std::u32string decodificar(std::string_view s) {
    std::u32string r;
    r.reserve(s.size());
    cada_cp(s, [&](char32_t c) { r.push_back(c); });
    return r;
}

std::string codificar(std::u32string_view cps) {
    std::string r;
    r.reserve(cps.size());
    for (char32_t c : cps) anexar_utf8(r, c);
    return r;
}

// Length of the leading run of ASCII bytes: there each byte is one code point, with nothing to
// decode. Commands and diary lines are mostly ASCII, and they pass through here per command.
namespace {
std::size_t prefixo_ascii(std::string_view s) {
    std::size_t i = 0;
    // Sixteen bytes at a time, then eight: every command and diary line is measured and cut
    // through here, several times each (a command's diary line cuts it twice, and its answer).
#if defined(VANTIRO_TEXTO_SSE2)
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const unsigned altos = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (altos != 0) return i + static_cast<std::size_t>(std::countr_zero(altos));
    }
#endif
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t bloco;
        std::memcpy(&bloco, s.data() + i, 8);
        if (bloco & 0x8080808080808080ull) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}
}  // namespace

namespace {

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string decodificar_form(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && valor_hex(s[i + 1]) >= 0 && valor_hex(s[i + 2]) >= 0) {
      r += static_cast<char>(valor_hex(s[i + 1]) * 16 + valor_hex(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return utf8_substituir(r);
}

bool letra_acentuada_minuscula(char32_t c) { return c >= 0xDF && c <= 0xFF && c != 0xF7; }

bool nome_de_dispositivo_windows(std::string_view raiz) {
  const std::string r = minusculas(raiz);
  for (const char* d : {"con", "prn", "aux", "nul", "conin$", "conout$"})
    if (r == d) return true;
  if (!r.starts_with("com") && !r.starts_with("lpt")) return false;
  const std::string_view d = std::string_view(r).substr(3);
  // Windows takes the superscript digits ¹, ² and ³ for digits there too.
  return (d.size() == 1 && d[0] >= '0' && d[0] <= '9') || d == "\xC2\xB9" || d == "\xC2\xB2" || d == "\xC2\xB3";
}

bool base_de_nome_simples(std::string_view base, std::size_t max) {
  if (!utf8_valido(base)) return false;
  const std::u32string cps = decodificar(base);
  if (cps.empty() || cps.size() > max) return false;
  return std::all_of(cps.begin(), cps.end(), [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' || c == U'-' || letra_acentuada_minuscula(c);
  });
}

bool utf8_valido(std::string_view s) {
    std::size_t i = prefixo_ascii(s);
    bool valido = true;
    while (i < s.size()) {
        ler_um(s, i, valido);
        if (!valido) return false;
        // Accented letters come one at a time between long ASCII runs (an actions file, a log).
        i += prefixo_ascii(s.substr(i));
    }
    return true;
}

std::string utf8_substituir(std::string_view s) {
    if (utf8_valido(s)) return std::string(s);
    return codificar(decodificar(s));
}

std::size_t tamanho(std::string_view s) {
    const std::size_t ascii = prefixo_ascii(s);
    std::size_t n = ascii;
    cada_cp(s.substr(ascii), [&](char32_t) { ++n; });
    return n;
}

std::string ljust(std::string_view s, std::size_t largura) {
    std::string r;
    anexar_ljust(r, s, largura);
    return r;
}

void anexar_ljust(std::string& destino, std::string_view s, std::size_t largura) {
    destino.append(s);
    const std::size_t n = tamanho(s);
    if (n < largura) destino.append(largura - n, ' ');
}

std::string cortar(std::string_view s, std::size_t n) {
    std::size_t i = std::min(prefixo_ascii(s), n), k = i;
    bool valido;
    bool tudo_valido = true;
    while (i < s.size() && k < n) {
        ler_um(s, i, valido);
        tudo_valido = tudo_valido && valido;
        ++k;
    }
    const auto r = s.substr(0, i);
    return tudo_valido ? std::string(r) : utf8_substituir(r);
}

std::string cortar_no_meio(std::string_view s, std::size_t n) {
    const std::size_t total = tamanho(s);
    if (total <= n) return cortar(s, n);
    if (n < 3) return cortar(s, n);
    const std::size_t cabeca = (n - 1) / 3, cauda = n - 1 - cabeca;
    return cortar(s, cabeca) + "…" + fatia(s, static_cast<long long>(total - cauda), static_cast<long long>(total));
}

void anexar_cortado(std::string& destino, std::string_view s, std::size_t n) {
    const std::size_t ate = std::min(n, s.size());
    if (prefixo_ascii(s.substr(0, ate)) == ate) destino.append(s.data(), ate);
    else destino += cortar(s, n);
}

std::string fatia(std::string_view s, long long inicio, long long fim) {
    const auto t = decodificar(s);
    const auto n = static_cast<long long>(t.size());
    auto ajustar = [n](long long p) {
        if (p < 0) p += n;
        return std::clamp<long long>(p, 0, n);
    };
    const auto a = ajustar(inicio), b = ajustar(fim);
    if (b <= a) return {};
    return cps_para_utf8(t, static_cast<std::size_t>(a), static_cast<std::size_t>(b));
}

// --- case ----------------------------------------------------------------------------------

std::string minusculas(std::string_view s) {
    if (prefixo_ascii(s) == s.size()) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return r;
    }
    const auto t = decodificar(s);
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char32_t c = t[i];
        if (c < 0x80) {
            r.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else if (c == 0x0130) {
            r += "i\xCC\x87";
        } else if (c == 0x03A3) {
            anexar_utf8(r, sigma_final(t, i) ? 0x03C2 : 0x03C3);
        } else {
            anexar_utf8(r, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
        }
    }
    return r;
}

bool igual_ascii_sem_caixa(std::string_view texto, std::string_view minusculo) {
    if (texto.size() != minusculo.size()) return false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        char c = texto[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != minusculo[i]) return false;
    }
    return true;
}

namespace {
// How often a byte turns up in game commands and diary lines, roughly (higher: more often). A
// search looks for its needle's rarest byte, so common letters do not stop it at every turn.
constexpr std::array<unsigned char, 256> FREQUENCIA = [] {
    std::array<unsigned char, 256> f{};
    for (auto& x : f) x = 2;
    constexpr std::string_view letras = "etaoinsrhldcumfpgwybvkxjqz";  // most frequent first
    for (std::size_t i = 0; i < letras.size(); ++i) {
        const auto c = static_cast<unsigned char>(letras[i]);
        f[c] = static_cast<unsigned char>(40 - i);
        f[c - 32] = static_cast<unsigned char>(12 - i / 3);
    }
    for (unsigned char c = '0'; c <= '9'; ++c) f[c] = 20;
    for (unsigned char c : std::string_view(" ~-:_.\",=[]{}@")) f[c] = c == ' ' ? 50 : c == '~' ? 30 : 15;
    return f;
}();

// The position of the needle's rarest byte (letters counted in lower case). A short text is
// searched from the needle's first byte: choosing would cost more than it saves.
std::size_t ancora(std::string_view agulha, std::size_t tamanho_texto) {
    std::size_t k = 0;
    if (tamanho_texto < 64) return k;
    for (std::size_t i = 1; i < agulha.size(); ++i)
        if (FREQUENCIA[static_cast<unsigned char>(agulha[i])] < FREQUENCIA[static_cast<unsigned char>(agulha[k])]) k = i;
    return k;
}

// Calls `casa(inicio)` at each place where `a`, the needle's byte at `k`, puts a start of the
// needle in `texto`, until it says yes.
template <class Casa>
bool procurar_ancora(std::string_view texto, std::size_t m, std::size_t k, char a, Casa&& casa) {
    const char* const fim = texto.data() + (texto.size() - m + k + 1);  // past the last anchor
    for (const char* q = texto.data() + k; q < fim; ++q) {
        q = static_cast<const char*>(std::memchr(q, a, static_cast<std::size_t>(fim - q)));
        if (!q) return false;
        if (casa(q - k)) return true;
    }
    return false;
}
}  // namespace

namespace {
char32_t minuscula_simples(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}
}  // namespace

std::string trocar_sem_caixa(std::string_view texto, std::string_view alvo, std::string_view por) {
    if (alvo.empty()) return std::string(texto);
    std::u32string a = decodificar(alvo);
    for (char32_t& c : a) c = minuscula_simples(c);
    const std::u32string t = decodificar(texto);
    if (a.empty() || t.size() < a.size()) return std::string(texto);
    std::u32string baixo(t);
    for (char32_t& c : baixo) c = minuscula_simples(c);
    std::size_t achado = baixo.find(a);
    if (achado == std::u32string::npos) return std::string(texto);
    std::string r;
    r.reserve(texto.size() + por.size());
    std::size_t i = 0;
    while (achado != std::u32string::npos) {
        for (; i < achado; ++i) anexar_utf8(r, t[i]);
        r += por;
        i = achado + a.size();
        achado = baixo.find(a, i);
    }
    for (; i < t.size(); ++i) anexar_utf8(r, t[i]);
    return r;
}

bool contem_ascii_sem_caixa(std::string_view texto, std::string_view minusculo) {
    const std::size_t m = minusculo.size();
    if (m == 0) return true;
    if (m > texto.size()) return false;
    // Every diary line is searched: the needle's rarest byte, in either case, decides most places.
    const std::size_t k = ancora(minusculo, texto.size());
    const char p = minusculo[k];
    if (p >= 'A' && p <= 'Z') return false;
    const char P = p >= 'a' && p <= 'z' ? static_cast<char>(p - 32) : p;
    auto casa = [&](const char* inicio) { return igual_ascii_sem_caixa(std::string_view(inicio, m), minusculo); };
    return procurar_ancora(texto, m, k, p, casa) || (P != p && procurar_ancora(texto, m, k, P, casa));
}

std::string dobrar_caixa(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    cada_cp(s, [&](char32_t c) {
        if (c < 0x80) {
            r.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
            return;
        }
        // Only the folding table: no normalisation, so a text already folded stays as it is.
        utf8proc_int32_t saida[8];
        int limite = 0;
        const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), saida, 8,
                                               UTF8PROC_CASEFOLD, &limite);
        if (n <= 0 || n > 8) {
            anexar_utf8(r, c);
            return;
        }
        for (utf8proc_ssize_t i = 0; i < n; ++i) anexar_utf8(r, static_cast<char32_t>(saida[i]));
    });
    return r;
}

std::string maiusculas(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    cada_cp(s, [&](char32_t c) {
        if (c < 0x80) {
            r.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
            return;
        }
        const auto* e = std::find_if(std::begin(MAIUSCULAS_LONGAS), std::end(MAIUSCULAS_LONGAS),
                                     [c](const Expansao& x) { return x.cp == c; });
        if (e != std::end(MAIUSCULAS_LONGAS)) {
            for (const char32_t* p = e->maiusculas; *p; ++p) anexar_utf8(r, *p);
        } else {
            anexar_utf8(r, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
        }
    });
    return r;
}

// --- classes of characters -------------------------------------------------------------------

bool eh_espaco(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool eh_quebra_linha(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E ||
           c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string nome_limpo(std::string_view nome, std::size_t limite) {
  std::string r;
  bool codigo = false;
  std::size_t n = 0;
  for (char32_t c : decodificar(nome)) {
    if (codigo) {
      codigo = false;
      if (eh_imprimivel(c)) continue;  // the code's letter goes with its sign
    }
    if (c == U'\u00a7') {
      codigo = true;
      continue;
    }
    if (!eh_imprimivel(c)) continue;
    if (n++ == limite) break;
    anexar_utf8(r, c);
  }
  return r;
}

bool eh_imprimivel(char32_t c) {
    if (c == ' ') return true;
    if (c < 0x80) return c > 0x20 && c < 0x7F;
    switch (categoria(c)) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_ZS:
            return false;
        default:
            return true;
    }
}

bool eh_letra(char32_t c) {
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    switch (categoria(c)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
            return true;
        default:
            return false;
    }
}

bool eh_decimal(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return categoria(c) == UTF8PROC_CATEGORY_ND;
}

bool eh_alfanumerico(char32_t c) {
    if (eh_letra(c) || eh_decimal(c)) return true;
    const auto k = categoria(c);
    return k == UTF8PROC_CATEGORY_NL || k == UTF8PROC_CATEGORY_NO;
}

bool eh_marca_combinante(char32_t c) {
    if (c < 0x300) return false;
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->combining_class != 0;
}

bool eh_marca_nao_espacante(char32_t c) { return c >= 0x300 && categoria(c) == UTF8PROC_CATEGORY_MN; }

int valor_decimal(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c < 0x660 || categoria(c) != UTF8PROC_CATEGORY_ND) return -1;
    // Decimal digits always come in runs of ten in ascending order (a stability promise of
    // Unicode), so the value is the distance from the start of the run of Nd code points, mod 10.
    char32_t inicio = c;
    while (inicio > 0 && categoria(inicio - 1) == UTF8PROC_CATEGORY_ND) --inicio;
    return static_cast<int>((c - inicio) % 10);
}

bool imprimivel(std::string_view s) {
    bool ok = true;
    cada_cp(s, [&](char32_t c) { ok = ok && eh_imprimivel(c); });
    return ok;
}

// --- trimming and splitting ----------------------------------------------------------------------

std::string strip(std::string_view s) {
    if (prefixo_ascii(s) == s.size()) {
        // All ASCII (every game reply): trimmed in place, without decoding.
        std::size_t a = 0, b = s.size();
        while (a < b && eh_espaco(static_cast<unsigned char>(s[a]))) ++a;
        while (b > a && eh_espaco(static_cast<unsigned char>(s[b - 1]))) --b;
        return std::string(s.substr(a, b - a));
    }
    const auto t = decodificar(s);
    const auto a = inicio_sem_espaco(t);
    return cps_para_utf8(t, a, fim_sem_espaco(t, a));
}

void strip_no_lugar(std::string& s) {
    if (prefixo_ascii(s) != s.size()) {
        s = strip(s);
        return;
    }
    std::size_t b = s.size();
    while (b > 0 && eh_espaco(static_cast<unsigned char>(s[b - 1]))) --b;
    std::size_t a = 0;
    while (a < b && eh_espaco(static_cast<unsigned char>(s[a]))) ++a;
    s.erase(b);
    s.erase(0, a);
}

std::string lstrip(std::string_view s) {
    const auto t = decodificar(s);
    return cps_para_utf8(t, inicio_sem_espaco(t), t.size());
}

std::string rstrip(std::string_view s) {
    const auto t = decodificar(s);
    return cps_para_utf8(t, 0, fim_sem_espaco(t, 0));
}

std::string strip(std::string_view s, std::string_view caracteres) {
    const auto t = decodificar(s);
    const auto conj = decodificar(caracteres);
    auto dentro = [&](char32_t c) { return conj.find(c) != std::u32string::npos; };
    std::size_t a = 0, b = t.size();
    while (a < b && dentro(t[a])) ++a;
    while (b > a && dentro(t[b - 1])) --b;
    return cps_para_utf8(t, a, b);
}

std::vector<std::string> split(std::string_view s, int maximo) {
    const auto t = decodificar(s);
    std::vector<std::string> r;
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (true) {
        while (i < n && eh_espaco(t[i])) ++i;
        if (i >= n) break;
        if (maximo >= 0 && static_cast<int>(r.size()) == maximo) {
            // The rest keeps its inner and trailing white space.
            r.push_back(cps_para_utf8(t, i, n));
            break;
        }
        std::size_t j = i;
        while (j < n && !eh_espaco(t[j])) ++j;
        r.push_back(cps_para_utf8(t, i, j));
        i = j;
    }
    return r;
}

std::vector<std::string> split(std::string_view s, std::string_view sep, int maximo) {
    std::vector<std::string> r;
    const std::string texto = utf8_substituir(s);
    std::string_view v = texto;
    if (sep.empty()) {
        r.emplace_back(v);
        return r;
    }
    while (maximo < 0 || static_cast<int>(r.size()) < maximo) {
        const auto p = v.find(sep);
        if (p == std::string_view::npos) break;
        r.emplace_back(v.substr(0, p));
        v.remove_prefix(p + sep.size());
    }
    r.emplace_back(v);
    return r;
}

namespace {

// The length of the line break at `j` in well-formed UTF-8, 0 when none starts there. The bytes
// of U+0085, U+2028 and U+2029 never occur inside another character, so the breaks found byte
// by byte are those of the code points.
std::size_t quebra_em(std::string_view s, std::size_t j) {
    const auto c = static_cast<unsigned char>(s[j]);
    switch (c) {
        case '\r': return j + 1 < s.size() && s[j + 1] == '\n' ? 2 : 1;
        case '\n': case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E: return 1;
        case 0xC2: return j + 1 < s.size() && static_cast<unsigned char>(s[j + 1]) == 0x85 ? 2 : 0;
        case 0xE2:
            return j + 2 < s.size() && static_cast<unsigned char>(s[j + 1]) == 0x80 &&
                           (static_cast<unsigned char>(s[j + 2]) == 0xA8 || static_cast<unsigned char>(s[j + 2]) == 0xA9)
                       ? 3
                       : 0;
        default: return 0;
    }
}

}  // namespace

std::vector<std::string> splitlines(std::string_view s, bool manter_fins) {
    // Well-formed text is split where it lies, without decoding it (a whole actions file at every
    // gift); only text with broken bytes goes through the decoding, which replaces them.
    if (utf8_valido(s)) {
        std::vector<std::string> r;
        std::size_t i = 0;
        while (i < s.size()) {
            std::size_t j = i, q = 0;
            while (j < s.size() && (q = quebra_em(s, j)) == 0) ++j;
            r.emplace_back(s.substr(i, (manter_fins ? j + q : j) - i));
            i = j + q;
        }
        return r;
    }
    const auto t = decodificar(s);
    std::vector<std::string> r;
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && !eh_quebra_linha(t[j])) ++j;
        std::size_t fim_linha = j;
        if (j < n) {
            j += (t[j] == '\r' && j + 1 < n && t[j + 1] == '\n') ? 2 : 1;
            if (manter_fins) fim_linha = j;
        }
        r.push_back(cps_para_utf8(t, i, fim_linha));
        i = j;
    }
    return r;
}

std::string controles_em_espaco(std::string_view s) {
    std::string r = utf8_substituir(s);
    for (char& c : r)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return r;
}

namespace {

// Skips a control string (OSC, DCS, APC, PM, SOS) up to its BEL or string terminator.
std::size_t fim_de_cadeia(std::string_view s, std::size_t i) {
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x07) return i + 1;
        if (c == 0x1B && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x9C) return i + 2;
    }
    return i;
}

// Skips the parameters and the final byte of a control sequence (after CSI).
std::size_t fim_de_csi(std::string_view s, std::size_t i) {
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x40 && c <= 0x7E) return i + 1;
        if (c < 0x20 || c > 0x3F) return i;  // not a sequence after all: stop before it
    }
    return i;
}

}  // namespace

namespace {
// From `j`, sixteen bytes at a time and then eight: where the first byte below 0x20, DEL, 0xC2
// or 0xE2 may be (no such byte stands before it), or the start of the last bytes, fewer than eight.
std::size_t pular_comuns(std::string_view s, std::size_t j) {
#if defined(VANTIRO_TEXTO_SSE2)
    const __m128i espaco = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F),
                  c2 = _mm_set1_epi8(static_cast<char>(0xC2)), e2 = _mm_set1_epi8(static_cast<char>(0xE2));
    for (; j + 16 <= s.size(); j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j));
        // Below 0x20 as unsigned bytes: the larger of the byte and 0x20 is not the byte.
        const __m128i baixo = _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, espaco), v), _mm_set1_epi8(-1));
        const __m128i lideres = _mm_or_si128(_mm_cmpeq_epi8(v, c2), _mm_cmpeq_epi8(v, e2));
        const __m128i achou = _mm_or_si128(baixo, _mm_or_si128(_mm_cmpeq_epi8(v, del), lideres));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(achou));
        if (m != 0) return j + static_cast<std::size_t>(std::countr_zero(m));
    }
#endif
    for (; j + 8 <= s.size(); j += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + j, 8);
        constexpr std::uint64_t UNS = 0x0101010101010101ull, ALTOS = 0x8080808080808080ull;
        auto tem_zero = [](std::uint64_t v) { return (v - UNS) & ~v & ALTOS; };
        if (((x - UNS * 0x20) & ~x & ALTOS) | tem_zero(x ^ (UNS * 0x7F)) | tem_zero(x ^ (UNS * 0xC2)) |
            tem_zero(x ^ (UNS * 0xE2)))
            break;
    }
    return j;
}

// A byte that may begin something texto_de_linha does not copy as it is.
bool pode_ser_controle(unsigned char c) { return c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xE2; }

// At `i`, a character that would break or reorder the line where an editor or a page shows it:
// U+2028 and U+2029, and the bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069). Its code point, or 0.
char32_t separador_ou_direcao(std::string_view s, std::size_t i) {
    if (i + 2 >= s.size() || static_cast<unsigned char>(s[i]) != 0xE2) return 0;
    const unsigned char b = static_cast<unsigned char>(s[i + 1]), c = static_cast<unsigned char>(s[i + 2]);
    if ((b == 0x80 && c >= 0xA8 && c <= 0xAE) || (b == 0x81 && c >= 0xA6 && c <= 0xA9))
        return static_cast<char32_t>(0x2000 + ((b & 0x3F) << 6) + (c & 0x3F));
    return 0;
}
}  // namespace

bool ja_de_linha(std::string_view texto, bool manter_quebras) {
    // Every byte one that texto_de_linha copies as it is: none below 0x20 (a kept line break
    // aside), no DEL, and no 0xC2 (the lead of a C1 control, and of a few ordinary characters,
    // which are left to the full walk); then valid UTF-8. Eight bytes at a time up to the first
    // that may be one of them, one at a time from there.
    for (std::size_t j = pular_comuns(texto, 0); j < texto.size(); j = pular_comuns(texto, j + 1)) {
        const unsigned char c = static_cast<unsigned char>(texto[j]);
        if ((c < 0x20 && !(manter_quebras && c == '\n')) || c == 0x7F || c == 0xC2) return false;
        if (separador_ou_direcao(texto, j)) return false;
    }
    return utf8_valido(texto);
}

std::string texto_de_linha(std::string_view entrada, bool manter_quebras) {
    // Every diary line passes here: valid text is read in place, and runs of ordinary bytes are
    // copied whole.
    std::string copia;
    std::string_view s = entrada;
    if (!utf8_valido(entrada)) {
        copia = utf8_substituir(entrada);
        s = copia;
    }
    std::string r;
    r.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1B) {
            if (i + 1 >= s.size()) break;
            const char x = s[i + 1];
            if (x == '[') i = fim_de_csi(s, i + 2);
            else if (x == ']' || x == 'P' || x == '_' || x == '^' || x == 'X') i = fim_de_cadeia(s, i + 2);
            else {
                // ESC, intermediate bytes, one final byte.
                i += 1;
                while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
                       static_cast<unsigned char>(s[i]) <= 0x2F)
                    ++i;
                if (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 &&
                    static_cast<unsigned char>(s[i]) <= 0x7E)
                    ++i;
            }
            continue;
        }
        if (c == 0xC2 && i + 1 < s.size()) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0x80 && d <= 0x9F) {  // a C1 control
                if (d == 0x9B) i = fim_de_csi(s, i + 2);
                else if (d == 0x9D || d == 0x90 || d == 0x9F || d == 0x9E || d == 0x98) i = fim_de_cadeia(s, i + 2);
                else i += 2;
                continue;
            }
        }
        // Written as its escape, so a viewer's text neither starts a line of its own nor turns the
        // program's words after it around, and what was sent stays readable.
        if (const char32_t cp = separador_ou_direcao(s, i)) {
            static constexpr char HEX[] = "0123456789abcdef";
            r += "\\u";
            for (int k = 12; k >= 0; k -= 4) r.push_back(HEX[(cp >> k) & 0xF]);
            i += 3;
            continue;
        }
        if (c == '\r') {
            r.push_back(manter_quebras ? '\n' : ' ');
            i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (c == '\n') r.push_back(manter_quebras ? '\n' : ' ');
        else if (c < 0x20 || c == 0x7F) r.push_back(' ');
        else {
            // An ordinary byte, and those after it up to the next one that may start a control:
            // eight at a time while none of them is below 0x20, 0x7F, 0xC2 or 0xE2.
            std::size_t j = pular_comuns(s, i + 1);
            while (j < s.size() && !pode_ser_controle(static_cast<unsigned char>(s[j]))) ++j;
            r.append(s.data() + i, j - i);
            i = j;
            continue;
        }
        ++i;
    }
    return r;
}

bool tem_controle(std::string_view texto) {
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(texto[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < texto.size() && static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(texto[i + 1]) <= 0x9F)
            return true;
        // U+2028 and U+2029
        if (c == 0xE2 && i + 2 < texto.size() && static_cast<unsigned char>(texto[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(texto[i + 2]) == 0xA8 || static_cast<unsigned char>(texto[i + 2]) == 0xA9))
            return true;
    }
    return false;
}

std::string espacos_simples(std::string_view s) {
    std::string r;
    for (const auto& p : split(s)) {
        if (!r.empty()) r.push_back(' ');
        r += p;
    }
    return r;
}

// --- normalisation -------------------------------------------------------------------------------

namespace {

std::string decompor(std::string_view s, int opcoes) {
    const std::string entrada = utf8_substituir(s);
    utf8proc_uint8_t* saida = nullptr;
    const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(entrada.data()),
                                static_cast<utf8proc_ssize_t>(entrada.size()), &saida,
                                static_cast<utf8proc_option_t>(opcoes));
    if (n < 0) return entrada;  // only on memory exhaustion: the text is valid UTF-8 by now
    std::string r(reinterpret_cast<const char*>(saida), static_cast<std::size_t>(n));
    std::free(saida);
    return r;
}

}  // namespace

std::string nfkd(std::string_view s) { return decompor(s, UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT); }

std::string sem_marcas(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    cada_cp(s, [&](char32_t c) {
        if (!eh_marca_combinante(c)) anexar_utf8(r, c);
    });
    return r;
}

std::string sem_acentos(std::string_view s) { return sem_marcas(nfkd(s)); }

std::string nfd(std::string_view s) { return decompor(s, UTF8PROC_DECOMPOSE); }

std::string sem_mn(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    cada_cp(s, [&](char32_t c) {
        if (!eh_marca_nao_espacante(c)) anexar_utf8(r, c);
    });
    return r;
}

}  // namespace nucleo
