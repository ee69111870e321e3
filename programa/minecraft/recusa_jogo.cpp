#include "programa/minecraft/recusa_jogo.hpp"

#include "nucleo/json.hpp"

namespace programa::minecraft {

namespace {

bool letra_ascii(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A character that has no place in a reply: a control other than the line's own (tab, line ends,
// the terminal's colour escape), the C1 controls, and U+FFFD, which stands for bytes that were not
// UTF-8.
bool fora_do_texto(char32_t c) {
  if (c < 0x20) return c != '\t' && c != '\n' && c != '\r' && c != 0x1b;
  return (c >= 0x7f && c < 0xa0) || c == 0xFFFD;
}

std::optional<std::string> de_utf16(std::string_view s) {
  bool le = true;
  std::size_t de = 0;
  if (s.starts_with("\xFF\xFE")) {
    de = 2;
  } else if (s.starts_with("\xFE\xFF")) {
    le = false;
    de = 2;
  } else {
    // Without the mark: text in the first 256 code points has a zero in every other byte.
    const std::size_t pares = s.size() / 2;
    if (pares < 2) return std::nullopt;
    std::size_t n_le = 0, n_be = 0;
    for (std::size_t k = 0; k < pares; ++k) {
      const bool zero0 = s[2 * k] == '\0', zero1 = s[2 * k + 1] == '\0';
      if (!zero0 && zero1) ++n_le;
      else if (zero0 && !zero1) ++n_be;
    }
    if (n_le * 4 >= pares * 3) le = true;
    else if (n_be * 4 >= pares * 3) le = false;
    else return std::nullopt;
  }
  std::string r;
  r.reserve(s.size());
  const auto unidade = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    return le ? (char32_t(b) << 8 | a) : (char32_t(a) << 8 | b);
  };
  for (std::size_t i = de; i + 1 < s.size(); i += 2) {
    char32_t u = unidade(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
      const char32_t baixo = unidade(i + 2);
      if (baixo >= 0xDC00 && baixo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (baixo - 0xDC00);
        i += 2;
      }
    }
    nucleo::anexar_utf8(r, u);  // a lone surrogate becomes U+FFFD
  }
  // Zeros that did not fall into place are no text of UTF-16 either.
  if (detalhe::nao_e_texto(r)) return std::nullopt;
  return r;
}

// Latin-1 only when nothing in the bytes is UTF-8 of its own: no whole UTF-8 character, a bad byte
// before the last one (a character cut at the end is the game's UTF-8 reply cut short), only the
// printable half of Latin-1, and an accented letter beside a letter, as in "n\xE3o".
bool latin1(std::string_view s) {
  bool letra = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0 || (b >= 0x80 && b < 0xA0)) return false;
    if (b >= 0xC0 && b != 0xD7 && b != 0xF7)
      letra = letra || (i > 0 && letra_ascii(static_cast<unsigned char>(s[i - 1]))) ||
              (i + 1 < s.size() && letra_ascii(static_cast<unsigned char>(s[i + 1])));
  }
  bool antes_do_fim = false;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valido = true;
    nucleo::ler_cp(s, i, valido);
    if (valido) return false;
    antes_do_fim = antes_do_fim || i < s.size();
  }
  return antes_do_fim && letra;
}

bool diz(const nucleo::json& v, std::initializer_list<std::string_view> palavras) {
  if (!v.is_string()) return false;
  const std::string t = nucleo::minusculas(nucleo::strip(v.get_ref<const std::string&>()));
  for (auto p : palavras)
    if (t == p) return true;
  return false;
}

}  // namespace

std::optional<std::string> texto_da_resposta(std::string_view bytes) {
  // Nearly every reply is plain ASCII: one look at its bytes.
  bool nulo = false, alto = false;
  for (char c : bytes) {
    nulo = nulo || c == '\0';
    alto = alto || static_cast<unsigned char>(c) >= 0x80;
  }
  if (!nulo && !alto) return std::nullopt;
  if (auto t = de_utf16(bytes)) return t;
  if (!nulo && !nucleo::utf8_valido(bytes) && latin1(bytes)) {
    std::string r;
    r.reserve(bytes.size() * 2);
    for (char c : bytes) nucleo::anexar_utf8(r, static_cast<unsigned char>(c));
    return r;
  }
  return std::nullopt;
}

namespace detalhe {

bool nao_e_texto(std::string_view t) {
  t = sem_marcas(t);
  std::size_t total = 0, fora = 0;
  for (std::size_t i = 0; i < t.size();) {
    bool valido = true;
    const char32_t c = nucleo::ler_cp(t, i, valido);
    if (c == 0) return true;
    ++total;
    if (!valido || fora_do_texto(c)) ++fora;
  }
  return total && fora * 3 >= total;
}

std::optional<std::string> documento_com_falha(std::string_view t) {
  if (t.empty() || t.front() != '{') return std::nullopt;
  nucleo::json doc;
  try {
    nucleo::LimitesJson limites;
    limites.bytes = 64 * 1024;
    limites.profundidade = 16;
    limites.chaves_objeto = 200;
    limites.valores = 4000;
    doc = nucleo::ler_json_limitado(t, limites);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!doc.is_object()) return std::nullopt;
  bool falhou = false, funcionou = false;
  std::optional<std::string> mensagem;
  for (const auto& [chave, valor] : doc.items()) {
    const std::string k = nucleo::minusculas(chave);
    if (k == "ok" || k == "success") {
      falhou = falhou || valor == false || diz(valor, {"false"});
      funcionou = funcionou || valor == true || diz(valor, {"true"});
    } else if (k == "status" || k == "result") {
      falhou = falhou || diz(valor, {"fail", "failed", "failure", "error", "erro", "falha", "falhou", "false"});
      funcionou = funcionou || diz(valor, {"ok", "success", "sucesso"});
    } else if (!mensagem && valor.is_string() &&
               (k == "message" || k == "mensagem" || k == "msg" || k == "reason" || k == "motivo" || k == "error" ||
                k == "erro" || k == "detail")) {
      mensagem = valor.get<std::string>();
    }
  }
  if (!falhou || funcionou) return std::nullopt;
  // The message only when it is words: the mod's internals, a Java class's name, stay in the diary.
  if (!mensagem || interno(*mensagem) || mensagem->find('$') != std::string::npos) return std::string();
  return legivel_aparado(sem_cores(*mensagem));
}

}  // namespace detalhe

}  // namespace programa::minecraft
