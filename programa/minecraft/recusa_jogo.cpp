#include "programa/minecraft/recusa_jogo.hpp"

#include <algorithm>
#include <cctype>
#include <functional>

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
  // An odd last byte, in little-endian order, is a character of the first 256 whose zero the
  // mod left out.
  std::string completo;
  if ((s.size() - de) % 2 && le) {
    completo.assign(s);
    completo += '\0';
    s = completo;
  }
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

// Windows-1252's characters at 0x80-0x9F (quotes, dashes, the euro sign); zero where it has none.
constexpr char16_t CP1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A reply in a one-byte encoding (Latin-1 or Windows-1252), whole or mixed with UTF-8 (a mod that
// joins the game's UTF-8 words with its own): its whole UTF-8 characters stay, each other byte is
// read as Windows-1252. Only when that reads as text: a bad byte before the last one (a character
// cut at the end is the game's UTF-8 reply cut short), no byte Windows-1252 lacks, hardly any
// control bytes and at most half the bytes high (a picture or a compressed body has many of
// both), and an accented letter beside a letter, as in "n\xE3o", or one of Windows-1252's quotes
// or dashes.
std::optional<std::string> de_um_byte(std::string_view s) {
  std::size_t controles = 0, altos = 0;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) return std::nullopt;
    controles += b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x1b;
    altos += b >= 0x80;
  }
  if (controles * 20 > s.size() || altos * 2 > s.size()) return std::nullopt;
  std::string r;
  r.reserve(s.size() * 2);
  bool antes_do_fim = false, letra = false;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      r += s[i++];
      continue;
    }
    const std::size_t de = i;
    bool valido = true;
    nucleo::ler_cp(s, i, valido);
    if (valido) {
      r.append(s.substr(de, i - de));
      continue;
    }
    // A character the reply's end cut short is UTF-8's, not a one-byte letter: it ends the text.
    // Not once the reply showed one-byte letters before it: then its last letter is one too
    // ("você" ending a Latin-1 reply).
    const std::size_t falta = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (falta && !antes_do_fim && de + falta > s.size() &&
        std::all_of(s.begin() + de + 1, s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }))
      break;
    // One byte only: the bytes after it are read on their own.
    i = de + 1;
    antes_do_fim = antes_do_fim || i < s.size();
    char32_t cp = b;
    if (b < 0xA0) {
      cp = CP1252[b - 0x80];
      if (!cp) return std::nullopt;
      letra = letra || (cp >= 0x2013 && cp <= 0x201E);
    } else if (b == 0xA7 && i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) {
      letra = true;  // the game's colour code, "\xA7c"
    } else if (b >= 0xC0 && b != 0xD7 && b != 0xF7) {
      letra = letra || (de > 0 && letra_ascii(static_cast<unsigned char>(s[de - 1]))) ||
              (i < s.size() && letra_ascii(static_cast<unsigned char>(s[i])));
    }
    nucleo::anexar_utf8(r, cp);
  }
  if (!antes_do_fim || !letra) return std::nullopt;
  return r;
}

bool diz(const nucleo::json& v, std::initializer_list<std::string_view> palavras) {
  if (!v.is_string()) return false;
  const std::string t = nucleo::minusculas(nucleo::strip(v.get_ref<const std::string&>()));
  for (auto p : palavras)
    if (t == p) return true;
  return false;
}

// A number, or a text of digits only ("500").
std::optional<long long> numero(const nucleo::json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) return static_cast<long long>(v.get<double>());
  if (!v.is_string()) return std::nullopt;
  // Digits, alone or before the status's words ("500 Internal Server Error").
  std::string t = nucleo::strip(v.get_ref<const std::string&>());
  if (const auto fim = t.find(' '); fim != std::string::npos) t.resize(fim);
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoll(t);
}

// What one level of a document says: whether it failed, whether it worked, and its message.
struct Dito {
  bool falhou = false, funcionou = false;
  std::optional<std::string> mensagem;
};

bool palavra_de_mensagem(std::string_view k) {
  for (std::string_view m : {"message", "mensagem", "msg", "reason", "motivo", "error", "erro", "detail", "details",
                             "error_message", "errormessage", "description"})
    if (k == m) return true;
  return false;
}

// An error field that names an error: not null, false, zero, empty, nor a word for none.
bool diz_algo(const nucleo::json& v) {
  if (v.is_null() || v == false || (v.is_number() && v == 0) || (v.is_structured() && v.empty())) return false;
  return !v.is_string() || !(nucleo::strip(v.get_ref<const std::string&>()).empty() ||
                             diz(v, {"none", "null", "nenhum", "nenhuma", "ninguno", "no", "false", "0", "ok"}));
}

bool tem_mensagem(const nucleo::json& doc) {
  for (const auto& [chave, valor] : doc.items())
    if (valor.is_string() && palavra_de_mensagem(nucleo::minusculas(chave))) return true;
  return false;
}

