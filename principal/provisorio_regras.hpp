// PROVISIONAL: a private stand-in for the shared regex wrapper of `nucleo/`, which is being built
// on another branch; the game-command files switch to it and this file goes away when it lands.
#pragma once
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace principal::provisorio {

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
    int rc = pcre2_match(codigo_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), inicio, 0,
                         md.get(), nullptr);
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
