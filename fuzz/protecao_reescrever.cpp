// Any line through the protection rewriting, in both its forms: it either refuses the line
// (RecusaProtecao, the line is then not sent) or returns it; a changed line always names one of the
// pack's tags or the empty filter (without the pack: the empty filter or the game's own blocks, and
// never a tag of the pack), and a rewritten line is final (a second pass changes nothing and refuses
// nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modulos/protecao/reescrever.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  using modulos::protecao::Forma;
  if (n > 4096) return 0;
  const std::string s(reinterpret_cast<const char*>(dados), n);
  for (const Forma forma : {Forma::com_pacote, Forma::sem_pacote}) {
    std::string r1;
    try {
      r1 = modulos::protecao::reescrever(s, forma);
    } catch (const modulos::protecao::RecusaProtecao&) {
      continue;
    }
    if (r1 == s) continue;
    const bool vazio = r1.find("structure_void") != std::string::npos;
    const bool marcada = forma == Forma::com_pacote
                             ? vazio || r1.find("#qzv:") != std::string::npos
                             : vazio || r1.find(" minecraft:end_gateway run ") != std::string::npos;
    if (!marcada) std::abort();
    if (forma == Forma::sem_pacote && s.find("#qzv:") == std::string::npos && r1.find("#qzv:") != std::string::npos)
      std::abort();
    if (modulos::protecao::reescrever(r1, forma) != r1) std::abort();
  }
  return 0;
}
