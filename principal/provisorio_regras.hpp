// PROVISIONAL: private stand-ins for the shared text, number, JSON and regex rules of `nucleo/`,
// which are being built on another branch. Only the game-command files use them, and this file
// goes away as soon as `nucleo/` offers the real ones.
#pragma once
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace principal::provisorio {

using json = nlohmann::ordered_json;

// Truth of a settings value: null, false, 0, "" and empty lists or objects are false.
inline bool verdadeiro(const json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<long long>() != 0;
  if (v.is_number_unsigned()) return v.get<unsigned long long>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();
}

inline bool espaco_ascii(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A setting's truth; an absent key counts as on.
inline bool ligado(const json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  return it == cfg.end() || verdadeiro(*it);
}

// A value as text: a JSON text as it is, anything else written as JSON.
inline std::string texto(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

inline std::string aparar(std::string_view s) {
  while (!s.empty() && espaco_ascii(s.front())) s.remove_prefix(1);
  while (!s.empty() && espaco_ascii(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// A whole number from a setting: numbers (a fraction cut toward zero), booleans, or a text that
// spells a whole decimal number (blanks around and one sign allowed). Anything else throws.
inline long long inteiro(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned()) return static_cast<long long>(v.get<unsigned long long>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) throw std::invalid_argument("número inválido");
    return static_cast<long long>(std::trunc(d));
  }
  if (v.is_string()) {
    std::string_view s = v.get_ref<const std::string&>();
    while (!s.empty() && espaco_ascii(s.front())) s.remove_prefix(1);
    while (!s.empty() && espaco_ascii(s.back())) s.remove_suffix(1);
    bool neg = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
      neg = s.front() == '-';
      s.remove_prefix(1);
    }
    if (s.empty()) throw std::invalid_argument("não é um número inteiro");
    long long n = 0;
    char antes = '_';
    for (char c : s) {
      if (c == '_' && antes != '_') {
        antes = c;
        continue;
      }
      if (c < '0' || c > '9') throw std::invalid_argument("não é um número inteiro");
      n = n * 10 + (c - '0');
      antes = c;
    }
    if (antes == '_') throw std::invalid_argument("não é um número inteiro");
    return neg ? -n : n;
  }
  throw std::invalid_argument("não é um número inteiro");
}

// A real number from a setting: numbers, booleans or a text spelling a decimal number.
inline double real(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    std::size_t a = 0, b = s.size();
    while (a < b && espaco_ascii(s[a])) ++a;
    while (b > a && espaco_ascii(s[b - 1])) --b;
    s = s.substr(a, b - a);
    if (s.empty()) throw std::invalid_argument("não é um número");
    std::size_t usado = 0;
    double d = std::stod(s, &usado);
    if (usado != s.size()) throw std::invalid_argument("não é um número");
    return d;
  }
  throw std::invalid_argument("não é um número");
}

// Round to the nearest whole number, exact halves to the even one.
inline long long arredondar_par(double x) { return static_cast<long long>(std::nearbyint(x)); }

// JSON text in ASCII with ", " and ": " between members (the game's text components).
inline void json_ascii(const json& v, std::string& out) {
  static constexpr char HEX[] = "0123456789abcdef";
  auto u16 = [&](unsigned cp) {
    out += "\\u";
    for (int k = 12; k >= 0; k -= 4) out.push_back(HEX[(cp >> k) & 15]);
  };
  switch (v.type()) {
    case json::value_t::object: {
      out.push_back('{');
      bool primeiro = true;
      for (const auto& [k, val] : v.items()) {
        if (!primeiro) out += ", ";
        primeiro = false;
        json_ascii(json(k), out);
        out += ": ";
        json_ascii(val, out);
      }
      out.push_back('}');
      return;
    }
    case json::value_t::array: {
      out.push_back('[');
      bool primeiro = true;
      for (const auto& val : v) {
        if (!primeiro) out += ", ";
        primeiro = false;
        json_ascii(val, out);
      }
      out.push_back(']');
      return;
    }
    case json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      out.push_back('"');
      const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
      utf8proc_ssize_t i = 0, n = static_cast<utf8proc_ssize_t>(s.size());
      while (i < n) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t k = utf8proc_iterate(p + i, n - i, &cp);
        if (k <= 0) {
          cp = 0xFFFD;
          k = 1;
        }
        i += k;
        switch (cp) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '\n': out += "\\n"; break;
          case '\r': out += "\\r"; break;
          case '\t': out += "\\t"; break;
          case '\b': out += "\\b"; break;
          case '\f': out += "\\f"; break;
          default:
            if (cp < 0x20) {
              u16(static_cast<unsigned>(cp));
            } else if (cp < 0x80) {
              out.push_back(static_cast<char>(cp));
            } else if (cp < 0x10000) {
              u16(static_cast<unsigned>(cp));
            } else {
              unsigned c = static_cast<unsigned>(cp) - 0x10000;
              u16(0xD800 + (c >> 10));
              u16(0xDC00 + (c & 0x3FF));
            }
        }
      }
      out.push_back('"');
      return;
    }
    default:
      out += v.dump();
  }
}

inline std::string json_ascii(const json& v) {
  std::string out;
  json_ascii(v, out);
  return out;
}

// Printable in the usual sense: not a control, format, surrogate, private-use, unassigned or
// separator character, the ASCII space excepted.
inline bool imprimivel(std::int32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

// A compiled pattern with UTF and Unicode classes; `procurar` gives the groups' (start, end).
class Regex {
 public:
  explicit Regex(const char* padrao) {
    int erro = 0;
    PCRE2_SIZE pos = 0;
    codigo_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(padrao), PCRE2_ZERO_TERMINATED,
                            PCRE2_UTF | PCRE2_UCP, &erro, &pos, nullptr);
    if (!codigo_) throw std::logic_error("padrão inválido");
  }
  ~Regex() { pcre2_code_free(codigo_); }
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  using Grupos = std::vector<std::pair<std::size_t, std::size_t>>;
  std::optional<Grupos> procurar(std::string_view s, std::size_t inicio = 0) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(codigo_, nullptr), pcre2_match_data_free);
    int rc = pcre2_match(codigo_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), inicio,
                         0, md.get(), nullptr);
    if (rc < 0) return std::nullopt;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    Grupos g;
    for (int i = 0; i < rc; ++i) g.emplace_back(ov[2 * i], ov[2 * i + 1]);
    return g;
  }

 private:
  pcre2_code* codigo_ = nullptr;
};

}  // namespace principal::provisorio
