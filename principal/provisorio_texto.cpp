#include "principal/provisorio_texto.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utf8proc.h>

#include <cstdlib>
#include <stdexcept>

namespace principal::provisorio {

namespace {
std::string mapear(std::string_view texto, int opcoes, bool minus) {
  utf8proc_uint8_t* saida = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(texto.data()),
                        static_cast<utf8proc_ssize_t>(texto.size()), &saida,
                        static_cast<utf8proc_option_t>(opcoes));
  if (n < 0) return std::string(texto);
  std::string s(reinterpret_cast<char*>(saida), static_cast<std::size_t>(n));
  std::free(saida);
  if (!minus) return s;
  std::string r;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t i = 0, tam = static_cast<utf8proc_ssize_t>(s.size());
  while (i < tam) {
    utf8proc_int32_t c;
    auto k = utf8proc_iterate(p + i, tam - i, &c);
    if (k <= 0) break;
    i += k;
    utf8proc_uint8_t buf[4];
    auto m = utf8proc_encode_char(utf8proc_tolower(c), buf);
    r.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(m));
  }
  return r;
}
}  // namespace

std::string nfkd_sem_marcas(std::string_view texto) {
  std::string d = mapear(texto, UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT, false);
  std::string r;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(d.data());
  utf8proc_ssize_t i = 0, tam = static_cast<utf8proc_ssize_t>(d.size());
  while (i < tam) {
    utf8proc_int32_t c;
    auto k = utf8proc_iterate(p + i, tam - i, &c);
    if (k <= 0) break;
    if (utf8proc_get_property(c)->combining_class == 0) r.append(d, static_cast<std::size_t>(i), static_cast<std::size_t>(k));
    i += k;
  }
  return r;
}

std::string minusculas(std::string_view texto) { return mapear(texto, 0, true); }

struct Regex::Impl {
  pcre2_code* codigo = nullptr;
  ~Impl() { pcre2_code_free(codigo); }
};

Regex::Regex(std::string_view padrao) : p_(std::make_unique<Impl>()) {
  int erro = 0;
  PCRE2_SIZE pos = 0;
  p_->codigo = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(padrao.data()), padrao.size(),
                             PCRE2_UTF | PCRE2_UCP, &erro, &pos, nullptr);
  if (!p_->codigo) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(erro, msg, sizeof msg);
    throw std::runtime_error(reinterpret_cast<char*>(msg));
  }
}
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::procurar(std::string_view texto) const {
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(p_->codigo, nullptr);
  int r = pcre2_match(p_->codigo, reinterpret_cast<PCRE2_SPTR>(texto.data()), texto.size(), 0, 0, md,
                      nullptr);
  pcre2_match_data_free(md);
  return r >= 0;
}

}  // namespace principal::provisorio