Dito ler_nivel(const nucleo::json& doc, int fundo) {
  Dito d;
  const std::initializer_list<std::string_view> nao = {"false", "no", "não", "nao", "0", "fail", "failed", "error", "erro", "falha", "falhou"};
  const std::initializer_list<std::string_view> sim = {"true", "yes", "sim", "1", "ok"};
  if (doc.is_array()) {
    // A list of results: what its items say, as one level.
    for (const auto& item : doc) {
      if (fundo <= 0 || !item.is_structured()) continue;
      Dito i = ler_nivel(item, fundo - 1);
      d.falhou = d.falhou || i.falhou;
      d.funcionou = d.funcionou || i.funcionou;
      if (!d.mensagem && i.falhou) d.mensagem = i.mensagem;
    }
    return d;
  }
  if (!doc.is_object()) return d;
  for (const auto& [chave, valor] : doc.items()) {
    const std::string k = nucleo::minusculas(chave);
    const auto n = numero(valor);
    if (k == "ok" || k == "success" || k == "sucesso" || k == "succeeded") {
      d.falhou = d.falhou || valor == false || (n && *n == 0) || diz(valor, nao);
      d.funcionou = d.funcionou || valor == true || (n && *n == 1) || diz(valor, sim);
    } else if (k == "status" || k == "result" || k == "resultado" || k == "state" || k == "estado") {
      // A status in numbers is an HTTP one: 2xx worked, 4xx and 5xx failed.
      d.falhou = d.falhou || valor == false || (n && *n >= 400 && *n < 600) ||
                 diz(valor, {"fail", "failed", "failure", "error", "erro", "falha", "falhou", "false", "denied",
                             "refused", "rejected", "recusado"});
      d.funcionou = d.funcionou || valor == true || (n && *n >= 200 && *n < 300) ||
                    diz(valor, {"ok", "success", "sucesso", "done", "executed", "true"});
    } else if (k == "code" || k == "codigo" || k == "código" || k == "error_code" || k == "errorcode" ||
               k == "status_code" || k == "statuscode") {
      // Zero or a 2xx worked; an HTTP error's number failed; another number is an error's code
      // only beside a message (a mod may count its outputs in a "code").
      if (n && (*n == 0 || (*n >= 200 && *n < 300))) d.funcionou = true;
      else if (n && ((*n >= 400 && *n < 600) || tem_mensagem(doc))) d.falhou = true;
    }
    if ((k == "error" || k == "erro" || k == "errors" || k == "erros" || k == "exception" || k == "excecao" ||
         k == "exceção") &&
        diz_algo(valor))
      d.falhou = true;
    if (!d.mensagem && palavra_de_mensagem(k)) {
      if (valor.is_string()) d.mensagem = valor.get<std::string>();
      else if (valor.is_object())
        for (const auto& [ck, cv] : valor.items())
          if (cv.is_string() && palavra_de_mensagem(nucleo::minusculas(ck))) {
            d.mensagem = cv.get<std::string>();
            break;
          }
    }
  }
  if (d.falhou || d.funcionou || fundo <= 0) return d;
  // Nothing said here: what the objects inside say ({"data":{"ok":false}}).
  Dito dentro;
  for (const auto& [chave, valor] : doc.items()) {
    if (!valor.is_structured()) continue;
    Dito i = ler_nivel(valor, fundo - 1);
    dentro.falhou = dentro.falhou || i.falhou;
    dentro.funcionou = dentro.funcionou || i.funcionou;
    if (!dentro.mensagem && i.falhou) dentro.mensagem = i.mensagem;
  }
  if (!dentro.mensagem) dentro.mensagem = d.mensagem;
  return dentro;
}

// A letter of a Java class's name: a name's, and the "$" of an inner class.
bool letra_de_classe(char c) { return detalhe::letra_de_nome(c) || c == '$'; }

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
  if (!nulo && !nucleo::utf8_valido(bytes)) return de_um_byte(bytes);
  return std::nullopt;
}

