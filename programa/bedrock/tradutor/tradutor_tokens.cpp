// Taking a Java Edition command line apart: its words (brackets, braces and quotes keep NBT,
// selectors and JSON whole), a selector's items, namespaces, ranges, and the numbers the words
// spell.
#include <algorithm>
#include <cmath>
#include <limits>

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/bedrock/tradutor/tradutor_interno.hpp"

namespace programa::bedrock::tradutor {

// A missing word becomes LinhaMalEscrita, the same error as any other malformed line, instead of a
// read past the end of the vector.
const std::string& arg(const Args& a, std::size_t i) {
  if (i >= a.size()) throw LinhaMalEscrita("falta uma palavra na linha");
  return a[i];
}

// Half-open range: de is included and ate is not. An ate past the end is lowered to the size, so a
// caller can ask for "the rest" with a large number, and crossed bounds give an empty list.
Args fatia(const Args& a, std::size_t de, std::size_t ate) {
  ate = std::min(ate, a.size());
  if (de >= ate) return {};
  return Args(a.begin() + static_cast<std::ptrdiff_t>(de), a.begin() + static_cast<std::ptrdiff_t>(ate));
}

std::string juntar(const Args& a, std::size_t de, std::size_t ate) {
  ate = std::min(ate, a.size());
  std::string r;
  for (std::size_t i = de; i < ate; ++i) {
    if (i > de) r.push_back(' ');
    r += a[i];
  }
  return r;
}

// Decodes the code point at i, which must be below s.size(). A bad or cut sequence gives U+FFFD
// with n at 1, so a loop that adds n moves forward on malformed input too.
char32_t ler_cp(std::string_view s, std::size_t i, std::size_t& n) {
  const auto c = static_cast<unsigned char>(s[i]);
  n = 1;
  if (c < 0x80) return c;
  std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || i + len > s.size()) return 0xFFFD;
  // Keeps the payload bits of the lead byte: for three bytes the mask is 0x3F >> 2 = 0x0F.
  char32_t cp = c & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (d & 0x3F);
  }
  n = len;
  return cp;
}

// ---- numbers

namespace {

constexpr std::int64_t MAIOR = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MENOR = std::numeric_limits<std::int64_t>::min();

// Appends one decimal digit to a magnitude held at 2^63 (the negative end needs it).
void somar_digito(std::uint64_t& v, int d) {
  constexpr std::uint64_t TETO = static_cast<std::uint64_t>(MAIOR) + 1;
  // The limit is tested before multiplying, so the product cannot wrap. With v at
  // 922337203685477580, the digit 8 gives exactly 2^63, while 9 fails the test and gives TETO.
  // Once there, further digits leave it there.
  v = v > (TETO - static_cast<std::uint64_t>(d)) / 10 ? TETO : v * 10 + static_cast<std::uint64_t>(d);
}

// The magnitude 2^63 has no positive int64 form, so the negative end is returned as MENOR instead
// of being cast and negated. A positive value past the range stops at MAIOR.
std::int64_t com_sinal(std::uint64_t v, bool negativo) {
  if (negativo) return v >= static_cast<std::uint64_t>(MAIOR) + 1 ? MENOR : -static_cast<std::int64_t>(v);
  return v > static_cast<std::uint64_t>(MAIOR) ? MAIOR : static_cast<std::int64_t>(v);
}

}  // namespace

// Accepts an optional sign, then decimal digits of any script with single underscores between
// them. "1_000" gives 1000, while "_1", "1__0", "1_" and a lone sign throw. Values past 64 bits
// stop at the nearest end of the range.
std::int64_t inteiro(std::string_view texto) {
  const std::string t = nucleo::strip(texto);
  std::size_t i = 0;
  bool negativo = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativo = t[i++] == '-';
  std::uint64_t v = 0;
  bool digito_antes = false;
  bool algum = false;
  while (i < t.size()) {
    std::size_t n = 1;
    const char32_t cp = ler_cp(t, i, n);
    const int d = nucleo::valor_decimal(cp);
    if (d >= 0) {
      somar_digito(v, d);
      digito_antes = algum = true;
    } else if (cp == '_' && digito_antes) {
      digito_antes = false;  // a digit must follow
    } else {
      throw LinhaMalEscrita("número mal escrito");
    }
    i += n;
  }
  if (!algum || !digito_antes) throw LinhaMalEscrita("número mal escrito");
  return com_sinal(v, negativo);
}

// Unlike inteiro, it passes over whatever is not a digit, signs included, and does not throw:
// "1a2" gives 12 and a text without digits gives 0.
std::int64_t inteiro_de_digitos(std::string_view digitos) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < digitos.size();) {
    std::size_t n = 1;
    const int d = nucleo::valor_decimal(ler_cp(digitos, i, n));
    if (d >= 0) somar_digito(v, d);
    i += n;
  }
  return com_sinal(v, false);
}

