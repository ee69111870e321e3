// Temporary stand-ins for the shared text facilities that are on their way to nucleo/ (Unicode
// decomposition, lower case, PCRE2 searching). Deleted as soon as nucleo/ has them.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace principal::provisorio {

// NFKD, then every character with a non-zero canonical combining class dropped.
std::string nfkd_sem_marcas(std::string_view texto);
// Full Unicode lower case.
std::string minusculas(std::string_view texto);

// A compiled pattern (UTF, Unicode properties), searched anywhere in a text.
class Regex {
 public:
  explicit Regex(std::string_view padrao);  // throws std::runtime_error with PCRE2's message
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  bool procurar(std::string_view texto) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

}  // namespace principal::provisorio
