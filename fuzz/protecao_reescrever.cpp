// Any line through the protection rewriting: it never throws, a changed line always names one of
// the pack's tags or the empty filter, and a rewritten line is final (a second pass changes
// nothing), except that a fill rewritten on a line that also holds a setblock lets the setblock be
// wrapped on a later pass: each pass rewrites one command, as the game channel sends one per line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modulos/protecao/reescrever.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n > 4096) return 0;
  const std::string s(reinterpret_cast<const char*>(dados), n);
  const std::string r1 = modulos::protecao::reescrever(s);
  if (r1 == s) return 0;
  const bool marcada = r1.find("#qzv:") != std::string::npos || r1.find("structure_void") != std::string::npos;
  if (!marcada) std::abort();
  const std::string r2 = modulos::protecao::reescrever(r1);
  if (r2 != r1 && !(r1.find("#qzv:protegido") == std::string::npos && s.find("setblock") != std::string::npos))
    std::abort();
  return 0;
}