// The bounds are tested first because casting a double outside the int64 range is undefined. NaN
// would pass both tests, so the caller must rule it out, as real_truncado does.
std::int64_t truncar(double x) {
  if (x >= 9223372036854775808.0) return MAIOR;
  if (x < -9223372036854775808.0) return MENOR;
  return static_cast<std::int64_t>(x);
}

std::optional<std::int64_t> real_truncado(std::string_view texto) {
  const auto r = nucleo::ler_real(texto);
  if (!r || !std::isfinite(*r)) return std::nullopt;
  return truncar(*r);
}

// ---- words of a command line

Args partes(std::string_view texto) {
  // Words end at white space found outside quotes and at depth zero. The three kinds of bracket
  // share one counter, and quotes and brackets stay in the word: give @a[name="a b"] stone gives
  // three words, the second being @a[name="a b"].
  Args r;
  r.reserve(16);
  std::string token;
  int profundidade = 0;
  char aspa = 0;
  bool escape = false;
  std::size_t i = 0;
  while (i < texto.size()) {
    // A run of plain ASCII goes in at once: most of a line is letters, digits and ~:.=, (an
    // escaped character inside quotes is read alone, to clear the escape).
    std::size_t fim = i;
    while (!escape && fim < texto.size()) {
      const auto c = static_cast<unsigned char>(texto[fim]);
      if (c >= 0x80 || c <= 0x20 || c == '"' || c == '\'' || c == '\\' || c == '[' || c == ']' || c == '{' ||
          c == '}' || c == '(' || c == ')')
        break;
      ++fim;
    }
    if (fim > i) {
      token.append(texto.data() + i, fim - i);
      i = fim;
      continue;
    }
    std::size_t n = 1;
    const char32_t cp = ler_cp(texto, i, n);
    const std::string_view bytes = texto.substr(i, n);
    i += n;
    if (aspa) {
      token += bytes;
      if (escape) escape = false;
      else if (cp == '\\') escape = true;
      else if (cp == static_cast<unsigned char>(aspa)) aspa = 0;
      continue;
    }
    switch (cp) {
      case '"':
      case '\'':
        aspa = static_cast<char>(cp);
        token += bytes;
        continue;
      case '[':
      case '{':
      case '(':
        ++profundidade;
        token += bytes;
        continue;
      case ']':
      case '}':
      case ')':
        // The floor at zero keeps a stray closer from pushing the depth below zero, where later
        // blanks would no longer separate words.
        profundidade = std::max(0, profundidade - 1);
        token += bytes;
        continue;
      default:
        break;
    }
    if (profundidade == 0 && nucleo::eh_espaco(cp)) {
      if (!token.empty()) r.push_back(std::move(token));
      token.clear();
    } else {
      token += bytes;
    }
  }
  if (!token.empty()) r.push_back(std::move(token));
  return r;
}

// Splits at commas outside quotes, square brackets and braces, trims the items and drops empty
// ones: "type=cow,,scores={a=1,b=2}" gives "type=cow" and "scores={a=1,b=2}".
std::vector<std::string> _virgulas(std::string_view texto) {
  std::vector<std::string> r;
  std::string item;
  int profundidade = 0;  // no floor: a stray closer keeps later commas inside the item
  char aspa = 0;
  const auto fechar = [&] {
    std::string t = nucleo::strip(item);
    if (!t.empty()) r.push_back(std::move(t));
    item.clear();
  };
  for (const char c : texto) {
    if (aspa) {
      item.push_back(c);
      if (c == aspa) aspa = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      aspa = c;
    } else if (c == '[' || c == '{') {
      ++profundidade;
    } else if (c == ']' || c == '}') {
      --profundidade;
    } else if (c == ',' && profundidade == 0) {
      fechar();
      continue;
    }
    item.push_back(c);
  }
  // The last item has no comma after it, so it is closed here.
  fechar();
  return r;
}

std::string sem_ns(std::string_view i) {
  constexpr std::string_view NS = "minecraft:";
  if (i.substr(0, NS.size()) == NS) i.remove_prefix(NS.size());
  return std::string(i);
}

// A single value is both ends: "5" gives 5 and 5. In "3.." or "..7" the end that is not written
// stays as a new Intervalo has it.
Intervalo _intervalo(std::string_view v) {
  const std::string t = nucleo::strip(v);
  const auto p = t.find("..");
  if (p == std::string::npos) return {t, t};
  Intervalo r;
  if (p > 0) r.first = t.substr(0, p);
  if (p + 2 < t.size()) r.second = t.substr(p + 2);
  return r;
}

}  // namespace programa::bedrock::tradutor
