#include "principal/provisorio.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace principal::provisorio {

std::function<double()> relogio_parede;
std::function<double()> relogio_monotonico;

double agora() {
  if (relogio_parede) return relogio_parede();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double monotonico() {
  if (relogio_monotonico) return relogio_monotonico();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string hora_local(double t, const char* formato) {
  std::time_t s = static_cast<std::time_t>(std::floor(t));
  std::tm tm{};
  localtime_r(&s, &tm);
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, formato, &tm);
  return std::string(buf, n);
}

static bool continuacao(unsigned char c) { return (c & 0xC0) == 0x80; }

std::string cortar(std::string_view s, std::size_t n) {
  std::size_t i = 0, cp = 0;
  while (i < s.size()) {
    if (!continuacao(static_cast<unsigned char>(s[i]))) {
      if (cp == n) break;
      ++cp;
    }
    ++i;
  }
  return std::string(s.substr(0, i));
}

std::size_t comprimento(std::string_view s) {
  std::size_t cp = 0;
  for (unsigned char c : s)
    if (!continuacao(c)) ++cp;
  return cp;
}

static bool espaco(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13) || (c >= 28 && c <= 31); }

std::string juntar_espacos(std::string_view s) {
  std::string r;
  bool pendente = false;
  for (unsigned char c : s) {
    if (espaco(c)) {
      pendente = !r.empty();
      continue;
    }
    if (pendente) r += ' ';
    pendente = false;
    r += static_cast<char>(c);
  }
  return r;
}

std::string strip(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && espaco(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && espaco(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::string minusculas(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

Padrao::Padrao(std::string_view padrao) {
  int erro = 0;
  PCRE2_SIZE pos = 0;
  codigo_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(padrao.data()), padrao.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &erro, &pos, nullptr);
  if (!codigo_) throw std::runtime_error("padrão inválido");
}

Padrao::~Padrao() { pcre2_code_free(static_cast<pcre2_code*>(codigo_)); }

namespace {
struct Casamento {
  pcre2_match_data* md;
  explicit Casamento(pcre2_code* c) : md(pcre2_match_data_create_from_pattern(c, nullptr)) {}
  ~Casamento() { pcre2_match_data_free(md); }
};

std::vector<std::optional<std::string>> grupos(pcre2_match_data* md, int n, std::string_view s) {
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  std::vector<std::optional<std::string>> g;
  for (int i = 0; i < n; ++i) {
    if (ov[2 * i] == PCRE2_UNSET)
      g.emplace_back();
    else
      g.emplace_back(std::string(s.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i])));
  }
  return g;
}
}  // namespace

std::optional<std::vector<std::optional<std::string>>> Padrao::procurar(std::string_view s) const {
  auto* c = static_cast<pcre2_code*>(codigo_);
  Casamento m(c);
  int rc = pcre2_match(c, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, m.md, nullptr);
  if (rc <= 0) return std::nullopt;
  return grupos(m.md, rc, s);
}

std::string Padrao::substituir(
    std::string_view s,
    const std::function<std::string(const std::vector<std::optional<std::string>>&)>& f) const {
  auto* c = static_cast<pcre2_code*>(codigo_);
  Casamento m(c);
  std::string r;
  std::size_t pos = 0;
  while (pos <= s.size()) {
    int rc = pcre2_match(c, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), pos, 0, m.md, nullptr);
    if (rc <= 0) break;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m.md);
    r.append(s.substr(pos, ov[0] - pos));
    r += f(grupos(m.md, rc, s));
    if (ov[1] == ov[0]) {
      if (ov[1] < s.size()) r += s[ov[1]];
      pos = ov[1] + 1;
    } else {
      pos = ov[1];
    }
  }
  if (pos < s.size()) r.append(s.substr(pos));
  return r;
}

}  // namespace principal::provisorio

#include <fstream>
#include <sstream>

namespace principal::provisorio {

bool verdadeiro(const nlohmann::ordered_json& v) {
  switch (v.type()) {
    case nlohmann::ordered_json::value_t::null: return false;
    case nlohmann::ordered_json::value_t::boolean: return v.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer: return v.get<long long>() != 0;
    case nlohmann::ordered_json::value_t::number_unsigned: return v.get<unsigned long long>() != 0;
    case nlohmann::ordered_json::value_t::number_float: return v.get<double>() != 0.0;
    case nlohmann::ordered_json::value_t::string: return !v.get_ref<const std::string&>().empty();
    default: return !v.empty();
  }
}

long long para_inteiro(const nlohmann::ordered_json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) throw std::runtime_error("não dá para converter " + v.dump() + " em inteiro");
    return static_cast<long long>(std::trunc(d));
  }
  if (v.is_string()) {
    std::string s = strip(v.get<std::string>());
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    bool ok = i < s.size();
    for (std::size_t k = i; ok && k < s.size(); ++k) ok = s[k] >= '0' && s[k] <= '9';
    if (ok) return std::stoll(s);
    throw std::runtime_error("valor inválido para inteiro: " + v.dump());
  }
  throw std::runtime_error("não dá para converter " + v.dump() + " em inteiro");
}

double para_real(const nlohmann::ordered_json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    std::string s = strip(v.get<std::string>());
    char* fim = nullptr;
    double d = std::strtod(s.c_str(), &fim);
    if (!s.empty() && fim && *fim == '\0') return d;
    throw std::runtime_error("valor inválido para número: " + v.dump());
  }
  throw std::runtime_error("não dá para converter " + v.dump() + " em número");
}

std::string json_indentado(const nlohmann::ordered_json& v) { return v.dump(2); }

nlohmann::ordered_json ler_json(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
}

std::string ler_arquivo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("não consegui abrir " + p.string());
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) throw std::runtime_error("não consegui ler " + p.string());
  return ss.str();
}

}  // namespace principal::provisorio
