// Any line through the protection rewriting: it either refuses the line (RecusaProtecao, the line
// is then not sent) or returns it; a changed line always names one of the pack's tags or the
// empty filter, and a rewritten line is final (a second pass changes nothing and refuses nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modulos/protecao/reescrever.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n > 4096) return 0;
  const std::string s(reinterpret_cast<const char*>(dados), n);
  std::string r1;
  try {
    r1 = modulos::protecao::reescrever(s);
  } catch (const modulos::protecao::RecusaProtecao&) {
    return 0;
  }
  if (r1 == s) return 0;
  const bool marcada = r1.find("#qzv:") != std::string::npos || r1.find("structure_void") != std::string::npos;
  if (!marcada) std::abort();
  if (modulos::protecao::reescrever(r1) != r1) std::abort();
  return 0;
}
