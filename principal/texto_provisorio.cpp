// Temporary text rules; see the header.
#include "principal/texto_provisorio.hpp"

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace principal::provisorio {

std::optional<std::u32string> decodificar(std::string_view s) {
  std::u32string r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80) {
      cp = c;
      n = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      n = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      n = 3;
    } else {
      return std::nullopt;
    }
    if (n > 0 && i + static_cast<std::size_t>(n) >= s.size()) return std::nullopt;
    for (int k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return std::nullopt;
    r.push_back(cp);
    i += n + 1;
  }
  return r;
}

std::string codificar(char32_t c) {
  std::string r;
  if (c < 0x80) {
    r += static_cast<char>(c);
  } else if (c < 0x800) {
    r += static_cast<char>(0xC0 | (c >> 6));
    r += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    r += static_cast<char>(0xE0 | (c >> 12));
    r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    r += static_cast<char>(0xF0 | (c >> 18));
    r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (c & 0x3F));
  }
  return r;
}

std::string codificar(const std::u32string& s) {
  std::string r;
  for (char32_t c : s) r += codificar(c);
  return r;
}

namespace {
std::u32string decodificar_ou_substituir(std::string_view s) {
  if (auto d = decodificar(s)) return *d;
  // Input from our own callers is valid; keep going on bad bytes rather than lose the text.
  std::u32string r;
  for (unsigned char c : s) r.push_back(c < 0x80 ? c : 0xFFFD);
  return r;
}
}  // namespace

bool espaco(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x1C: case 0x1D: case 0x1E:
    case 0x1F: case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool imprimivel(char32_t c) {
  if (c == 0x20) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CC: case UTF8PROC_CATEGORY_CF: case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO: case UTF8PROC_CATEGORY_CN: case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL: case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

std::string aparar(std::string_view s) {
  auto u = decodificar_ou_substituir(s);
  std::size_t a = 0, b = u.size();
  while (a < b && espaco(u[a])) ++a;
  while (b > a && espaco(u[b - 1])) --b;
  return codificar(u.substr(a, b - a));
}

std::vector<std::string> dividir_linhas(std::string_view s) {
  auto u = decodificar_ou_substituir(s);
  std::vector<std::string> r;
  std::u32string atual;
  std::size_t i = 0;
  bool aberta = false;
  while (i < u.size()) {
    char32_t c = u[i];
    bool quebra = c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D ||
                  c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
    if (quebra) {
      r.push_back(codificar(atual));
      atual.clear();
      aberta = false;
      if (c == '\r' && i + 1 < u.size() && u[i + 1] == '\n') ++i;
    } else {
      atual.push_back(c);
      aberta = true;
    }
    ++i;
  }
  if (aberta) r.push_back(codificar(atual));
  return r;
}

std::string minusculas(std::string_view s) {
  std::u32string u = decodificar_ou_substituir(s), r;
  for (char32_t c : u) {
    if (c == 0x130) {
      r += U"i\u0307";
      continue;
    }
    r.push_back(static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
  return codificar(r);
}

std::string norm(std::string_view s) {
  auto u = decodificar_ou_substituir(s);
  std::string entrada = codificar(u);
  utf8proc_uint8_t* saida = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(entrada.data()),
                        static_cast<utf8proc_ssize_t>(entrada.size()), &saida,
                        static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT));
  std::string decomposto;
  if (n >= 0 && saida) decomposto.assign(reinterpret_cast<char*>(saida), static_cast<std::size_t>(n));
  std::free(saida);
  std::string r;
  bool branco = false;
  for (char32_t c : decodificar_ou_substituir(decomposto)) {
    const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
    if (p->combining_class != 0) continue;
    c = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (branco && !r.empty()) r += ' ';
      branco = false;
      r += static_cast<char>(c);
    } else {
      branco = true;
    }
  }
  return r;
}

std::string texto_de_valor(const nlohmann::ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "None";
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string clean_nick(std::string_view s) {
  std::u32string r;
  for (char32_t c : decodificar_ou_substituir(s))
    if (imprimivel(c) && r.size() < 24) r.push_back(c);
  return r.empty() ? std::string("algu\xC3\xA9m") : codificar(r);
}

namespace {
void escrever_ascii(const nlohmann::ordered_json& j, std::string& o) {
  if (j.is_object()) {
    o += '{';
    bool primeiro = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!primeiro) o += ", ";
      primeiro = false;
      o += nlohmann::ordered_json(it.key()).dump(-1, ' ', true);
      o += ": ";
      escrever_ascii(it.value(), o);
    }
    o += '}';
  } else if (j.is_array()) {
    o += '[';
    bool primeiro = true;
    for (const auto& e : j) {
      if (!primeiro) o += ", ";
      primeiro = false;
      escrever_ascii(e, o);
    }
    o += ']';
  } else {
    o += j.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
  }
}
}  // namespace

std::string json_ascii(const nlohmann::ordered_json& j) {
  std::string o;
  escrever_ascii(j, o);
  return o;
}

void gravar_atomico(const std::filesystem::path& caminho, std::string_view conteudo) {
  auto tmp = caminho;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("não consegui abrir " + tmp.string());
    f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    f.flush();
    if (!f) throw std::runtime_error("não consegui escrever " + tmp.string());
  }
  std::filesystem::rename(tmp, caminho);
}

}  // namespace principal::provisorio
