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

