// The game's public key text: it is read or refused with one of the reader's own texts, a point
// read is one of the curve and reads back the same from its bare form, and the shared secret with
// it is always 48 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/cripto.hpp"
#include "programa/bedrock/conexao/bedrock_cripto.hpp"

namespace {

bool comeca(std::string_view t, std::string_view p) { return t.substr(0, p.size()) == p; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  using namespace programa::bedrock;
  const std::string_view texto(reinterpret_cast<const char*>(dados), n);
  static const ParDeChaves par(std::string("\x2a", 1));
  try {
    Ponto p = chave_publica_de_texto(texto);
    if (p.x.size() != TAM || p.y.size() != TAM) __builtin_trap();
    if (!(chave_publica_de_texto(nucleo::base64_codificar("\x04" + p.x + p.y)) == p)) __builtin_trap();
    if (par.segredo_com(texto).size() != TAM) __builtin_trap();
  } catch (const ErroCifra& e) {
    const std::string_view m = e.what();
    if (!comeca(m, "chave do jogo não é base64: ") && !comeca(m, "formato de chave inesperado (") &&
        m != "a chave do jogo não é um ponto P-384 não comprimido" && m != "a chave do jogo não está na curva P-384")
      __builtin_trap();
  }
  return 0;
}
