// Private stand-ins for the shared text and number rules until they land in nucleo/.
// Delete this file once nucleo offers them.
#pragma once
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

namespace principal::provisorio {

inline bool verdade(const nlohmann::ordered_json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<long long>() != 0;
  if (v.is_number_unsigned()) return v.get<unsigned long long>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();
}

inline std::string aparar(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// int(v): booleans and whole numbers as they are, reals cut toward zero, text spelling a whole
// number; anything else is not a whole number.
inline std::optional<long long> ler_int(const nlohmann::ordered_json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned()) return static_cast<long long>(v.get<unsigned long long>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (v.is_string()) {
    std::string t = aparar(v.get_ref<const std::string&>());
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i >= t.size()) return std::nullopt;
    for (std::size_t k = i; k < t.size(); ++k)
      if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
    return std::strtoll(t.c_str(), nullptr, 10);
  }
  return std::nullopt;
}

inline std::optional<double> ler_real(const nlohmann::ordered_json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    std::string t = aparar(v.get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    char* fim = nullptr;
    double d = std::strtod(t.c_str(), &fim);
    if (fim != t.c_str() + t.size()) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

inline std::size_t contar_cp(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

inline std::string cortar_cp(std::string_view s, std::size_t n) {
  std::size_t cp = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (cp == n) break;
      ++cp;
    }
  }
  return std::string(s.substr(0, i));
}

template <class F>
std::string mapear_cp(std::string_view s, F f) {
  std::string r;
  r.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t resta = static_cast<utf8proc_ssize_t>(s.size());
  while (resta > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, resta, &cp);
    if (n <= 0) {  // broken byte: keep it as it is
      r.push_back(static_cast<char>(*p));
      ++p;
      --resta;
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t m = utf8proc_encode_char(f(cp), buf);
    r.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
    p += n;
    resta -= n;
  }
  return r;
}

inline std::string minusculas(std::string_view s) { return mapear_cp(s, utf8proc_tolower); }
inline std::string maiusculas(std::string_view s) { return mapear_cp(s, utf8proc_toupper); }

// Whole file as bytes; nothing when it does not exist; throws on other read errors.
inline std::optional<std::string> ler_arquivo(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return std::nullopt;
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("não consegui abrir " + p.string());
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw std::runtime_error("erro ao ler " + p.string());
  return s;
}

inline std::string_view sem_bom(std::string_view s) {
  if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  return s;
}

// Writes under name + ".tmp", flushes, then moves it over the old file in one step.
inline void escrever_atomico(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("não consegui criar " + tmp.string());
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.flush();
    if (!f) throw std::runtime_error("erro ao escrever " + tmp.string());
  }
  std::filesystem::rename(tmp, p);
}

inline std::vector<std::string> linhas(std::string_view s) {
  std::vector<std::string> r;
  std::size_t i = 0, ini = 0;
  while (i < s.size()) {
    if (s[i] == '\r' || s[i] == '\n') {
      r.emplace_back(s.substr(ini, i - ini));
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      ini = ++i;
    } else {
      ++i;
    }
  }
  if (ini < s.size()) r.emplace_back(s.substr(ini));
  return r;
}

inline std::string carimbo_local(double parede) {
  std::time_t t = static_cast<std::time_t>(parede);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace principal::provisorio
