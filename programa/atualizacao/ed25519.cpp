#include "programa/atualizacao/ed25519.hpp"

#include <array>
#include <cstdint>

#include "nucleo/cripto.hpp"

namespace programa::ed25519 {

namespace {

constexpr std::string_view SEGREDO_32 = "o segredo precisa ter 32 bytes";

// p = 2^255 - 19 and p - 1, little-endian, bit 255 clear.
constexpr std::array<std::uint8_t, 32> CAMPO_P = {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                  0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                  0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
// L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::array<std::uint8_t, 32> ORDEM_L = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

std::uint8_t byte_em(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Compares two 256-bit little-endian numbers (`a` as 32 bytes of a text, with `mascara` applied to
// its top byte): negative, zero or positive.
int comparar_le(std::string_view a, const std::array<std::uint8_t, 32>& b, std::uint8_t mascara = 0xff) {
  for (std::size_t i = 32; i-- > 0;) {
    const std::uint8_t x = i == 31 ? static_cast<std::uint8_t>(byte_em(a, i) & mascara) : byte_em(a, i);
    if (x != b[i]) return x < b[i] ? -1 : 1;
  }
  return 0;
}

// The two refusals of a point's decoding that the library skips (it reduces y and negates a zero
// x): y ≥ p, and x = 0 (y = 1 or y = p - 1) carried with the sign bit.
bool ponto_aceitavel(std::string_view s) {
  if (comparar_le(s, CAMPO_P, 0x7f) >= 0) return false;
  if ((byte_em(s, 31) & 0x80) == 0) return true;
  std::array<std::uint8_t, 32> um{};
  um[0] = 1;
  std::array<std::uint8_t, 32> p_menos_1 = CAMPO_P;
  p_menos_1[0] = 0xec;
  return comparar_le(s, um, 0x7f) != 0 && comparar_le(s, p_menos_1, 0x7f) != 0;
}

void exigir_segredo(std::string_view segredo) {
  if (segredo.size() != 32) throw SegredoInvalido(std::string(SEGREDO_32));
}

}  // namespace

std::string chave_publica(std::string_view segredo) {
  exigir_segredo(segredo);
  return nucleo::ed25519_chave_publica(segredo);
}

std::string assinar(std::string_view segredo, std::string_view mensagem) {
  exigir_segredo(segredo);
  return nucleo::ed25519_assinar(segredo, mensagem);
}

bool conferir(std::string_view publica, std::string_view mensagem, std::string_view assinatura) {
  if (publica.size() != 32 || assinatura.size() != 64) return false;
  const std::string_view r = assinatura.substr(0, 32), s = assinatura.substr(32);
  if (!ponto_aceitavel(publica) || !ponto_aceitavel(r)) return false;
  if (comparar_le(s, ORDEM_L) >= 0) return false;
  try {
    return nucleo::ed25519_conferir(publica, mensagem, assinatura);
  } catch (...) {
    return false;
  }
}

}  // namespace programa::ed25519