namespace detalhe {

bool nao_e_texto(std::string_view t, std::string_view comando) {
  t = sem_marcas(t);
  const bool substituto_dito = comando.find("\xEF\xBF\xBD") != std::string_view::npos;
  std::size_t total = 0, fora = 0;
  for (std::size_t i = 0; i < t.size();) {
    bool valido = true;
    const char32_t c = nucleo::ler_cp(t, i, valido);
    if (c == 0) return true;
    ++total;
    if (!valido || (fora_do_texto(c) && !(c == 0xFFFD && substituto_dito))) ++fora;
  }
  return total && fora * 3 >= total;
}

namespace {
// A reply's document, read within bounds that a reply of a command needs.
nucleo::json ler_documento(std::string_view t) {
  nucleo::LimitesJson limites;
  limites.bytes = 64 * 1024;
  limites.profundidade = 16;
  limites.chaves_objeto = 200;
  limites.valores = 4000;
  return nucleo::ler_json_limitado(t, limites);
}

// A document's failure read from its text: a key of failure ("error", "exception") or one of
// success ("ok", "success") set to false, either quote.
bool falha_crua(std::string_view t) {
  const std::string b = nucleo::minusculas(t.substr(0, 64 * 1024));
  for (std::string_view k : {"error", "erro", "exception"})
    for (char q : {'"', '\''})
      if (b.find(std::string(1, q) + std::string(k) + std::string(1, q)) != std::string::npos) return true;
  for (std::string_view k : {"ok", "success"})
    for (char q : {'"', '\''})
      for (std::size_t p = b.find(std::string(1, q) + std::string(k) + std::string(1, q)); p != std::string::npos;
           p = b.find(std::string(1, q) + std::string(k) + std::string(1, q), p + 1)) {
        std::size_t i = p + k.size() + 2;
        while (i < b.size() && (b[i] == ' ' || b[i] == ':' || b[i] == '"' || b[i] == '\'')) ++i;
        if (b.compare(i, 5, "false") == 0 || (i < b.size() && b[i] == '0')) return true;
      }
  return false;
}
}  // namespace

std::optional<std::string> documento_com_falha(std::string_view t) {
  if (t.empty() || (t.front() != '{' && t.front() != '[')) return std::nullopt;
  nucleo::json doc;
  try {
    doc = ler_documento(t);
  } catch (const std::exception&) {
    // A document cut short, with something after it, in another language's quotes or too large
    // to read, that names an error or says it failed.
    if (falha_crua(t)) return std::string();
    return std::nullopt;
  }
  const Dito d = ler_nivel(doc, 4);
  if (!d.falhou || d.funcionou) return std::nullopt;
  // The message only when it is words: the mod's internals, a Java class's name, stay in the diary.
  if (!d.mensagem || interno(*d.mensagem) || d.mensagem->find('$') != std::string::npos) return std::string();
  return legivel_aparado(sem_cores(*d.mensagem));
}

std::optional<std::string> recusa_no_documento(std::string_view t, std::string_view comando) {
  nucleo::json doc;
  try {
    doc = ler_documento(t);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::optional<std::string> dito;
  const std::function<void(const nucleo::json&)> ler = [&](const nucleo::json& v) {
    if (dito) return;
    if (v.is_string()) {
      const std::string& s = v.get_ref<const std::string&>();
      // A text that is itself a document is read as one more, shorter, level.
      dito = recusa_no_texto(s, comando);
      return;
    }
    if (v.is_structured())
      for (const auto& i : v) ler(i);
  };
  ler(doc);
  return dito;
}

std::optional<std::size_t> excecao(std::string_view l) {
  for (std::string_view p : {"exception in thread ", "caused by: "})
    if (comeca_sem_caixa(l, p)) return l.size();
  // A stack trace's line: "at net.minecraft.Foo.bar(Foo.java:12)".
  if (comeca_sem_caixa(l, "at ") && l.find('(') != std::string_view::npos &&
      (l.find(".java:") != std::string_view::npos || l.find(".kt:") != std::string_view::npos ||
       l.find("Unknown Source") != std::string_view::npos || l.find("Native Method") != std::string_view::npos))
    return l.size();
  // The mod's words before the exception it caught ("Error executing command: java.lang.…").
  for (std::string_view p : {"error executing command", "error while executing command", "error running command",
                             "exception while executing command", "internal error"})
    if (comeca_sem_caixa(l, p))
      if (const auto dois = l.find(':', p.size()); dois != std::string_view::npos) {
        std::size_t brancos = dois + 1;
        while (brancos < l.size() && l[brancos] == ' ') ++brancos;
        if (const auto m = excecao(l.substr(brancos))) return brancos + *m;
      }
  // A class name ("java.lang.IllegalStateException", "NullPointerException") ending in Exception,
  // Error or Throwable — a name without a package only for Exception and Throwable, which no
  // game reply starts with — and then the end or ":".
  std::size_t i = 0;
  bool ponto = false;
  for (; i < l.size() && (letra_de_classe(l[i]) || (l[i] == '.' && i > 0 && l[i - 1] != '.')); ++i) ponto = ponto || l[i] == '.';
  const std::string_view nome = l.substr(0, i);
  if (nome.empty() || nome.ends_with(".")) return std::nullopt;
  const bool classe = nome.ends_with("Exception") || nome.ends_with("Throwable") ||
                      (ponto && nome.ends_with("Error"));
  if (!classe || nome.size() <= 9) return std::nullopt;
  while (i < l.size() && l[i] == ' ') ++i;
  if (i == l.size()) return i;
  if (l[i] != ':') return std::nullopt;
  return i + 1;
}

}  // namespace detalhe

}  // namespace programa::minecraft
